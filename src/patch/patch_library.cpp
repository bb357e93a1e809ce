#include "patch/patch_library.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "config/atomic_file.h"
#include "config/file_reader.h"
#include "patch/patch_path.h"

namespace fs = std::filesystem;

namespace {

// favorites.txt holds at most 256 short names; reading stops after this much
// text, so a huge file cannot hold up start-up.
constexpr std::size_t kMaxFavoritesFileBytes = 1024 * 1024;

constexpr const char* kPatchRoot = "patches";
constexpr const char* kPatchEnding = ".json";
constexpr std::size_t kPatchEndingLength = 5;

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

std::string folderPath(const char* folder)
{
    std::string path = kPatchRoot;
    if (folder && *folder) {
        path += '/';
        path += folder;
    }
    return path;
}

struct NameList {
    const char (*names)[kPatchNameSize];
    int count;
};

int writeNames(std::FILE* file, void* user)
{
    const auto* list = static_cast<const NameList*>(user);
    for (int i = 0; i < list->count; ++i) {
        const char* name = list->names[i];
        const std::size_t n = strnlen(name, kPatchNameSize - 1);
        if (std::fwrite(name, 1, n, file) != n || std::fputc('\n', file) == EOF) return 0;
    }
    return 1;
}

}  // namespace

int cmpStrings(const char* a, const char* b) { return std::strcmp(a, b); }

int patchScanDir(const char* folder, char (*patchNames)[kPatchNameSize], int patchCapacity,
                 char (*folderNames)[kPatchNameSize], int folderCapacity, int* folderCount)
{
    if (!patchNames || patchCapacity < 0) patchCapacity = 0;
    if (!folderNames || folderCapacity < 0) folderCapacity = 0;
    int patches = 0;
    int folders = 0;
    if (folderCount) *folderCount = 0;
    if (!patchPathStaysInside(folder ? folder : "", 1)) return 0;

    const std::string dir = folderPath(folder);
    std::error_code ec;
    fs::create_directory(dir, ec);  // last level only; the listing reports the rest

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
        if (name.size() <= kPatchEndingLength || patches >= patchCapacity) continue;
        if (name.compare(name.size() - kPatchEndingLength, kPatchEndingLength, kPatchEnding) != 0) continue;
        copyName(patchNames[patches++], name.data(), name.size() - kPatchEndingLength);
    }

    sortNames(patchNames, patches);
    sortNames(folderNames, folders);
    if (folderCount) *folderCount = folders;
    return patches;
}

int patchRescan(UiContext* ui)
{
    const int count =
        patchScanDir(ui->currentFolder, ui->patchNames, kMaxPatches, ui->folderNames, kMaxFolders, &ui->folderCount);
    ui->listScroll = 0;
    ui->patchCount = count;
    ui->selectedRow = -1;
    return count;
}

int patchEnterFolder(UiContext* ui, const char* name)
{
    if (!patchPathStaysInside(name, 0) || std::strpbrk(name, "/\\")) return 0;
    std::string path = ui->currentFolder;
    if (!path.empty()) path += '/';
    path += name;
    if (path.size() > kFolderPathSize - 1) return 0;
    std::error_code ec;
    if (!fs::is_directory(folderPath(path.c_str()), ec)) return 0;

    std::memcpy(ui->currentFolder, path.c_str(), path.size() + 1);
    ui->currentPatch[0] = '\0';
    patchRescan(ui);
    return 1;
}

int patchLeaveFolder(UiContext* ui)
{
    if (!ui->currentFolder[0]) return 0;
    char* slash = std::strrchr(ui->currentFolder, '/');
    if (slash) *slash = '\0';
    else ui->currentFolder[0] = '\0';
    ui->currentPatch[0] = '\0';
    patchRescan(ui);
    return 1;
}

int patchLoadFavs(char (*favorites)[kPatchNameSize], int capacity)
{
    if (!favorites || capacity <= 0) return 0;
    std::string text;
    if (!configReadFile(kFavoritesPath, kMaxFavoritesFileBytes, &text, FileOverBound::KeepStart).ok()) return 0;
    int count = 0;
    std::size_t at = 0;
    while (count < capacity && at < text.size()) {
        // A line through its line end, or as much of it as a slot holds.
        char* slot = favorites[count];
        const std::size_t lineEnd = text.find('\n', at);
        std::size_t taken = (lineEnd == std::string::npos ? text.size() : lineEnd + 1) - at;
        if (taken > kPatchNameSize - 1) taken = kPatchNameSize - 1;
        std::memcpy(slot, text.data() + at, taken);
        slot[taken] = '\0';
        at += taken;
        std::size_t n = std::strlen(slot);
        if (n > 0 && slot[n - 1] == '\n') slot[--n] = '\0';
        // CR LF line ends (and stray CRs before them); also the CR of a
        // 63-character line, whose LF arrives as a blank line of its own.
        while (n > 0 && slot[n - 1] == '\r') slot[--n] = '\0';
        if (n > 0) ++count;  // a blank line: the next one goes into the same slot
    }
    return count;
}

int patchSaveFavs(const char (*favorites)[kPatchNameSize], int count)
{
    if (!favorites || count < 0) count = 0;
    std::error_code ec;
    fs::create_directory(kPatchRoot, ec);  // result ignored: the write reports failure
    NameList list{favorites, count};
    return configWriteFileAtomicallyWith(kFavoritesPath, writeNames, &list);
}

int patchIsFavorite(const UiContext* ui, const char* name)
{
    if (!name) return 0;
    for (int i = 0; i < ui->favoriteCount && i < kMaxFavorites; ++i) {
        if (std::strncmp(ui->favorites[i], name, kPatchNameSize) == 0) return 1;
    }
    return 0;
}

int patchToggleFavorite(UiContext* ui, const char* name)
{
    if (!name) return 0;
    int count = ui->favoriteCount;
    if (count < 0) count = 0;
    if (count > kMaxFavorites) count = kMaxFavorites;
    int found = -1;
    for (int i = 0; i < count; ++i) {
        if (std::strncmp(ui->favorites[i], name, kPatchNameSize) == 0) {
            found = i;
            break;
        }
    }
    if (found >= 0) {
        std::memmove(ui->favorites[found], ui->favorites[found + 1],
                     static_cast<std::size_t>(count - found - 1) * kPatchNameSize);
        --count;
    } else if (count < kMaxFavorites) {
        copyName(ui->favorites[count++], name, std::strlen(name));
    }
    ui->favoriteCount = count;
    return patchSaveFavs(ui->favorites, count);
}
