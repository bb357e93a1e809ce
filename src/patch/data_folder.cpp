#include "patch/data_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

bool isFolder(const std::string& path)
{
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The path without the "/" at its end, unless it is the root.
std::string withoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The folder that holds path (an absolute path): "/usr" for "/usr/bin".
std::string parentOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return path.substr(0, slash);
}

std::string join(const std::string& folder, const char* name)
{
    return folder == "/" ? "/" + std::string(name) : folder + "/" + name;
}

}  // namespace

std::string installedBankFolder(const std::string& exeFolder)
{
    if (exeFolder.empty() || exeFolder[0] != '/') return {};
    const std::string folder = withoutTrailingSlash(exeFolder);
    const std::string share = join(join(parentOf(folder), "share"), "quavermill");
    if (!isFolder(share)) return {};
    return join(share, "patches");
}

std::string dataFolderPath(const char* xdgDataHome, const char* home)
{
    // Relative values are not valid in these variables: they would depend on
    // the folder the program happens to be started from.
    if (xdgDataHome && xdgDataHome[0] == '/') return join(withoutTrailingSlash(xdgDataHome), "quavermill");
    if (home && home[0] == '/') return join(join(join(withoutTrailingSlash(home), ".local"), "share"), "quavermill");
    return {};
}

std::string prepareDataFolder(const std::string& folder)
{
    if (folder.empty() || folder[0] != '/') return "not an absolute path";
    // Level by level from the top: each one a folder, or created as one.
    std::size_t end = 0;
    while (end != std::string::npos) {
        end = folder.find('/', end + 1);
        const std::string level = folder.substr(0, end);
        struct stat st{};
        if (stat(level.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) return level + ": " + std::strerror(ENOTDIR);
            continue;
        }
        if (errno != ENOENT) return level + ": " + std::strerror(errno);
        // Another start may create it at the same moment.
        if (mkdir(level.c_str(), 0700) != 0 && errno != EEXIST) return level + ": " + std::strerror(errno);
        if (!isFolder(level)) return level + ": " + std::strerror(ENOTDIR);
    }
    if (access(folder.c_str(), R_OK | W_OK | X_OK) != 0) return std::strerror(errno);
    return {};
}
