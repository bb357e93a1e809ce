#pragma once
// The real program, copied into a fresh folder of its own (it keeps patches/
// and config/ beside its executable) and started there; or an installed
// copy, started where it stands, with its output and sound in a fresh
// folder.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "process.h"
#include "temp_dir.h"

class ProgramRun {
public:
    ProgramRun();
    // An executable that stays where it is (an installed copy).
    explicit ProgramRun(std::filesystem::path installed);
    ~ProgramRun();

    // The folder holding the program's copy (for an installed copy: its
    // output and sound only).
    const std::filesystem::path& folder() const { return dir_.path(); }
    const std::filesystem::path& executable() const { return executable_; }

    // Starts the program with DISPLAY set and SDL's disk audio driver writing
    // the stream to audio.raw in the folder, plus the given overrides. An
    // empty display starts it with neither DISPLAY nor WAYLAND_DISPLAY set.
    // workDir: the directory it is started from (default: somewhere else
    // than its own folder, to show that it finds its folder itself).
    bool start(const std::string& display, const EnvOverrides& env = {}, const std::string& workDir = "/");
    // Starts that follow run without these variables (HOME, say).
    void unsetVariables(std::vector<std::string> names) { unset_ = std::move(names); }
    // Command-line arguments for the starts that follow.
    void setArguments(std::vector<std::string> args) { args_ = std::move(args); }
    // Starts that follow set neither SDL_AUDIODRIVER nor SDL_DISKAUDIOFILE
    // (and unset them): the program picks its sound output itself, JACK
    // where a server runs.
    void leaveAudioDriverUnset() { sdlDisk_ = false; }
    std::filesystem::path audioFile() const { return dir_.path() / "audio.raw"; }
    pid_t pid() const { return pid_; }
    // What the program printed on standard output and standard error.
    std::string output() const;
    // The same, less the notice SDL's disk audio driver prints itself when it
    // starts: what the program printed of its own.
    std::string ownOutput() const;
    // Waits for the program to end; false on time-out.
    bool waitForExit(int timeoutMs, int* status);

private:
    TempDir dir_;
    std::filesystem::path executable_;
    std::vector<std::string> unset_;
    pid_t pid_ = -1;
    std::vector<std::string> args_;
    bool sdlDisk_ = true;
};
