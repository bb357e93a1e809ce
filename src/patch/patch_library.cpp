#include "patch/patch_library.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "files/atomic_file.h"
#include "files/file_reader.h"
#include "patch/patch_path.h"
#include "patch_format/patch_file.h"

namespace fs = std::filesystem;

namespace {

// favorites.txt holds at most 256 short names; reading stops after this much
// text, so a huge file cannot hold up start-up.
constexpr std::size_t kMaxFavoritesFileBytes = 1024 * 1024;

// Copies at most kPatchNameSize - 1 bytes of text and a terminating zero.
void copyName(char* slot, const char* text, std::size_t length)
{
    if (length > kPatchNameSize - 1) length = kPatchNameSize - 1;
    std::memcpy(slot, text, length);
    slot[length] = '\0';
}

int compareEntries(const void* a, const void* b)
{
    return cmpStrings(static_cast<const char*>(a), static_cast<const char*>(b));
}

void sortNames(char (*names)[kPatchNameSize], int count)
{
    if (count > 1) std::qsort(names, static_cast<std::size_t>(count), kPatchNameSize, compareEntries);
}

std::string folderPath(const char* root, const char* folder)
{
    std::string path = root;
    if (folder && *folder) {
        path += '/';
        path += folder;
    }
    return path;
}

std::string favoritesPath(const char* root) { return std::string(root) + "/favorites.txt"; }

struct NameList {
    const char (*names)[kPatchNameSize];
    int count;
    const char* tail;  // written as it is after the names
    std::size_t tailLength;
};

int writeNames(std::FILE* file, void* user)
{
    const auto* list = static_cast<const NameList*>(user);
    for (int i = 0; i < list->count; ++i) {
        const char* name = list->names[i];
        const std::size_t n = strnlen(name, kPatchNameSize - 1);
        if (std::fwrite(name, 1, n, file) != n || std::fputc('\n', file) == EOF) return 0;
    }
    return list->tailLength == 0 || std::fwrite(list->tail, 1, list->tailLength, file) == list->tailLength ? 1 : 0;
}

// The tail's bytes in use, whatever its length field holds.
std::size_t tailLength(const FavoritesTail& tail)
{
    return tail.length <= 0 ? 0 : static_cast<std::size_t>(tail.length < kFavoritesTailSize ? tail.length
                                                                                               : kFavoritesTailSize);
}

// Appends a name of n bytes and its line end to the tail; false when it has
// no room for them.
bool appendToTail(FavoritesTail* tail, const char* name, std::size_t n)
{
    const std::size_t used = tailLength(*tail);
    if (kFavoritesTailSize - used < n + 1) return false;
    std::memcpy(tail->text + used, name, n);
    tail->text[used + n] = '\n';
    tail->length = static_cast<int>(used + n + 1);
    return true;
}

// Moves the tail's first name into slot; false when the tail holds none. Its
// lines longer than a name are no names: they stay where they are.
bool takeFromTail(FavoritesTail* tail, char* slot)
{
    const std::size_t used = tailLength(*tail);
    for (std::size_t at = 0; at < used;) {
        const void* end = std::memchr(tail->text + at, '\n', used - at);
        const std::size_t n = end ? static_cast<std::size_t>(static_cast<const char*>(end) - tail->text) - at : used - at;
        const std::size_t taken = end ? n + 1 : n;
        if (n <= kPatchNameSize - 1) {
            copyName(slot, tail->text + at, n);
            std::memmove(tail->text + at, tail->text + at + taken, used - at - taken);
            tail->length = static_cast<int>(used - taken);
            return true;
        }
        at += taken;
    }
    return false;
}

}  // namespace

int cmpStrings(const char* a, const char* b) { return std::strcmp(a, b); }

namespace {

// The listing of a folder anywhere, as patchScanDir lists one of patches/.
int scanFolderAt(const std::string& dir, char (*patchNames)[kPatchNameSize], int patchCapacity,
                 char (*folderNames)[kPatchNameSize], int folderCapacity, int* folderCount)
{
    int patches = 0;
    int folders = 0;
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) return 0;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.') continue;

        std::error_code statError;
        const fs::file_status status = fs::status(it->path(), statError);  // follows links
        if (statError || status.type() == fs::file_type::not_found) continue;

        if (fs::is_directory(status)) {
            if (folders < folderCapacity) copyName(folderNames[folders++], name.data(), name.size());
            continue;
        }
        const std::size_t length = patchNameLength(name);
        if (length == 0 || patches >= patchCapacity) continue;
        copyName(patchNames[patches++], name.data(), length);
    }

    sortNames(patchNames, patches);
    sortNames(folderNames, folders);
    if (folderCount) *folderCount = folders;
    return patches;
}

// Depth first from `folder` (relative to root): the sub-folders in listing
// order, each whole, then the folder's own patches.
bool walkFolder(const std::string& root, const std::string& folder,
                const std::function<bool(const char*, const char*)>& visit)
{
    std::vector<char[kPatchNameSize]> patches(kMaxPatches);
    std::vector<char[kPatchNameSize]> folders(kMaxFolders);
    int folderCount = 0;
    const std::string dir = folder.empty() ? root : root + "/" + folder;
    const int patchCount = scanFolderAt(dir, patches.data(), kMaxPatches, folders.data(), kMaxFolders, &folderCount);
    for (int i = 0; i < folderCount; ++i) {
        const std::string sub = folder.empty() ? std::string(folders[i]) : folder + "/" + folders[i];
        if (sub.size() >= kFolderPathSize) continue;  // the browser could not enter it
        if (!walkFolder(root, sub, visit)) return false;
    }
    for (int i = 0; i < patchCount; ++i) {
        if (!visit(folder.c_str(), patches[i])) return false;
    }
    return true;
}

}  // namespace

int patchScanDir(const char* folder, char (*patchNames)[kPatchNameSize], int patchCapacity,
                 char (*folderNames)[kPatchNameSize], int folderCapacity, int* folderCount, const char* root)
{
    if (!patchNames || patchCapacity < 0) patchCapacity = 0;
    if (!folderNames || folderCapacity < 0) folderCapacity = 0;
    if (folderCount) *folderCount = 0;
    if (!patchPathStaysInside(folder ? folder : "", 1)) return 0;

    const std::string dir = folderPath(root, folder);
    std::error_code ec;
    fs::create_directory(dir, ec);  // last level only; the listing reports the rest
    return scanFolderAt(dir, patchNames, patchCapacity, folderNames, folderCapacity, folderCount);
}

void patchWalkBank(const char* root, const std::function<bool(const char* folder, const char* name)>& visit)
{
    if (!root || !*root) return;
    walkFolder(root, "", visit);
}

int patchBankEntry(int position, char (&folder)[kFolderPathSize], char (&name)[kPatchNameSize])
{
    if (position < 0) return 0;
    int at = 0;
    int found = 0;
    patchWalkBank(kPatchesFolder, [&](const char* f, const char* n) {
        if (at++ < position) return true;
        std::snprintf(folder, kFolderPathSize, "%s", f);
        std::snprintf(name, kPatchNameSize, "%s", n);
        found = 1;
        return false;
    });
    return found;
}

int patchEntryExists(const char* path)
{
    if (!path || !*path) return 0;
    struct stat entry;
    if (lstat(path, &entry) == 0) return 1;
    return errno == ENOENT || errno == ENOTDIR ? 0 : 1;
}

void patchLibraryInit(PatchLibrary* lib, const char* root)
{
    if (!root || std::strlen(root) > kFolderPathSize - 1) root = kPatchesFolder;
    std::snprintf(lib->root, sizeof lib->root, "%s", root);
    lib->currentFolder[0] = '\0';
    lib->patchCount = 0;
    lib->folderCount = 0;
    lib->favoriteCount = patchLoadFavs(lib->favorites, kMaxFavorites, &lib->favoritesTail, lib->root);
}

const char* patchLibraryRoot(const PatchLibrary* lib) { return lib->root[0] ? lib->root : kPatchesFolder; }

int patchRescan(PatchLibrary* lib)
{
    lib->patchCount = patchScanDir(lib->currentFolder, lib->patchNames, kMaxPatches, lib->folderNames, kMaxFolders,
                                   &lib->folderCount, patchLibraryRoot(lib));
    return lib->patchCount;
}

int patchEnterFolder(PatchLibrary* lib, const char* name)
{
    if (!patchPathStaysInside(name, 0) || std::strpbrk(name, "/\\")) return 0;
    std::string path = lib->currentFolder;
    if (!path.empty()) path += '/';
    path += name;
    if (path.size() > kFolderPathSize - 1) return 0;
    std::error_code ec;
    if (!fs::is_directory(folderPath(patchLibraryRoot(lib), path.c_str()), ec)) return 0;

    std::memcpy(lib->currentFolder, path.c_str(), path.size() + 1);
    patchRescan(lib);
    return 1;
}

int patchLeaveFolder(PatchLibrary* lib)
{
    if (!lib->currentFolder[0]) return 0;
    char* slash = std::strrchr(lib->currentFolder, '/');
    if (slash) *slash = '\0';
    else lib->currentFolder[0] = '\0';
    patchRescan(lib);
    return 1;
}

int patchLoadFavs(char (*favorites)[kPatchNameSize], int capacity, FavoritesTail* tail, const char* root)
{
    if (tail) {
        tail->incomplete = 1;  // until the whole file has been read
        std::snprintf(tail->why, sizeof tail->why, "not read");
        tail->length = 0;
    }
    if (!favorites || capacity <= 0) return 0;
    // One byte past the bound tells a file that was cut at the bound.
    std::string text;
    const FileReadResult read =
        configReadFile(favoritesPath(root).c_str(), kMaxFavoritesFileBytes + 1, &text, FileOverBound::KeepStart);
    if (!read.ok()) {
        // No file holds nothing to lose; one that is there but could not be
        // read (no permission, not a regular file) may hold anything.
        if (tail) {
            tail->incomplete = read.status == FileReadStatus::Missing ? 0 : 1;
            std::snprintf(tail->why, sizeof tail->why, "%s",
                          tail->incomplete ? configFileReadReason(read).c_str() : "");
        }
        return 0;
    }
    const char* why = nullptr;  // what kept the file from being read whole
    if (text.size() > kMaxFavoritesFileBytes) {
        text.resize(kMaxFavoritesFileBytes);
        why = "larger than 1 MiB";
    }
    int count = 0;
    std::size_t at = 0;
    while ((count < capacity || tail) && at < text.size()) {
        const std::size_t lineEnd = text.find('\n', at);
        std::string_view line(text.data() + at, (lineEnd == std::string::npos ? text.size() : lineEnd) - at);
        at = lineEnd == std::string::npos ? text.size() : lineEnd + 1;
        const std::size_t zero = line.find('\0');
        if (zero != std::string_view::npos) {
            line = line.substr(0, zero);  // a zero byte cuts the line short
            why = "a zero byte in a line";
        }
        // CR LF line ends, and stray CRs before them.
        std::string_view name = line;
        while (!name.empty() && name.back() == '\r') name.remove_suffix(1);
        if (name.empty()) continue;  // a blank line
        if (name.size() > kPatchNameSize - 1) {
            // Longer than any name: it marks nothing, and goes back into the
            // file as it stands.
            if (tail && !appendToTail(tail, line.data(), line.size())) {
                why = "more lines than can be kept";
                break;
            }
            continue;
        }
        if (count < capacity) {
            copyName(favorites[count++], name.data(), name.size());
        } else if (!appendToTail(tail, name.data(), name.size())) {
            why = "more lines than can be kept";
            break;
        }
    }
    if (tail) {
        tail->incomplete = why ? 1 : 0;
        std::snprintf(tail->why, sizeof tail->why, "%s", why ? why : "");
    }
    return count;
}

int patchSaveFavs(const char (*favorites)[kPatchNameSize], int count, const FavoritesTail* tail, const char* root)
{
    if (!favorites || count < 0) count = 0;
    std::error_code ec;
    fs::create_directory(root, ec);  // result ignored: the write reports failure
    NameList list{favorites, count, tail ? tail->text : nullptr, tail ? tailLength(*tail) : 0};
    return configWriteFileAtomicallyWith(favoritesPath(root).c_str(), writeNames, &list);
}

int patchRemoveStaleTemps()
{
    const auto patchFile = [](std::string_view target) { return patchNameLength(target) > 0; };
    int removed = configRemoveStaleTemps(kPatchesFolder, [&](std::string_view target) {
        return patchFile(target) || target == "favorites.txt";
    });
    std::error_code ec;
    for (fs::recursive_directory_iterator it(kPatchesFolder, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        if (it->symlink_status(ec).type() == fs::file_type::directory) {
            removed += configRemoveStaleTemps(it->path().c_str(), patchFile);
        }
    }
    return removed;
}

int patchIsFavorite(const PatchLibrary* lib, const char* name)
{
    if (!name) return 0;
    for (int i = 0; i < lib->favoriteCount && i < kMaxFavorites; ++i) {
        if (std::strncmp(lib->favorites[i], name, kPatchNameSize) == 0) return 1;
    }
    return 0;
}

int patchToggleFavorite(PatchLibrary* lib, const char* name)
{
    if (!name) return 0;
    int count = lib->favoriteCount;
    if (count < 0) count = 0;
    if (count > kMaxFavorites) count = kMaxFavorites;
    int found = -1;
    for (int i = 0; i < count; ++i) {
        if (std::strncmp(lib->favorites[i], name, kPatchNameSize) == 0) {
            found = i;
            break;
        }
    }
    if (found >= 0) {
        std::memmove(lib->favorites[found], lib->favorites[found + 1],
                     static_cast<std::size_t>(count - found - 1) * kPatchNameSize);
        --count;
        // The first name past the held ones moves up into the free place.
        if (takeFromTail(&lib->favoritesTail, lib->favorites[count])) ++count;
    } else if (count < kMaxFavorites) {
        copyName(lib->favorites[count++], name, std::strlen(name));
    }
    lib->favoriteCount = count;
    // What is held would replace a file that was not read whole with less
    // than it holds (or, unreadable, with nothing of it): it stays as it is.
    if (lib->favoritesTail.incomplete) return 0;
    return patchSaveFavs(lib->favorites, count, &lib->favoritesTail, patchLibraryRoot(lib));
}
