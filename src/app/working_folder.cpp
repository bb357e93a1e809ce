/*
 * Moves the process into the folder where its relative paths will resolve: first the executable's,
 * then, if an installed bank is found, the user's data folder. The result is updated as each step
 * succeeds, so an early return still matches where the process is. The stale-save cleanup also
 * uses relative paths and acts on the folder entered before it.
 */
#include "app/working_folder.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "files/atomic_file.h"
#include "patch/factory_bank.h"
#include "patch/patch_library.h"
#include "platform/exe_dir.h"

namespace {

constexpr std::size_t kFolderBytes = 1024;

}  // namespace

WorkingFolder enterWorkingFolder(std::FILE* err)
{
    WorkingFolder result;
    char exeFolder[kFolderBytes];
    if (!exeFolderPath(exeFolder, sizeof exeFolder) || chdir(exeFolder) != 0) return result;
    result.kind = WorkingFolderKind::ExecutableFolder;
    result.folder = exeFolder;

    const std::string bank = installedBankFolder(exeFolder);
    if (bank.empty()) return result;

    const std::string data = dataFolderPath(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
    if (data.empty()) {
        result.problem = "neither XDG_DATA_HOME nor HOME names a folder";
    } else {
        result.problem = prepareDataFolder(data);
        // Changing folder comes last, so any failure leaves the process in exeFolder, as result
        // already says.
        if (result.problem.empty() && chdir(data.c_str()) != 0) result.problem = std::strerror(errno);
    }
    if (!result.problem.empty()) {
        std::fprintf(err, "Quavermill: cannot use the data folder%s%s (%s); working in %s instead\n",
                     data.empty() ? "" : " ", data.c_str(), result.problem.c_str(), exeFolder);
        return result;
    }
    result.kind = WorkingFolderKind::DataFolder;
    result.folder = data;
    // The relative target lands in the data folder only because chdir has succeeded by now.
    patchCopyFactoryBank(bank.c_str(), "patches");
    return result;
}

void removeStaleSaves()
{
    patchRemoveStaleTemps();
    // config/ holds the remembered device, the controller bindings and the
    // last sound: .txt, .cfg and .json files.
    configRemoveStaleTemps("config", [](std::string_view target) {
        return target.ends_with(".json") || target.ends_with(".txt") || target.ends_with(".cfg");
    });
}
