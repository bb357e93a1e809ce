#pragma once
// The folder of the running executable, and the working directory beside it,
// so that patches/ and config/ resolve next to the program wherever it was
// started from (src/app/working_folder.h decides whether they should).
#include <sys/types.h>

#include <cstddef>

// Changes the working directory to the folder of the running executable.
// Returns 0 when the executable's path cannot be found, is longer than its
// 1024-byte buffer, or has no separator (the working directory is then
// unchanged), else the result of the change (0 on success).
int chdirToExeDir();
// The same for a given executable path.
int chdirToDirOf(const char* exePath);
// Writes the running executable's folder into out (size bytes); returns 1,
// or 0 in the cases where chdirToExeDir leaves the working directory alone
// (and when the folder does not fit into out).
int exeFolderPath(char* out, std::size_t size);
// Decides whether readlink, which returned n for a buffer of size bytes, gave
// a whole path; if so, ends it with a NUL and returns 1. A path that fills
// the buffer may have been cut and counts as not obtained (0), as do errors.
int exePathFromReadlink(char* buffer, std::size_t size, ssize_t n);
