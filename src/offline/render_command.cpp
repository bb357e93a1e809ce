#include "offline/render_command.h"

#include <getopt.h>
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "files/atomic_file.h"
#include "files/file_reader.h"
#include "midi/midi.h"
#include "offline/bank_patch.h"
#include "offline/offline_render.h"
#include "offline/song_file.h"
#include "offline/wav_file.h"
#include "patch_format/patch_file.h"
#include "platform/stop_signals.h"
#include "synth/synth.h"

#ifndef QUAVERMILL_VERSION
#define QUAVERMILL_VERSION "unknown"
#endif

namespace {

namespace fs = std::filesystem;

constexpr const char* kProgram = "quavermill-render";
// Longest --tail, and longest output: a WAV file's sizes are 32-bit.
constexpr double kMaxTailSeconds = 3600.0;
constexpr std::int64_t kMaxOutputSamples = (std::int64_t{1} << 31) - 4096;

void printUsage(std::FILE* to)
{
    std::fprintf(to,
                 "Usage: %s [OPTION]... SONG.mid OUT.wav\n"
                 "  or:  %s --list-patches\n"
                 "Plays a Standard MIDI File through a Quavermill patch and writes the sound to a\n"
                 "WAV file (48000 Hz, 16-bit, mono). Every channel played plays the same patch.\n"
                 "\n"
                 "  -p, --patch=PATCH        the sound to play (default: the initial sound): a\n"
                 "                           patch file (FILE.json), or a patch of the bank by\n"
                 "                           name, \"Keys/Drawbar Organ\" or a unique \"Warm Pad\"\n"
                 "  -c, --midi-channels=LIST the MIDI channels played, 1 to 16: \"1,2,5-8\" or\n"
                 "                           \"all\" (default: all but channel 10, the drums)\n"
                 "  -t, --tail=SECONDS       time rendered after the song's last event\n"
                 "                           (default: long enough for the sound's release)\n"
                 "  -l, --list-patches       print the bank's patches, numbered as program\n"
                 "                           changes pick them, and exit\n"
                 "  -h, --help               show this help and exit\n"
                 "  -V, --version            show the version and exit\n"
                 "\n"
                 "Exit status: 0 when the WAV file was written, 1 when an input could not be\n"
                 "read, a patch name is unknown or ambiguous, or the output could not be\n"
                 "written, 2 when the command line is wrong.\n",
                 kProgram, kProgram);
}

int badUsage(const std::string& message)
{
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgram, message.c_str(), kProgram);
    return RENDER_BAD_USAGE;
}

int failed(const std::string& file, const std::string& problem)
{
    std::fprintf(stderr, "%s: %s: %s\n", kProgram, file.c_str(), problem.c_str());
    return RENDER_FAILED;
}

// A number of seconds from the command line: finite, 0..kMaxTailSeconds, and
// nothing after it.
bool parseSeconds(const char* text, double* seconds)
{
    if (!text || !*text) return false;
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text, &end);
    if (errno != 0 || end == text || *end != '\0' || !std::isfinite(value)) return false;
    if (value < 0.0 || value > kMaxTailSeconds) return false;
    *seconds = value;
    return true;
}

// The channels of a list such as "1,2,5-8" or "all", bit c for channel
// c + 1; false for anything else.
bool parseChannels(const char* text, std::uint16_t* mask)
{
    if (!text || !*text) return false;
    if (std::strcmp(text, "all") == 0) {
        *mask = kAllMidiChannels;
        return true;
    }
    std::uint16_t bits = 0;
    const char* p = text;
    for (;;) {
        char* end = nullptr;
        if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
        const long first = std::strtol(p, &end, 10);
        long last = first;
        p = end;
        if (*p == '-') {
            ++p;
            if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
            last = std::strtol(p, &end, 10);
            p = end;
        }
        if (first < 1 || last > 16 || last < first) return false;
        for (long c = first; c <= last; ++c) bits = static_cast<std::uint16_t>(bits | (1u << (c - 1)));
        if (*p == '\0') break;
        if (*p != ',') return false;
        ++p;
    }
    *mask = bits;
    return true;
}

std::string joined(const std::vector<std::string>& names)
{
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "\"" : ", \"") + n + "\"";
    return out;
}

// The file of --patch: a path as given, or the patch of the bank it names.
// Empty, with the message told, when a name finds none or more than one.
bool resolvePatch(const std::string& given, const std::vector<std::string>& bankFolders, std::string* file)
{
    std::error_code ec;
    if (given.ends_with(".json") || fs::exists(given, ec)) {
        *file = given;
        return true;
    }
    BankPatch found;
    std::vector<std::string> candidates;
    switch (bankFind(bankPatches(bankFolders), given, &found, &candidates)) {
    case BankMatch::Found: *file = found.file; return true;
    case BankMatch::Ambiguous:
        std::fprintf(stderr, "%s: --patch: \"%s\" names several patches of the bank: %s\n", kProgram, given.c_str(),
                     joined(candidates).c_str());
        return false;
    case BankMatch::Unknown: break;
    }
    if (candidates.empty()) {
        std::fprintf(stderr, "%s: --patch: no patch file and no patch of the bank is called \"%s\" ('%s --list-patches' "
                             "lists the bank)\n",
                     kProgram, given.c_str(), kProgram);
    } else {
        std::fprintf(stderr, "%s: --patch: no patch of the bank is called \"%s\"; did you mean %s?\n", kProgram,
                     given.c_str(), joined(candidates).c_str());
    }
    return false;
}

int listPatches(const std::vector<std::string>& bankFolders)
{
    const std::vector<BankPatch> bank = bankPatches(bankFolders);
    if (bank.empty()) {
        std::fprintf(stderr, "%s: the bank holds no patches\n", kProgram);
        return RENDER_FAILED;
    }
    for (std::size_t i = 0; i < bank.size(); ++i) std::printf("%3zu  %s\n", i, bank[i].name.c_str());
    return RENDER_DONE;
}

// Whether text names at least one member of a patch file; the members are
// those the patch writer writes.
bool namesAPatchMember(const char* text)
{
    static Synth blank;
    char* written = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&written, &size);
    if (!out) return true;  // cannot tell: let the loader decide
    const int ok = patchWrite(out, &blank);
    std::fclose(out);
    const std::string lines = written ? std::string(written, size) : std::string();
    std::free(written);
    if (!ok) return true;
    // Each member line reads:  "key": value
    for (std::size_t at = lines.find("  \""); at != std::string::npos; at = lines.find("  \"", at)) {
        const std::size_t start = at + 3, end = lines.find('"', start);
        if (end == std::string::npos) break;
        if (findValue(text, lines.substr(start, end - start).c_str())) return true;
        at = end;
    }
    return false;
}

// Applies the patch file at path to synth as the live program loads it.
// Returns empty, or what is wrong with the file.
std::string loadPatch(Synth* synth, const char* path)
{
    std::string text;
    const FileReadResult read = configReadFile(path, static_cast<std::size_t>(kMaxPatchFileBytes), &text);
    switch (read.status) {
    case FileReadStatus::Read: break;
    case FileReadStatus::NotRegular: return read.folder ? "is a folder, not a patch file" : "not a patch file";
    case FileReadStatus::TooLarge: return "too large for a patch file";
    case FileReadStatus::Missing:
    case FileReadStatus::Unreadable: return configFileReadReason(read);
    }
    // A patch is text that names its members; anything else given by
    // mistake (a song, a sound file) would silently play the initial sound.
    if (text.find('\0') != std::string::npos || !namesAPatchMember(text.c_str())) return "not a patch file";
    if (!patchLoad(synth, path)) return "patch unreadable";
    return {};
}

// Why the output cannot be written where it is asked for, or empty.
std::string outputProblem(const std::string& out, const std::string& song)
{
    std::error_code ec;
    const fs::path path(out);
    if (fs::is_directory(path, ec)) return "is a folder";
    // Only a regular file is replaced (a link to one by the new file): a
    // device or a pipe given as the output stays what it is.
    if (fs::exists(path, ec) && !fs::is_regular_file(path, ec)) return "not a regular file";
    if (fs::equivalent(path, fs::path(song), ec)) return "is the song itself";
    fs::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    if (!fs::exists(folder, ec)) return "output folder does not exist";
    if (!fs::is_directory(folder, ec)) return "output folder is not a folder";
    if (access(folder.c_str(), W_OK | X_OK) != 0) return "output folder not writable";
    return {};
}

// Removes what renders killed while they wrote into the output's folder left
// there (see configRemoveStaleTemps): the temporary files of WAV files, and
// of the output itself whatever its name. That folder is the one place a
// render writes, so a render into it is the first chance to clear them.
void removeStaleRenders(const std::string& out)
{
    const fs::path path(out);
    fs::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    const std::string name = path.filename().string();
    configRemoveStaleTemps(folder.c_str(), [&](std::string_view target) {
        if (target == name) return true;
        if (target.size() <= 4) return false;
        std::string ending(target.substr(target.size() - 4));
        for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return ending == ".wav";
    });
}

// The progress line, on standard error while it is a terminal.
struct Progress {
    bool shown;
    std::string song;
    int lastPercent = -1;

    void update(std::int64_t done, std::int64_t total)
    {
        if (!shown) return;
        const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 100;
        if (percent == lastPercent) return;
        lastPercent = percent;
        std::fprintf(stderr, "\r%s: rendering %s %3d%%", kProgram, song.c_str(), percent);
        std::fflush(stderr);
    }
    void clear()
    {
        if (!shown || lastPercent < 0) return;
        std::fprintf(stderr, "\r\033[K");
        std::fflush(stderr);
    }
};

struct Job {
    OfflineRender render;
    Progress progress;
};

int nextSamples(std::int16_t* out, int capacity, void* user)
{
    Job* job = static_cast<Job*>(user);
    // Ctrl-C, a termination request, a hang-up or Ctrl-\ while rendering:
    // the output is abandoned, so that no temporary file stays behind.
    if (stopSignalCaught()) return -1;
    const int n = offlineRenderNext(&job->render, out, capacity);
    job->progress.update(job->render.position, job->render.total);
    return n;
}

}  // namespace

int renderCommand(int argc, char** argv, const std::vector<std::string>& bankFolders)
{
    static const option kOptions[] = {
        {"patch", required_argument, nullptr, 'p'},
        {"midi-channels", required_argument, nullptr, 'c'},
        {"list-patches", no_argument, nullptr, 'l'},
        {"tail", required_argument, nullptr, 't'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    const char* patchPath = nullptr;
    double tail = -1.0;  // not given
    // All but channel 10, which General MIDI gives the drums.
    constexpr std::uint16_t kDefaultChannels = kAllMidiChannels & ~(1u << 9);
    std::uint16_t channels = kDefaultChannels;
    bool channelsGiven = false;
    bool list = false;
    opterr = 0;
    optind = 1;
    for (;;) {
        const int c = getopt_long(argc, argv, ":p:c:lt:hV", kOptions, nullptr);
        if (c == -1) break;
        switch (c) {
        case 'p': patchPath = optarg; break;
        case 'c':
            if (!parseChannels(optarg, &channels)) {
                return badUsage(std::string("--midi-channels: '") + optarg +
                                "' is not a list of channels 1 to 16 (\"1,2,5-8\") or \"all\"");
            }
            channelsGiven = true;
            break;
        case 'l': list = true; break;
        case 't':
            if (!parseSeconds(optarg, &tail)) {
                return badUsage(std::string("--tail: '") + optarg + "' is not a number of seconds from 0 to 3600");
            }
            break;
        case 'h': printUsage(stdout); return RENDER_DONE;
        case 'V': std::printf("%s %s\n", kProgram, QUAVERMILL_VERSION); return RENDER_DONE;
        case ':': return badUsage(std::string("option '") + argv[optind - 1] + "' needs a value");
        default: return badUsage(std::string("unknown option '") + argv[optind - 1] + "'");
        }
    }
    const int operands = argc - optind;
    if (list) {
        if (operands > 0) return badUsage(std::string("unexpected argument '") + argv[optind] + "'");
        return listPatches(bankFolders);
    }
    if (operands < 2) return badUsage(operands == 0 ? "no song and no output file given" : "no output file given");
    if (operands > 2) return badUsage(std::string("unexpected argument '") + argv[optind + 2] + "'");
    const std::string songPath = argv[optind];
    const std::string outPath = argv[optind + 1];

    SongFile song;
    std::string problem;
    if (!songLoad(songPath.c_str(), kOfflineSampleRate, &song, &problem)) return failed(songPath, problem);

    // The engine lives as long as the program; zero-filled like the live
    // program's.
    static Synth synth;
    static MidiContext midi;
    offlineEngineInit(&synth, &midi);
    if (patchPath) {
        std::string file;
        if (!resolvePatch(patchPath, bankFolders, &file)) return RENDER_FAILED;
        problem = loadPatch(&synth, file.c_str());
        if (!problem.empty()) return failed(file, problem);
    }

    problem = outputProblem(outPath, songPath);
    if (!problem.empty()) return failed(outPath, problem);
    removeStaleRenders(outPath);

    if (tail < 0.0) tail = offlineDefaultTail(&synth);
    const auto tailSamples = static_cast<std::int64_t>(std::ceil(tail * kOfflineSampleRate));
    if (song.lengthSamples > kMaxOutputSamples - tailSamples) return failed(songPath, "too long for a WAV file");

    auto job = std::make_unique<Job>();
    offlineRenderStart(&job->render, &synth, &midi, &song, tailSamples);
    job->render.channels = channels;
    if (!channelsGiven) {
        const std::int64_t drums = songNotesOnChannel(song, 9);
        if (drums > 0) {
            std::fprintf(stderr,
                         "%s: channel 10 (the drums) holds %lld notes and is not played; --midi-channels=all "
                         "plays it\n",
                         kProgram, static_cast<long long>(drums));
        }
    }
    job->progress.shown = isatty(STDERR_FILENO) != 0;
    job->progress.song = fs::path(songPath).filename().string();

    stopSignalsCatch({SIGINT, SIGTERM, SIGHUP, SIGQUIT});
    errno = 0;
    const int written = wavWriteMono16(outPath.c_str(), kOfflineSampleRate, nextSamples, job.get());
    const int writeError = errno;
    job->progress.clear();
    if (const int signal = stopSignalCaught()) {
        // Ends as the signal would have ended it, now that nothing is left.
        stopSignalsRelease();
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
    stopSignalsRelease();
    if (!written) {
        if (writeError == EACCES || writeError == EPERM || writeError == EROFS) {
            return failed(outPath, "output folder not writable");
        }
        return failed(outPath, writeError ? std::strerror(writeError) : "cannot be written");
    }
    return RENDER_DONE;
}
