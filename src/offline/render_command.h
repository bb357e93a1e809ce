#pragma once
// The command line of quavermill-render: options, messages and exit status.
// Renders a Standard MIDI File through a patch into a WAV file.
#include <string>
#include <vector>

// Exit status of the command.
enum RenderExit : int {
    RENDER_DONE = 0,       // the WAV file was written
    RENDER_FAILED = 1,     // an input could not be read or the output not written
    RENDER_BAD_USAGE = 2,  // the command line was wrong
};

// Runs the command for argv; messages go to standard output (help, version,
// the bank's listing) and standard error (errors, notes, and the progress
// line while standard error is a terminal). bankFolders are where a patch
// given by name is looked for, in that order (offline/bank_patch.h): the
// working patches/ folder, then an installed copy's factory bank.
int renderCommand(int argc, char** argv, const std::vector<std::string>& bankFolders = {});
