#pragma once
// Replacing a file whole or not at all. Every file the program writes goes
// through here.
//
// The new content goes to a temporary file of a fresh, unique name beside the
// target ("<target>.XXXXXX.tmp"), created exclusively, so that a name that is
// already taken (by another save running at the same time, or by a symbolic
// link planted there) is never opened or followed. The temporary file takes
// the permission bits of the file it replaces (a new file gets 0666 less the
// umask). It is flushed, synced to the disk, closed and only then renamed
// over the target, after which the folder is synced as well. On any failure
// the temporary file is removed and the target stays exactly as it was, so a
// full disk or a failed write never leaves a truncated file where a good one
// stood, and two saves at once leave one of the two contents, whole.
//
// Only a regular file is replaced: when a folder, a pipe, a device or a
// socket stands at the target (itself or through a symbolic link), the save
// fails and leaves it alone. A symbolic link to a regular file is replaced by
// the new file; the file it pointed to stays as it was.
#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

// Writes the file's content to an open text-mode stream. Returns nonzero when
// everything was written; errors of the stream itself are checked as well.
using ConfigFileWriter = int (*)(std::FILE* file, void* user);

// Replaces path with what writer writes. Returns 1, or 0 on failure (errno
// then tells why).
int configWriteFileAtomicallyWith(const char* path, ConfigFileWriter writer, void* user);

// Replaces path with length bytes of data. Returns 1, or 0 on failure.
int configWriteFileAtomically(const char* path, const char* data, std::size_t length);

// Why a write of path failed, for people: "not a regular file" where a pipe,
// a device or a socket stands at path (the writer replaces only regular
// files), else the system's text for error (the errno of the failure).
std::string configWriteFailure(const char* path, int error);

// Creates path with length bytes of data, whole or not at all, only where
// nothing has that name: a file, a folder, or a symbolic link, even one that
// leads nowhere, makes it fail (errno EEXIST) and stays as it was, also when
// it appears while the content is being written (the finished temporary file
// is moved to the name in a step that refuses a taken name). Returns 1, or 0
// on failure.
int configWriteNewFileAtomically(const char* path, const char* data, std::size_t length);

// Removes from folder (not from the folders below it) the temporary files
// that saves which never finished left there: a process killed while it
// wrote leaves its "<target>.XXXXXX.tmp". Only an entry that is all of these
// goes: a regular file (not a link, a folder or anything else) with a single
// name, owned by this user, named exactly as the writer names its temporary
// files (the six characters from its set) for a target name that isTarget
// accepts, and last written more than a minute ago, so that a save running
// now keeps its file. Whatever else stands there, a user's file named alike
// included, is left. Returns how many files it removed.
using ConfigTargetFilter = std::function<bool(std::string_view targetName)>;
int configRemoveStaleTemps(const char* folder, const ConfigTargetFilter& isTarget);

// Called with each temporary name just before the writer tries to create it,
// so that a test can see the names and put things in their way. Null (the
// default) for none; set it only while no save runs.
using ConfigTempNameHook = void (*)(const char* tempPath, void* user);
void configSetTempNameHook(ConfigTempNameHook hook, void* user);
