#pragma once
// A private Xvfb server for one test, on a display number it picks itself.
#include <sys/types.h>

#include <string>

class VirtualScreen {
public:
    VirtualScreen() = default;
    ~VirtualScreen();
    VirtualScreen(const VirtualScreen&) = delete;
    VirtualScreen& operator=(const VirtualScreen&) = delete;

    // Starts the server; false when Xvfb could not start.
    bool start(int width = 1280, int height = 1024);
    // ":N", for DISPLAY.
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};
