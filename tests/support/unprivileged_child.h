#pragma once
// Runs code in a child process that file permissions hold back as they hold
// back a user. The superuser reads and writes whatever the permission bits
// say, so a child started by the superuser first gives up its rights for the
// "nobody" account; the working folder and the folders the code writes must
// then let that account in (mode 0777).
#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

// Returns what body returned (0 to 127), or -1 when the child could not give
// up its rights or did not exit normally.
inline int inChildWithoutPrivileges(const std::function<int()>& body)
{
    constexpr uid_t kNobody = 65534;
    constexpr int kCouldNotDrop = 255;
    const pid_t pid = fork();
    if (pid == 0) {
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
            _exit(kCouldNotDrop);
        }
        _exit(body() & 0x7f);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status) == kCouldNotDrop ? -1 : WEXITSTATUS(status);
}
