#include "platform/exe_dir.h"

#include <unistd.h>

#include <cstring>

namespace {

constexpr std::size_t kPathBytes = 1024;

// The folder that holds exePath into dir (size bytes): 0 when the path does not
// fit or has no separator.
int folderOf(const char* exePath, char* dir, std::size_t size)
{
    if (!exePath || !dir || size == 0) return 0;
    const std::size_t length = std::strlen(exePath);
    // A cut path would name an ancestor folder of the real one.
    if (length >= size) return 0;
    std::memcpy(dir, exePath, length + 1);
    // Only '/' separates folders here; a backslash is an ordinary character
    // in a file name on this system.
    char* cut = std::strrchr(dir, '/');
    if (!cut) return 0;
    // An executable in the root folder keeps its "/".
    cut[cut == dir ? 1 : 0] = '\0';
    return 1;
}

}  // namespace

int chdirToDirOf(const char* exePath)
{
    char dir[kPathBytes];
    if (!folderOf(exePath, dir, sizeof dir)) return 0;
    return chdir(dir);
}

int exePathFromReadlink(char* buffer, std::size_t size, ssize_t n)
{
    // readlink does not say whether it cut the path: a result that fills the
    // buffer (or leaves no room for the NUL) may have been cut.
    if (!buffer || n <= 0 || static_cast<std::size_t>(n) >= size) return 0;
    buffer[n] = '\0';
    return 1;
}

int exeFolderPath(char* out, std::size_t size)
{
    char path[kPathBytes];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path);
    if (!exePathFromReadlink(path, sizeof path, n)) return 0;
    return folderOf(path, out, size);
}

int chdirToExeDir()
{
    char dir[kPathBytes];
    if (!exeFolderPath(dir, sizeof dir)) return 0;
    return chdir(dir);
}
