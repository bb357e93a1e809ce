#include "files/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// Names tried before giving up; each is taken only by something else in the
// folder, so more than a couple of attempts means the folder is crowded with
// our own temporary names or someone is planting them.
constexpr int kNameAttempts = 100;
constexpr int kSuffixLength = 6;
constexpr char kNameChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::string_view kTempEnding = ".tmp";
// A temporary file untouched for this long belongs to no save that runs.
constexpr std::time_t kStaleSeconds = 60;

ConfigTempNameHook gTempNameHook = nullptr;
void* gTempNameHookUser = nullptr;

std::uint64_t mix(std::uint64_t x)
{
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

// Random characters for a temporary name. Uniqueness comes from the exclusive
// creation; the randomness only keeps names hard to guess and collisions rare.
std::string randomSuffix()
{
    unsigned char bytes[kSuffixLength];
    if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        // No entropy yet (very early boot): the clock, the process and a
        // counter still make names that differ from run to run.
        static std::atomic<std::uint64_t> counter{0};
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        std::uint64_t x = mix(static_cast<std::uint64_t>(now.tv_sec) * 1000000000ull +
                              static_cast<std::uint64_t>(now.tv_nsec));
        x = mix(x ^ static_cast<std::uint64_t>(getpid()) ^ (counter.fetch_add(1) << 32));
        for (unsigned char& b : bytes) {
            b = static_cast<unsigned char>(x);
            x >>= 8;
        }
    }
    std::string s;
    for (unsigned char b : bytes) s += kNameChars[b % (sizeof kNameChars - 1)];
    return s;
}

// The target whose temporary name this is ("<target>.XXXXXX.tmp"), or an
// empty view when it is none.
std::string_view tempTarget(std::string_view name)
{
    constexpr std::size_t kTail = 1 + kSuffixLength + kTempEnding.size();
    if (name.size() <= kTail || !name.ends_with(kTempEnding)) return {};
    const std::size_t dot = name.size() - kTail;
    if (name[dot] != '.') return {};
    for (const char c : name.substr(dot + 1, kSuffixLength)) {
        if (c == '\0' || !std::strchr(kNameChars, c)) return {};
    }
    return name.substr(0, dot);
}

// The folder that holds path, for syncing it after the rename.
std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Makes the rename itself durable. The new file is in place whatever this
// returns, so its result does not change the save's.
void syncFolder(const std::string& folder)
{
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// Creates a temporary file beside path under a fresh name. Returns its
// descriptor and sets *temp to its name, or -1.
int createTempBeside(const std::string& path, std::string* temp)
{
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        *temp = path + "." + randomSuffix() + std::string(kTempEnding);
        if (gTempNameHook) gTempNameHook(temp->c_str(), gTempNameHookUser);
        // O_EXCL: whatever already has this name, a file or a symbolic link
        // (dangling or not), makes the open fail instead of being reused or
        // followed. 0666 is narrowed by the umask as for any new file.
        const int fd = open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) return fd;
        if (errno != EEXIST && errno != EINTR) return -1;
    }
    return -1;
}

// Moves the finished temporary file to path where nothing has that name yet.
// A file system that cannot refuse a taken name in the rename itself gets a
// hard link instead, which refuses it as well.
int moveToNewName(const std::string& temp, const char* path)
{
    if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    if (link(temp.c_str(), path) != 0) return -1;
    unlink(temp.c_str());
    return 0;
}

// The writer behind both entry points: replacing a regular file, or
// (onlyNew) creating one where nothing has the name.
int writeAtomically(const char* path, ConfigFileWriter writer, void* user, bool onlyNew)
{
    if (!path || !*path || !writer) {
        errno = EINVAL;
        return 0;
    }
    const std::string target(path);

    // The replaced file's permission bits carry over (a private file stays
    // private); a new file keeps what the umask gave it. Only a regular file
    // is replaced (through a symbolic link to one, the link is): a folder, a
    // pipe or a device that stands at the path stays there, and the save
    // fails. A new file takes no name that anything has, a dangling link
    // included.
    struct stat old{};
    if (onlyNew && lstat(path, &old) == 0) {
        errno = EEXIST;
        return 0;
    }
    const bool replacing = !onlyNew && stat(path, &old) == 0;
    if (replacing && !S_ISREG(old.st_mode)) {
        errno = S_ISDIR(old.st_mode) ? EISDIR : EEXIST;
        return 0;
    }

    std::string temp;
    const int fd = createTempBeside(target, &temp);
    if (fd < 0) return 0;

    bool ok = !replacing || fchmod(fd, old.st_mode & 0777) == 0;
    std::FILE* file = ok ? fdopen(fd, "w") : nullptr;
    if (!file) {
        close(fd);
        unlink(temp.c_str());
        return 0;
    }
    ok = writer(file, user) != 0;
    ok = ok && !std::ferror(file) && std::fflush(file) == 0;
    // On the disk before the rename, so that a crash cannot leave an empty
    // file under the old name.
    ok = ok && fsync(fileno(file)) == 0;
    if (std::fclose(file) != 0) ok = false;

    if (onlyNew) {
        ok = ok && moveToNewName(temp, path) == 0;
    } else {
        ok = ok && rename(temp.c_str(), path) == 0;  // replaces the old file in one step
    }
    if (!ok) {
        const int error = errno;
        unlink(temp.c_str());
        errno = error;
        return 0;
    }
    syncFolder(folderOf(target));
    return 1;
}

}  // namespace

std::string configWriteFailure(const char* path, int error)
{
    struct stat st{};
    if (path && stat(path, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return "not a regular file";
    return std::strerror(error);
}

int configRemoveStaleTemps(const char* folder, const ConfigTargetFilter& isTarget)
{
    if (!folder || !*folder || !isTarget) return 0;
    // The folder as the saves reach it, through a symbolic link too.
    const int dirFd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return 0;
    DIR* dir = fdopendir(dirFd);
    if (!dir) {
        close(dirFd);
        return 0;
    }
    const std::time_t staleBefore = std::time(nullptr) - kStaleSeconds;
    int removed = 0;
    while (const dirent* entry = readdir(dir)) {
        const std::string_view target = tempTarget(entry->d_name);
        if (target.empty() || !isTarget(target)) continue;
        struct stat st{};
        if (fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_uid != geteuid()) continue;
        if (st.st_mtim.tv_sec >= staleBefore) continue;
        if (unlinkat(dirFd, entry->d_name, 0) == 0) ++removed;
    }
    closedir(dir);
    return removed;
}

void configSetTempNameHook(ConfigTempNameHook hook, void* user)
{
    gTempNameHook = hook;
    gTempNameHookUser = user;
}

int configWriteFileAtomicallyWith(const char* path, ConfigFileWriter writer, void* user)
{
    return writeAtomically(path, writer, user, false);
}

namespace {

struct Bytes {
    const char* data;
    std::size_t length;
};

int writeBytes(std::FILE* file, void* user)
{
    const auto* bytes = static_cast<const Bytes*>(user);
    return bytes->length == 0 || std::fwrite(bytes->data, 1, bytes->length, file) == bytes->length;
}

}  // namespace

int configWriteFileAtomically(const char* path, const char* data, std::size_t length)
{
    if (!data && length > 0) return 0;
    Bytes bytes{data, length};
    return configWriteFileAtomicallyWith(path, writeBytes, &bytes);
}

int configWriteNewFileAtomically(const char* path, const char* data, std::size_t length)
{
    if (!data && length > 0) return 0;
    Bytes bytes{data, length};
    return writeAtomically(path, writeBytes, &bytes, true);
}
