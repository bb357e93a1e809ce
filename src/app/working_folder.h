#pragma once
// Where the program works: the folder in which its relative paths (patches/,
// config/) resolve, decided once at start-up, before anything reads one.
//
// - A copy in its build folder, a portable copy (a folder that holds the
//   executable and its own patches/) and any other copy that is not
//   installed work in the folder of their executable, wherever they are
//   started from.
// - An installed copy, one whose executable's folder has ../share/quavermill/
//   beside it, works in the user's data folder:
//   $XDG_DATA_HOME/quavermill, or $HOME/.local/share/quavermill where
//   XDG_DATA_HOME is unset, empty or not an absolute path. Every missing level
//   of it is created (mode 0700), and at every start the factory bank,
//   ../share/quavermill/patches/, is copied into its patches/, each file only
//   where no entry of that name exists (patch/factory_bank.h). The installed
//   bank is only read.
// - A data folder that cannot be used (something other than a folder on the
//   way, no permission, neither variable giving a folder) is reported in one
//   line on the error stream, and the program works in its executable's
//   folder instead.
#include <cstdio>
#include <string>

#include "patch/data_folder.h"

enum class WorkingFolderKind {
    Unchanged,         // the executable's folder could not be found: where it was started
    ExecutableFolder,  // the executable's folder
    DataFolder,        // the user's data folder
};

struct WorkingFolder {
    WorkingFolderKind kind = WorkingFolderKind::Unchanged;
    std::string folder;   // the working folder (empty when Unchanged)
    std::string problem;  // why the data folder of an installed copy is not used, or empty
};

// Removes from the working folder what saves killed mid-write left there,
// each a minute old or more: the temporary files of patch files in the
// patches/ tree and of favorites.txt, and those of the settings files in
// config/ (see configRemoveStaleTemps). A start-up step, after
// enterWorkingFolder.
void removeStaleSaves();

// Changes into the working folder as described above, copies the factory
// bank for an installed copy, and reports an unusable data folder on err.
// The start-up's first step.
WorkingFolder enterWorkingFolder(std::FILE* err);
