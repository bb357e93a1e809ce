#pragma once
// An installed Quavermill as a system holds it under its prefix (P/bin,
// P/share, P/lib/lv2), and what every installation must pass, whether
// `cmake --install` or the Debian package laid it out: the files, the
// validators, and the installed program starting from its menu entry.
//
// The test targets define QUAVERMILL_SOURCE_DIR, QUAVERMILL_BUILD_DIR,
// QUAVERMILL_APP_ID, QUAVERMILL_VERSION and
// QUAVERMILL_RELEASE_DATE.
#include <filesystem>
#include <set>
#include <string>

class VirtualScreen;

// Every file an installation puts under its prefix, relative to it.
std::set<std::string> expectedInstalledFiles();

// Installs the build into prefix with `cmake --install`; false on failure,
// with what it printed in *log.
bool cmakeInstall(const std::filesystem::path& prefix, std::string* log);

// The program the menu entry starts, as a desktop finds it: the command of
// its Exec= line looked up in prefix/bin. Empty when the entry names none.
std::filesystem::path menuEntryProgram(const std::filesystem::path& prefix);

// Checks (as test expectations) the installation under prefix: exactly the
// expected files, the programs executable, the factory bank and the LV2
// descriptions as in the source and the build, every icon the size its
// folder names, the menu entry's command and icon installed, the release and
// the version filled in; desktop-file-validate on the menu entry, appstreamcli
// validate --no-net on the metadata (and validate-tree on the whole tree when
// prefix is ROOT/usr), the manual pages without a warning from man and
// naming every option their program's --help lists.
void expectWholeInstallation(const std::filesystem::path& prefix);

// The factory bank of the source, path by path relative to patches/.
std::set<std::string> factoryBankFiles();

// Whether the patches folder holds exactly the factory bank, byte for byte.
bool holdsTheFactoryBank(const std::filesystem::path& patches);

// Starts the program of the menu entry under the screen with XDG_DATA_HOME
// set to dataHome, and checks that its window comes up with the factory bank
// in dataHome/quavermill/patches, that nothing is written beside the
// installed program, and that Escape ends it well.
void expectStartsFromTheMenuWithItsBank(const std::filesystem::path& prefix, const std::filesystem::path& dataHome,
                                       const VirtualScreen& screen);
