/*
 * Checks and builds patch paths purely as text, without asking the file system; the builder passes
 * folder and name through the component check before formatting.
 */
#include "patch/patch_path.h"

#include <cstdio>
#include <cstring>

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

int patchPathStaysInside(const char* path, int allowEmpty)
{
    if (!path) return 0;
    if (!*path) return allowEmpty ? 1 : 0;
    const char* start = path;
    for (;;) {
        const char* end = start;
        while (*end && !isSeparator(*end)) ++end;
        const std::size_t n = static_cast<std::size_t>(end - start);
        // Catches a leading, doubled or trailing separator: for "a/" the second round starts at
        // the terminator, so n is 0.
        if (n == 0) return 0;
        if (n == 1 && start[0] == '.') return 0;
        if (n == 2 && start[0] == '.' && start[1] == '.') return 0;
        if (!*end) return 1;
        start = end + 1;
    }
}

int patchBuildPath(char* out, int size, const char* folder, const char* name, const char* root)
{
    if (!root) root = "patches";
    if (!out || size <= 0) return 0;
    out[0] = '\0';
    // Only folder and name are checked; root is taken as given and may be absolute.
    if (!patchPathStaysInside(folder ? folder : "", 1) || !patchPathStaysInside(name, 0)) return 0;
    const int n = folder && *folder ? std::snprintf(out, static_cast<std::size_t>(size), "%s/%s/%s.json", root, folder, name)
                                    : std::snprintf(out, static_cast<std::size_t>(size), "%s/%s.json", root, name);
    // snprintf returns the untruncated length without the terminator, so n == size already means a
    // lost character.
    if (n < 0 || n >= size) {
        out[0] = '\0';  // a cut path would name another file
        return 0;
    }
    return 1;
}
