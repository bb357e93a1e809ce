#pragma once
// The program's one window: creation with title and icon, the per-frame
// input snapshot, the painter that draws into it, and frame pacing.
#include "platform/input.h"
#include "platform/painter.h"

// Opens a resizable window of width x height pixels. Returns 1 on success.
// Returns 0, with everything it started stopped again, when the window or its
// renderer cannot be made, or when there is no display: unless SDL_VIDEODRIVER
// names a driver, the drivers that draw into memory only are refused. Then
// platformWindowError says why and platformWindowShouldClose reports true.
int platformOpenWindow(int width, int height, const char* title);
// Why the last platformOpenWindow failed: one line for the user, without a
// line end. Empty after a success.
const char* platformWindowError();
// Sets the window icon from PNG bytes. Returns 1 on success.
int platformSetWindowIcon(const unsigned char* png, unsigned int length);
// Frames per second that platformEndFrame holds by sleeping (no vsync).
void platformSetTargetFps(int fps);

// True once the close button was pressed or Escape was hit (or no window),
// or the program was asked to stop: INT and TERM (SDL's quit), HUP and QUIT.
int platformWindowShouldClose();
// True in the frame after the window changed size.
int platformWindowResized();
// The input of the current frame.
const InputSnapshot& platformInput();
// Draws into the window; valid while the window is open.
Painter& platformPainter();

// Shows what was drawn, sleeps to hold the target rate, and takes the input
// for the next frame.
void platformEndFrame();
void platformCloseWindow();
