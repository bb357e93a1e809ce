#pragma once
// The program's one window: creation with title and icon, the per-frame
// input snapshot, the painter that draws into it, and frame pacing.
#include "canvas/input.h"
#include "canvas/painter.h"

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
// The smallest size the window takes, in pixels: the window manager is
// asked to keep to it, and a window made smaller all the same (by another
// program, or with no window manager) grows back to it at once. Best called
// before platformOpenWindow, which then shows the window with it; on an open
// window it takes effect at once.
void platformSetMinimumWindowSize(int width, int height);
// Sets the window's title (the UI composes it: the sound's name and its
// changed mark).
void platformSetWindowTitle(const char* title);
// Frames per second: the rate platformEndFrame holds by sleeping (no vsync),
// and the most platformWaitForFrame lets the loop draw.
void platformSetTargetFps(int fps);

// True once the close button was pressed (or no window), or the program was
// asked to stop: INT and TERM (SDL's quit), HUP and QUIT. Escape only shows in
// the input snapshot: the frame decides whether it closes a box or ends the
// program.
int platformWindowShouldClose();
// True from the window changing size until the next frame is shown.
int platformWindowResized();
// The input of the current frame: everything that happened since the last
// frame was shown (what happens once, a press, a key, typed text, the wheel,
// is gathered until then), and what is held as it stands now.
const InputSnapshot& platformInput();
// Draws into the window; valid while the window is open.
Painter& platformPainter();

// Shows what was drawn, sleeps to hold the target rate, and takes the input
// for the next frame: a frame every period, whatever happens.
void platformEndFrame();

// Frames on demand, for a loop that draws only what changes:
//
//   while (!platformWindowShouldClose()) {
//       if (platformFrameHasInput() || <the frame would draw anything new>) {
//           <draw>;
//           platformPresentFrame();
//       }
//       platformWaitForFrame(<when the clock changes what it draws>);
//   }
//
// Shows what was drawn (when it differs from what the window shows) and
// uses up the input.
void platformPresentFrame();
// Whether anything came from the window since the last frame was shown: any
// event at all (a key, the mouse, the window uncovered or resized), or a
// redraw the window needs.
int platformFrameHasInput();
// Sleeps until a frame may be due, then takes the input: until an event
// comes from the window, platformWakeFrameLoop is called, the input's time
// reaches clockUntil (seconds, as InputSnapshot::time; infinity for never)
// or, at the latest, half a second has passed; but never until less than one
// frame period after the input of the last frame shown was taken, so no more
// than the target rate is drawn. On X11 it waits for the events and the wake
// themselves; elsewhere it looks every frame period.
void platformWaitForFrame(double clockUntil);
// Wakes platformWaitForFrame at once, or makes its next call return at once.
// For the threads that change what the window shows (MIDI input, the
// renderer): any thread, at any time, also before the window opens and
// after it closed. It takes no lock and allocates nothing; the first call
// after the loop last woke writes to an eventfd (which never blocks), later
// ones only read a flag.
void platformWakeFrameLoop();

void platformCloseWindow();
