#pragma once
// Reads the program's window as a user looks at it: texts of the bitmap font
// and colours at canvas points, through the X server, at the start size
// (zoom 1: canvas point (cx, cy) is window pixel (cx + 8, cy + 8)).
#include <cstdint>
#include <string>

#include "canvas/geometry.h"
#include "platform/image.h"

class XWindowProbe;

class WindowText {
public:
    WindowText(XWindowProbe& probe, unsigned long window);

    // The text's glyphs stand with their top-left corner at canvas (x, y):
    // every lit pixel of them shows `color` and no unlit one does.
    bool shows(const std::string& text, int x, int y, Color color);
    // Waits up to timeoutMs for shows(); the window draws a frame only when
    // it differs from the last, so this polls the pixels.
    bool waitFor(const std::string& text, int x, int y, Color color, int timeoutMs = 5000);
    // Waits up to timeoutMs for the text to be gone from there.
    bool waitForGone(const std::string& text, int x, int y, Color color, int timeoutMs = 5000);
    // The colour at canvas point (cx, cy); alpha 0 when unreadable.
    Color at(int cx, int cy);
    // Waits up to timeoutMs for the canvas point to show `color` (each channel
    // within 2, as blending may round either way).
    bool waitForColor(int cx, int cy, Color color, int timeoutMs = 5000);

private:
    XWindowProbe& probe_;
    unsigned long window_;
    DecodedImage font_;
};

bool nearColor(Color a, Color b, int tolerance = 2);
std::string colorText(Color c);
