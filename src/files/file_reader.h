#pragma once
// Reading a whole file into memory, up to a bound. Every file the program
// reads goes through here, as every file it writes goes through the safe
// writer (atomic_file.h).
//
// Only regular files are read. What the path names is looked at before it is
// opened, so a pipe, a device or a folder put at one of the program's paths
// is never opened at all (opening a pipe waits for a writer for ever, and a
// device may never end); the open itself does not block and does not follow
// into a terminal, and what was opened is looked at again, so a file swapped
// meanwhile is refused as well. A file larger than the bound is either
// refused before anything is read or read only as far as the bound; either
// way no more than the bound and one byte are ever read, even from a file
// that grows while it is read.
#include <cstddef>
#include <string>

enum class FileReadStatus {
    Read,        // the bytes are there
    Missing,     // nothing of that name (or a folder on the way is missing)
    NotRegular,  // a folder, a pipe, a device, a socket
    TooLarge,    // larger than the bound (only when a larger file is refused)
    Unreadable,  // there, but could not be opened or read (permissions, I/O)
};

// What a larger file than the bound gives.
enum class FileOverBound {
    Refuse,     // nothing: TooLarge
    KeepStart,  // its first bound bytes: Read
};

struct FileReadResult {
    FileReadStatus status = FileReadStatus::Unreadable;
    int error = 0;        // the system's errno for Missing and Unreadable, else 0
    bool folder = false;  // NotRegular because it is a folder
    bool ok() const { return status == FileReadStatus::Read; }
};

// Reads the file at path into *bytes (replacing what it held; left empty
// unless the result is Read). bound is the largest number of bytes taken.
FileReadResult configReadFile(const char* path, std::size_t bound, std::string* bytes,
                              FileOverBound over = FileOverBound::Refuse);

// A few words for a user on why a read failed: the system's text for
// Missing and Unreadable ("No such file or directory", "Permission denied"),
// "is a folder", "not a regular file" or "too large"; empty after a Read.
std::string configFileReadReason(const FileReadResult& result);
