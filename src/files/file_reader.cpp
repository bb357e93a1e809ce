#include "files/file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

FileReadResult result(FileReadStatus status, int error = 0, bool folder = false)
{
    FileReadResult r;
    r.status = status;
    r.error = error;
    r.folder = folder;
    return r;
}

// What a failed stat or open means.
FileReadResult systemFailure(int error)
{
    if (error == ENOENT || error == ENOTDIR) return result(FileReadStatus::Missing, error);
    return result(FileReadStatus::Unreadable, error);
}

// Whether what a stat found may be read: Read, or why not.
FileReadResult judge(const struct stat& info, std::size_t bound, FileOverBound over)
{
    if (!S_ISREG(info.st_mode)) return result(FileReadStatus::NotRegular, 0, S_ISDIR(info.st_mode));
    if (over == FileOverBound::Refuse && info.st_size > 0 &&
        static_cast<std::uintmax_t>(info.st_size) > static_cast<std::uintmax_t>(bound)) {
        return result(FileReadStatus::TooLarge);
    }
    return result(FileReadStatus::Read);
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0) close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Reads at most limit bytes from fd into *bytes, starting with room for
// expected ones. Returns 0, or the errno of a failed read.
int readUpTo(int fd, std::size_t limit, std::size_t expected, std::string* bytes)
{
    std::size_t used = 0;
    bytes->resize(expected < limit ? expected : limit);
    while (used < limit) {
        if (used == bytes->size()) {
            // The file is longer than it said: more room, never past limit.
            const std::size_t grown = bytes->size() < limit / 2 ? bytes->size() * 2 + 4096 : limit;
            bytes->resize(grown < limit ? grown : limit);
        }
        const ssize_t n = read(fd, bytes->data() + used, bytes->size() - used);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno != 0 ? errno : EIO;
            bytes->clear();
            return error;
        }
        used += static_cast<std::size_t>(n);
    }
    bytes->resize(used);
    return 0;
}

}  // namespace

FileReadResult configReadFile(const char* path, std::size_t bound, std::string* bytes, FileOverBound over)
{
    if (bytes) bytes->clear();
    if (!path || !*path || !bytes) return result(FileReadStatus::Missing, ENOENT);

    // Looked at before the open: a pipe or a device is never opened.
    struct stat info {};
    if (stat(path, &info) != 0) return systemFailure(errno);
    FileReadResult verdict = judge(info, bound, over);
    if (!verdict.ok()) return verdict;

    // O_NONBLOCK: should a pipe take the file's place after the look above,
    // the open returns at once instead of waiting for a writer. O_NOCTTY: a
    // terminal put there does not become the program's.
    Descriptor fd(open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) return systemFailure(errno);
    if (fstat(fd.get(), &info) != 0) return result(FileReadStatus::Unreadable, errno);
    verdict = judge(info, bound, over);
    if (!verdict.ok()) return verdict;

    // One byte past the bound tells a file that grew past it since the look.
    const bool refuseLarger = over == FileOverBound::Refuse;
    const std::size_t limit = refuseLarger && bound < SIZE_MAX ? bound + 1 : bound;
    const std::size_t expected = info.st_size > 0 ? static_cast<std::size_t>(info.st_size) + 1 : 4096;
    int error = 0;
    try {
        error = readUpTo(fd.get(), limit, expected, bytes);
    } catch (const std::bad_alloc&) {
        bytes->clear();
        bytes->shrink_to_fit();
        error = ENOMEM;
    }
    if (error != 0) return result(FileReadStatus::Unreadable, error);
    if (refuseLarger && bytes->size() > bound) {
        bytes->clear();
        bytes->shrink_to_fit();
        return result(FileReadStatus::TooLarge);
    }
    return result(FileReadStatus::Read);
}

std::string configFileReadReason(const FileReadResult& result)
{
    switch (result.status) {
    case FileReadStatus::Read: return {};
    case FileReadStatus::Missing:
    case FileReadStatus::Unreadable: return std::strerror(result.error != 0 ? result.error : EIO);
    case FileReadStatus::NotRegular: return result.folder ? "is a folder" : "not a regular file";
    case FileReadStatus::TooLarge: return "too large";
    }
    return {};
}
