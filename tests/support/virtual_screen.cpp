/*
 * Runs an X server as a child process and learns its display number through a pipe; the destructor
 * stops that process.
 */
#include "virtual_screen.h"

#include <poll.h>
#include <unistd.h>

#include <string>

#include "process.h"

VirtualScreen::~VirtualScreen() { stopProcess(pid_); }

bool VirtualScreen::start(int width, int height)
{
    // Xvfb picks a free display itself and writes its number to the pipe
    // once it accepts connections.
    int fds[2];
    if (pipe(fds) != 0) return false;
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    pid_ = spawnProcess({"sh", "-c",
                         "exec Xvfb -displayfd " + std::to_string(fds[1]) + " -screen 0 " + screen +
                             " -nolisten tcp -noreset"});
    // Once the parent's write end is closed, read() reports end of file if the server exits early,
    // which ends the loop without waiting out the timeout.
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (poll(&p, 1, 15000) > 0) {
        char c;
        if (read(fds[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        stopProcess(pid_);
        pid_ = -1;
        return false;
    }
    display_ = ":" + number;
    return true;
}
