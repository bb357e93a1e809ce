// quavermill-render: plays a Standard MIDI File through a patch with the
// live program's engine and writes the sound to a WAV file.
#include <cstdlib>
#include <string>
#include <vector>

#include "app/working_folder.h"
#include "offline/render_command.h"
#include "platform/exe_dir.h"

namespace {

// Where a patch given by name is looked for: beside a copy that is not
// installed, its own patches/; for an installed copy, the user's data
// folder's patches/ (the working copy of the bank, with the user's own
// sounds), then the installed factory bank.
std::vector<std::string> bankFolders()
{
    char exe[4096];
    if (!exeFolderPath(exe, sizeof exe)) return {};
    std::string folder = exe;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    const std::string installed = installedBankFolder(folder);
    if (installed.empty()) return {folder + "/patches"};
    std::vector<std::string> folders;
    const std::string data = dataFolderPath(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
    if (!data.empty()) folders.push_back(data + "/patches");
    folders.push_back(installed);
    return folders;
}

}  // namespace

int main(int argc, char** argv) { return renderCommand(argc, argv, bankFolders()); }
