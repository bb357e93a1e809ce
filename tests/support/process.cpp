/*
 * Forks and executes child programs for tests and reaps them under a time limit. The two spawn
 * functions share one child-side path, startChild, which sets up the process group, environment,
 * folder and standard streams before execArgv replaces the process image. The pid they return
 * stays the caller's to reap, through waitForExit or stopProcess. runWithOutput chains these steps
 * around a temporary log file, while runAndCapture reads a pipe and waits without a limit.
 */
#include "process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace {

void applyEnv(const EnvOverrides& env)
{
    // The final 1 replaces an inherited value; of two pairs with the same name the later one wins.
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
}

[[noreturn]] void execArgv(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when execvp failed. _exit skips the exit handlers and stdio buffers that fork
    // copied from the test process.
    _exit(127);
}

// The child's side of a spawn: its own process group, its environment and
// folder, stdin from `in` (or /dev/null), stdout and stderr to logFile.
[[noreturn]] void startChild(const std::vector<std::string>& argv, const EnvOverrides& env, const std::string& workDir,
                             const std::string& logFile, const std::vector<std::string>& unset, int in)
{
    // In a group of its own the child does not get a Ctrl-C typed at the test's terminal.
    setpgid(0, 0);
    // Unsetting comes first, so a variable that is both unset and overridden ends up set.
    for (const std::string& name : unset) unsetenv(name.c_str());
    applyEnv(env);
    if (!workDir.empty() && chdir(workDir.c_str()) != 0) _exit(126);
    if (in < 0) in = open("/dev/null", O_RDONLY);
    const int out = open(logFile.empty() ? "/dev/null" : logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    execArgv(argv);
}

}  // namespace

pid_t spawnProcess(const std::vector<std::string>& argv, const EnvOverrides& env, const std::string& workDir,
                   const std::string& logFile, const std::vector<std::string>& unset)
{
    const pid_t pid = fork();
    if (pid != 0) return pid;
    startChild(argv, env, workDir, logFile, unset, -1);
}

pid_t spawnProcessWithInput(const std::vector<std::string>& argv, int* input, const EnvOverrides& env,
                            const std::string& logFile)
{
    int fds[2];
    // Close-on-exec keeps the program from inheriting the write end; holding it, it would never
    // see its own input end.
    if (!input || pipe2(fds, O_CLOEXEC) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) startChild(argv, env, "", logFile, {}, fds[0]);  // dup2 clears close-on-exec
    close(fds[0]);
    if (pid < 0) {
        close(fds[1]);
        return -1;
    }
    *input = fds[1];
    return pid;
}

bool waitForExit(pid_t pid, int timeoutMs, int* status)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int st = 0;
        const pid_t r = waitpid(pid, &st, WNOHANG);
        if (r == pid) {
            // Exit code 3 gives 3; death by SIGKILL (9) gives 137.
            if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            return true;
        }
        // Nothing to wait for, for example a pid already reaped: false does not always mean a
        // time-out.
        if (r < 0) return false;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void stopProcess(pid_t pid, int graceMs)
{
    // kill would take 0 as the caller's own process group and -1 as every process it may signal.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    if (waitForExit(pid, graceMs, nullptr)) return;
    kill(pid, SIGKILL);
    waitForExit(pid, 5000, nullptr);
}

std::string runAndCapture(const std::vector<std::string>& argv, const EnvOverrides& env, int* status)
{
    int fds[2];
    if (pipe(fds) != 0) return "";
    const pid_t pid = fork();
    if (pid == 0) {
        applyEnv(env);
        dup2(fds[1], 1);
        const int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 2);
        close(fds[0]);
        execArgv(argv);
    }
    // While the parent holds a write end, the read loop below would never reach end of file.
    close(fds[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int st = 0;
    // Waiting comes after reading, since a child that fills the pipe blocks until someone drains
    // it.
    waitpid(pid, &st, 0);
    if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return out;
}

int runWithOutput(const std::vector<std::string>& argv, std::string* output, const EnvOverrides& env,
                  const std::string& workDir, const std::vector<std::string>& unset, int timeoutMs)
{
    // The output goes through a file, so that a command that prints a lot
    // never waits for a reader.
    std::string log = (std::filesystem::temp_directory_path() / "quavermill-run-XXXXXX").string();
    const int fd = mkstemp(log.data());
    if (fd < 0) return -1;
    // mkstemp is used to reserve a unique name; the child reopens the file by that name.
    close(fd);
    int status = -1;
    const pid_t pid = spawnProcess(argv, env, workDir, log, unset);
    if (pid > 0 && !waitForExit(pid, timeoutMs, &status)) {
        stopProcess(pid);
        status = -1;
    }
    if (output) {
        std::ifstream in(log, std::ios::binary);
        output->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    unlink(log.c_str());
    return pid > 0 ? status : -1;
}
