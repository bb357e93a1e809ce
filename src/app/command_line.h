#pragma once
// The command line of the program: which sound output to use and how large
// SDL's buffer is; help, version and the messages for a wrong command line.
#include <cstdio>

// Which sound output the user asked for.
enum class AudioChoice {
    Auto,  // JACK when a server runs and SDL_AUDIODRIVER is not set, else SDL
    Jack,
    Sdl,
};

// SDL's buffer, in frames at 48000 Hz: the latency of the SDL output is one
// buffer (1024 frames: 21.3 ms).
constexpr int kDefaultBufferFrames = 1024;
constexpr int kMinBufferFrames = 64;
constexpr int kMaxBufferFrames = 4096;

struct CommandLine {
    AudioChoice audio = AudioChoice::Auto;
    int bufferFrames = kDefaultBufferFrames;
};

// Exit status for a wrong command line.
constexpr int kBadUsageExit = 2;

// Reads argv into *options. Returns -1 when the program is to run; otherwise
// the status to exit with: 0 after the help (on out) or the version (on out),
// kBadUsageExit after one line on err saying what is wrong.
int commandLineParse(int argc, char** argv, CommandLine* options, std::FILE* out, std::FILE* err);
