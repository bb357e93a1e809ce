#include "platform/exe_dir.h"

#include <unistd.h>

#include <cstring>

int chdirToDirOf(const char* exePath)
{
    char dir[1024];
    std::strncpy(dir, exePath, sizeof dir - 1);
    dir[sizeof dir - 1] = '\0';
    // Only '/' separates folders here; a backslash is an ordinary character
    // in a file name on this system.
    char* cut = std::strrchr(dir, '/');
    if (!cut) return 0;
    // An executable in the root folder keeps its "/".
    cut[cut == dir ? 1 : 0] = '\0';
    return chdir(dir);
}

int chdirToExeDir()
{
    char path[1024];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return 0;
    path[n] = '\0';
    return chdirToDirOf(path);
}
