/*
 * Runs one program with its output going to output.log in a temporary folder, and reads that log
 * back. start combines the stored settings with its arguments and keeps the pid; waitForExit
 * clears it once the child is reaped, so the destructor does not signal a pid that is no longer
 * the program's.
 */
#include "program_run.h"

#include <fstream>
#include <iterator>

ProgramRun::ProgramRun() : executable_(dir_.path() / "quavermill")
{
    std::filesystem::copy_file(QUAVERMILL_EXE, executable_);
}

ProgramRun::ProgramRun(std::filesystem::path installed) : executable_(std::move(installed)) {}

ProgramRun::~ProgramRun()
{
    if (pid_ > 0) stopProcess(pid_);
}

bool ProgramRun::start(const std::string& display, const EnvOverrides& env, const std::string& workDir)
{
    EnvOverrides all;
    std::vector<std::string> unset = unset_;
    if (sdlDisk_) {
        all = {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", audioFile().string()}};
    } else {
        unset.insert(unset.end(), {"SDL_AUDIODRIVER", "SDL_DISKAUDIOFILE"});
    }
    if (display.empty()) {
        unset.insert(unset.end(), {"DISPLAY", "WAYLAND_DISPLAY"});
    } else {
        all.push_back({"DISPLAY", display});
    }
    // The caller's overrides go last: they are applied in order, after the unsetting, so they win
    // over the audio and display settings above.
    all.insert(all.end(), env.begin(), env.end());
    std::vector<std::string> argv = {executable().string()};
    argv.insert(argv.end(), args_.begin(), args_.end());
    pid_ = spawnProcess(argv, all, workDir, (dir_.path() / "output.log").string(), unset);
    return pid_ > 0;
}

std::string ProgramRun::output() const
{
    std::ifstream in(dir_.path() / "output.log", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool ProgramRun::waitForExit(int timeoutMs, int* status)
{
    if (pid_ <= 0) return false;
    if (!::waitForExit(pid_, timeoutMs, status)) return false;
    pid_ = -1;
    return true;
}

std::string ProgramRun::ownOutput() const
{
    const std::string log = output();
    std::string own;
    std::size_t start = 0;
    while (start < log.size()) {
        std::size_t end = log.find('\n', start);
        // A last line without a newline still counts, and gets one when it is kept.
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(start, end - start);
        // rfind at position 0 tests only whether the line starts with the text.
        if (line.rfind("CRITICAL: You are using the SDL disk i/o audio driver!", 0) != 0 &&
            line.rfind("CRITICAL:  Writing to file [", 0) != 0) {
            own += line + "\n";
        }
        start = end + 1;
    }
    return own;
}
