#pragma once
// Starting and stopping child processes for end-to-end tests.
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

using EnvOverrides = std::vector<std::pair<std::string, std::string>>;

// Starts argv[0] (searched on PATH) with the current environment plus
// overrides and without the variables named in unset, in workDir when given,
// with stdout and stderr sent to logFile (or /dev/null). Returns the child's
// pid, or -1.
pid_t spawnProcess(const std::vector<std::string>& argv, const EnvOverrides& env = {},
                   const std::string& workDir = "", const std::string& logFile = "",
                   const std::vector<std::string>& unset = {});

// The same with the child's standard input a pipe, for programs that read
// commands there or end at its end (a console host): *input receives the
// pipe's write end, which the caller closes to end the input.
pid_t spawnProcessWithInput(const std::vector<std::string>& argv, int* input, const EnvOverrides& env = {},
                            const std::string& logFile = "");

// Waits up to timeoutMs for the child to end. Returns true and sets *status
// (exit code, or 128 + signal) when it ended.
bool waitForExit(pid_t pid, int timeoutMs, int* status);

// Sends SIGTERM, then SIGKILL if it is still there after graceMs; reaps it.
void stopProcess(pid_t pid, int graceMs = 2000);

// Runs a command to completion and returns what it printed on stdout.
std::string runAndCapture(const std::vector<std::string>& argv, const EnvOverrides& env = {}, int* status = nullptr);

// Runs a command (searched on PATH) to completion, with overrides and without
// the variables named in unset, in workDir when given, and returns its status
// (exit code, or 128 + signal); what it printed on stdout and stderr, in
// order, goes to *output. A command still running after timeoutMs is stopped
// and gives -1.
int runWithOutput(const std::vector<std::string>& argv, std::string* output, const EnvOverrides& env = {},
                  const std::string& workDir = "", const std::vector<std::string>& unset = {},
                  int timeoutMs = 120000);
