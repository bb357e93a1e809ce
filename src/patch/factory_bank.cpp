#include "patch/factory_bank.h"

#include <cerrno>
#include <filesystem>
#include <string>

#include "files/atomic_file.h"
#include "files/file_reader.h"
#include "patch/patch_library.h"
#include "patch_format/patch_file.h"

namespace {

namespace fs = std::filesystem;

// Deeper bank folders are left out; the factory bank is two levels deep.
constexpr int kMaxDepth = 32;

// Whether folder can take files: it is a folder (through a link, too), or it
// was missing and has been created with whatever levels above it were missing.
bool folderReady(const fs::path& folder)
{
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return true;
    if (fs::exists(fs::symlink_status(folder, ec))) return false;  // something else has the name
    fs::create_directories(folder, ec);
    return fs::is_directory(folder, ec);
}

void copyFile(const fs::path& from, const fs::path& to, FactoryBankCopy* result)
{
    if (patchEntryExists(to.c_str())) {
        ++result->present;
        return;
    }
    std::string bytes;
    if (!configReadFile(from.c_str(), static_cast<std::size_t>(kMaxPatchFileBytes), &bytes).ok()) {
        ++result->failed;
        return;
    }
    errno = 0;
    if (configWriteNewFileAtomically(to.c_str(), bytes.data(), bytes.size())) {
        ++result->copied;
    } else if (errno == EEXIST) {
        ++result->present;  // it turned up while this one was being written
    } else {
        ++result->failed;
    }
}

void copyFolder(const fs::path& from, const fs::path& to, int depth, FactoryBankCopy* result)
{
    std::error_code ec;
    fs::directory_iterator it(from, ec);
    if (ec) return;
    bool ready = false, looked = false;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        std::error_code typeError;
        const fs::file_status entry = it->symlink_status(typeError);
        if (typeError) continue;
        if (fs::is_directory(entry)) {
            if (depth < kMaxDepth) copyFolder(it->path(), to / name, depth + 1, result);
            continue;
        }
        if (patchNameLength(name) == 0) continue;
        // The folder here is made once the first patch needs it.
        if (!looked) {
            ready = folderReady(to);
            looked = true;
        }
        if (!ready) {
            ++result->failed;
            continue;
        }
        copyFile(it->path(), to / name, result);
    }
}

}  // namespace

FactoryBankCopy patchCopyFactoryBank(const char* bankFolder, const char* patchesFolder)
{
    FactoryBankCopy result;
    if (!bankFolder || !*bankFolder || !patchesFolder || !*patchesFolder) return result;
    copyFolder(bankFolder, patchesFolder, 0, &result);
    return result;
}
