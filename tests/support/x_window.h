#pragma once
// A look at a program's window through the X server, as a window manager or
// a user would see it.
#include <cstdint>
#include <string>
#include <vector>

#include "canvas/geometry.h"

struct _XDisplay;

// A colour as XWindowProbe::pixel reads it: 0xRRGGBB.
constexpr long rgbOf(Color c) { return (long{c.r} << 16) | (long{c.g} << 8) | long{c.b}; }

class XWindowProbe {
public:
    explicit XWindowProbe(const std::string& display);
    ~XWindowProbe();
    XWindowProbe(const XWindowProbe&) = delete;
    XWindowProbe& operator=(const XWindowProbe&) = delete;

    bool connected() const { return dpy_ != nullptr; }
    // Waits up to timeoutMs for a mapped top-level window with this title,
    // alone or followed by the sound's name (" - Warm Pad") or changed mark
    // (" *") that the program adds; returns its id or 0.
    unsigned long waitForWindow(const std::string& title, int timeoutMs);
    std::string title(unsigned long window);
    bool size(unsigned long window, int* width, int* height);
    // The window's icon property: width, height, then ARGB pixels.
    std::vector<std::uint32_t> icon(unsigned long window);
    // Colour of one pixel of the window, 0xRRGGBB, or -1 when unreadable.
    long pixel(unsigned long window, int x, int y);
    // A width x height block of the window's pixels from (x, y), row by row,
    // each 0xRRGGBB; empty when unreadable.
    std::vector<std::uint32_t> capture(unsigned long window, int x, int y, int width, int height);
    // What the window manager sends when the user clicks the close button.
    void requestClose(unsigned long window);
    // Moves the window to the screen's top-left corner and gives it a new size.
    void resize(unsigned long window, int width, int height);

private:
    _XDisplay* dpy_ = nullptr;
};
