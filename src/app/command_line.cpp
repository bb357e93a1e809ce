/*
 * Turns the arguments into a CommandLine in one pass from left to right, and ends that pass early
 * for help, for the version or at the first mistake. commandLineParse recognises the names through
 * isOption and checks frame counts with parseFrames. A mistake goes through badUsage, which prints
 * one line and supplies the exit status. Options are stored as they are read, so a repeated option
 * overrides the earlier one, and a refused line may leave earlier choices in *options.
 */
#include "app/command_line.h"

#include <cstring>
#include <string>

#ifndef QUAVERMILL_VERSION
// Used when the build defines no version, so that --version still has something to print.
#define QUAVERMILL_VERSION "unknown"
#endif

namespace {

constexpr const char* kProgram = "quavermill";
constexpr double kSdlRate = 48000.0;

// Multiplying by 1000.0 first keeps the sum in floating point: 1024 frames give 1024 * 1000 /
// 48000 = 21.3 ms, 64 give 1.3 ms.
double latencyMs(int frames) { return frames * 1000.0 / kSdlRate; }

void printHelp(std::FILE* to)
{
    // The arguments after the text fill its places in order, so a place added or moved there needs
    // the same change in the list. The limits come from the header's constants, but 64, 256 and
    // 4096 in the latency line are written out twice, in the text and in the calls.
    std::fprintf(to,
                 "Usage: %s [OPTION]...\n"
                 "Quavermill, a polyphonic synthesizer: eight voices played from a MIDI keyboard,\n"
                 "edited in its window.\n"
                 "\n"
                 "  --audio=jack|sdl   the sound output. jack: a JACK client \"Quavermill\" with the\n"
                 "                     audio outputs out_L and out_R (the same mono signal) and the\n"
                 "                     MIDI input \"MIDI In\", at the server's period; sdl: the\n"
                 "                     system's sound device through SDL. By default JACK when a\n"
                 "                     JACK server runs and SDL_AUDIODRIVER is not set, else SDL.\n"
                 "  --buffer=FRAMES    SDL's buffer, %d to %d frames (default %d). The SDL\n"
                 "                     output lags one buffer behind: FRAMES / 48000 seconds,\n"
                 "                     %.1f ms by default; 64: %.1f ms, 256: %.1f ms, 4096: %.1f ms.\n"
                 "                     JACK plays one period of its server behind instead.\n"
                 "  -h, --help         show this help and exit\n"
                 "  -V, --version      show the version and exit\n"
                 "\n"
                 "Exit status: 0 when the window was closed, 1 when the window could not be\n"
                 "opened, 2 when the command line is wrong.\n",
                 kProgram, kMinBufferFrames, kMaxBufferFrames, kDefaultBufferFrames,
                 latencyMs(kDefaultBufferFrames), latencyMs(64), latencyMs(256), latencyMs(4096));
}

// Returns the exit status so that a caller can report and leave in one statement.
int badUsage(std::FILE* err, const std::string& message)
{
    std::fprintf(err, "%s: %s (see '%s --help')\n", kProgram, message.c_str(), kProgram);
    return kBadUsageExit;
}

// A whole number of frames in range, digits only.
bool parseFrames(const char* text, int* frames)
{
    // An empty value, as in "--buffer=", has no digit for the loop to refuse.
    if (!*text) return false;
    long value = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        value = value * 10 + (*p - '0');
        // Checked after every digit, so value never grows past 40969 (4096 * 10 + 9) and a long
        // row of digits can't overflow it. Leading zeros pass: "0064" is 64.
        if (value > kMaxBufferFrames) return false;
    }
    if (value < kMinBufferFrames) return false;
    *frames = static_cast<int>(value);
    return true;
}

// Whether arg is the long option name, alone ("--name") or with a value
// ("--name=value", *value set to what follows '=').
bool isOption(const char* arg, const char* name, const char** value)
{
    const std::size_t n = std::strlen(name);
    // A matching start isn't enough: "--audiox" passes here, but its next character is neither the
    // end nor '=', so it is refused below. *value is left untouched whenever the name doesn't
    // match.
    if (std::strncmp(arg, name, n) != 0) return false;
    if (arg[n] == '\0') {
        *value = nullptr;
        return true;
    }
    if (arg[n] == '=') {
        *value = arg + n + 1;
        return true;
    }
    return false;
}

}  // namespace

int commandLineParse(int argc, char** argv, CommandLine* options, std::FILE* out, std::FILE* err)
{
    *options = CommandLine{};
    bool operandsOnly = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // A lone "-" counts as an operand, and the program takes none. After "--" everything is
        // one, even a second "--"; a "--" at the very end is accepted.
        if (operandsOnly || arg[0] != '-' || arg[1] == '\0') {
            return badUsage(err, std::string("unexpected argument '") + arg + "'");
        }
        if (std::strcmp(arg, "--") == 0) {
            operandsOnly = true;
            continue;
        }
        // Fresh for each argument, since null is what tells "no value given" from an empty one.
        const char* value = nullptr;
        if (std::strcmp(arg, "-h") == 0 || isOption(arg, "--help", &value)) {
            if (value) return badUsage(err, "option '--help' takes no value");
            printHelp(out);
            return 0;
        }
        if (std::strcmp(arg, "-V") == 0 || isOption(arg, "--version", &value)) {
            if (value) return badUsage(err, "option '--version' takes no value");
            std::fprintf(out, "%s %s\n", kProgram, QUAVERMILL_VERSION);
            return 0;
        }
        const bool audio = isOption(arg, "--audio", &value);
        const bool buffer = !audio && isOption(arg, "--buffer", &value);
        if (!audio && !buffer) return badUsage(err, std::string("unknown option '") + arg + "'");
        const char* name = audio ? "--audio" : "--buffer";
        if (!value) {
            // The value may also be the next argument.
            if (i + 1 >= argc) return badUsage(err, std::string("option '") + name + "' needs a value");
            // Taken whatever it looks like: in "--audio --buffer=64" the second word becomes the
            // value and is refused as neither jack nor sdl.
            value = argv[++i];
        }
        if (audio) {
            if (std::strcmp(value, "jack") == 0) {
                options->audio = AudioChoice::Jack;
            } else if (std::strcmp(value, "sdl") == 0) {
                options->audio = AudioChoice::Sdl;
            } else {
                return badUsage(err, std::string("--audio: '") + value + "' is neither jack nor sdl");
            }
        } else if (!parseFrames(value, &options->bufferFrames)) {
            return badUsage(err, std::string("--buffer: '") + value + "' is not a number of frames from " +
                                     std::to_string(kMinBufferFrames) + " to " + std::to_string(kMaxBufferFrames));
        }
    }
    return -1;
}
