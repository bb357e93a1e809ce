#include "program_run.h"

ProgramRun::ProgramRun()
{
    std::filesystem::copy_file(QUAVERMILL_EXE, executable());
}

ProgramRun::~ProgramRun()
{
    if (pid_ > 0) stopProcess(pid_);
}

bool ProgramRun::start(const std::string& display, const EnvOverrides& env, const std::string& workDir)
{
    EnvOverrides all = {{"DISPLAY", display},
                        {"SDL_AUDIODRIVER", "disk"},
                        {"SDL_DISKAUDIOFILE", audioFile().string()}};
    all.insert(all.end(), env.begin(), env.end());
    pid_ = spawnProcess({executable().string()}, all, workDir, (dir_.path() / "output.log").string());
    return pid_ > 0;
}

bool ProgramRun::waitForExit(int timeoutMs, int* status)
{
    if (pid_ <= 0) return false;
    if (!::waitForExit(pid_, timeoutMs, status)) return false;
    pid_ = -1;
    return true;
}
