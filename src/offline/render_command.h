#pragma once
// The command line of quavermill-render: options, messages and exit status.
// Renders a Standard MIDI File through a patch into a WAV file.

// Exit status of the command.
enum RenderExit : int {
    RENDER_DONE = 0,       // the WAV file was written
    RENDER_FAILED = 1,     // an input could not be read or the output not written
    RENDER_BAD_USAGE = 2,  // the command line was wrong
};

// Runs the command for argv; messages go to standard output (help, version)
// and standard error (errors, and the progress line while standard error is
// a terminal).
int renderCommand(int argc, char** argv);
