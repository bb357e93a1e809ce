#pragma once
// What the user did during one frame, taken once per frame by the window and
// read by every widget. Tests build these by hand to script frames.

constexpr int kMaxTypedPerFrame = 32;

struct InputSnapshot {
    float mouseX;  // window pixels
    float mouseY;
    int leftPressed;    // left button went down this frame
    int leftDown;       // left button is held
    int leftDoubleClicked;  // the press of this frame is the second (or later) of a quick series
    float wheelMove;    // wheel steps this frame, positive away from the user
    int enterPressed;   // keys that went down this frame (repeats not counted)
    int backspacePressed;
    int upPressed;
    int downPressed;
    int escapePressed;
    int leftControlDown;  // left Control is held
    int shiftDown;        // either Shift is held
    int undoPressed;      // Ctrl+Z went down this frame
    int redoPressed;      // Ctrl+Shift+Z or Ctrl+Y went down this frame
    int typed[kMaxTypedPerFrame];  // characters typed this frame, in order (code points)
    int typedCount;
    double time;       // seconds since the window opened
    int screenWidth;   // window size in pixels
    int screenHeight;
};
