#pragma once
// Replacing a file whole or not at all.
//
// The new content goes to a temporary file beside the target (the target's
// name with ".tmp" appended), which is renamed over the target only when every
// write, the flush and the close succeeded. On any failure the temporary file
// is removed and the target stays exactly as it was, so a full disk or a
// failed write never leaves a truncated file where a good one stood.
#include <cstddef>
#include <cstdio>

// Writes the file's content to an open text-mode stream. Returns nonzero when
// everything was written; errors of the stream itself are checked as well.
using ConfigFileWriter = int (*)(std::FILE* file, void* user);

// Replaces path with what writer writes. Returns 1, or 0 on failure.
int configWriteFileAtomicallyWith(const char* path, ConfigFileWriter writer, void* user);

// Replaces path with length bytes of data. Returns 1, or 0 on failure.
int configWriteFileAtomically(const char* path, const char* data, std::size_t length);
