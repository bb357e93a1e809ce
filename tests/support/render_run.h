#pragma once
// Running the real quavermill-render and reading what it wrote. The test
// target defines RENDER_EXE and links libsndfile.
#include <sndfile.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "process.h"

struct RenderRun {
    int status = -1;     // exit status, 128 + signal when killed
    std::string output;  // standard output and standard error together
};

inline std::string readWhole(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeWhole(const std::filesystem::path& path, const std::string& bytes)
{
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the function returns.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Runs quavermill-render (the build's, or the copy at exe) with args; logDir
// holds the captured output.
inline RenderRun runRender(const std::vector<std::string>& args, const std::filesystem::path& logDir,
                           const std::vector<std::string>& prefix = {}, const std::string& exe = RENDER_EXE)
{
    std::vector<std::string> argv = prefix;
    argv.push_back(exe);
    argv.insert(argv.end(), args.begin(), args.end());
    const std::filesystem::path log = logDir / "render-output.txt";
    RenderRun run;
    const pid_t pid = spawnProcess(argv, {}, "", log.string());
    if (pid <= 0 || !waitForExit(pid, 120000, &run.status)) {
        if (pid > 0) stopProcess(pid);
        run.status = -1;
    }
    run.output = readWhole(log);
    std::filesystem::remove(log);
    return run;
}

struct WavData {
    bool ok = false;
    int sampleRate = 0;
    int channels = 0;
    int format = 0;
    std::vector<std::int16_t> samples;
};

inline WavData readWav(const std::filesystem::path& path)
{
    WavData wav;
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return wav;
    wav.sampleRate = info.samplerate;
    wav.channels = info.channels;
    wav.format = info.format;
    // A frame holds one sample per channel: 100 stereo frames need 200 interleaved values.
    wav.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    // sf_read_short counts samples, not frames, and converts to 16 bits whatever the file stores;
    // a short read leaves ok false.
    wav.ok = sf_read_short(f, wav.samples.data(), static_cast<sf_count_t>(wav.samples.size())) ==
             static_cast<sf_count_t>(wav.samples.size());
    sf_close(f);
    return wav;
}
