#pragma once
// The plugin window's own X11 window: a child of the window the host gives,
// with a connection to the X server of its own, the input gathered into an
// InputSnapshot and a picture of pixels put on the screen. Nothing here is
// shared between instances.
#include <cstdint>

#include "canvas/input.h"
#include "soft_canvas/soft_painter.h"

struct X11ViewState;

class X11View {
public:
    X11View();
    ~X11View();
    X11View(const X11View&) = delete;
    X11View& operator=(const X11View&) = delete;

    // Opens width x height pixels inside the window `parent` (an X11 window
    // id) of the display named by DISPLAY. Returns false when there is no
    // display or the parent cannot hold a window.
    bool open(unsigned long parent, int width, int height);
    // The window's id, for the host.
    unsigned long window() const;
    // How the window's pictures are laid out in memory.
    PixelLayout layout() const;

    // Takes every event that came since the last call into the snapshot (what
    // happens once adds up until forgetOnce) and returns how many came. The
    // snapshot's size follows the window's.
    int pump(InputSnapshot* input, double now);
    // Forgets what happened once (presses, keys, typing, the wheel), after a
    // frame has used it.
    static void forgetOnce(InputSnapshot* input);
    // Whether what the window shows was lost since the last show (exposed,
    // resized).
    bool needsShow() const;
    // Puts the picture on the screen at the window's top left.
    void show(const SoftPainter& picture);

private:
    X11ViewState* s_;
};
