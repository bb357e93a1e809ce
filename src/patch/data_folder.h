#pragma once
// The user's data folder, where an installed copy keeps its patches/ and
// config/ (the program works in it; the plugin's window browses its
// patches/), and the factory bank an installed copy ships.
#include <string>

// The factory bank of an installed copy whose executable is in exeFolder (an
// absolute path), or empty when the copy is not installed. Whatever stands
// in exeFolder itself does not count: a run that had to work there (with an
// unusable data folder) may have left patches/ and config/ behind, and the
// next run is still an installed copy's.
std::string installedBankFolder(const std::string& exeFolder);

// The data folder that XDG_DATA_HOME and HOME (either may be null) give, or
// empty when neither is an absolute path.
std::string dataFolderPath(const char* xdgDataHome, const char* home);

// Creates the folder at the absolute path with every missing level above it
// (mode 0700) and checks that the program may work in it. Returns empty, or
// what is wrong ("<level>: Not a directory", "Permission denied", ...).
std::string prepareDataFolder(const std::string& folder);
