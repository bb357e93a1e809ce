#pragma once
// What the user did during one frame, taken once per frame by the window and
// read by every widget. Tests build these by hand to script frames.

constexpr int kMaxTypedPerFrame = 32;
constexpr int kMaxKeyChangesPerFrame = 32;

// Keys by where they stand on the keyboard, whatever its layout prints on
// them: the USB HID keyboard usage ids (SDL's scancodes are these). Letters A
// to Z are 4 to 29, the digits 1 to 9 and 0 are 30 to 39.
constexpr int kKeyCodeA = 4;
constexpr int kKeyCode1 = 30;
constexpr int kKeyCode0 = 39;
constexpr int kKeyCodeMinus = 45;
constexpr int kKeyCodeEquals = 46;
constexpr int kKeyCodeLeftBracket = 47;
constexpr int kKeyCodeRightBracket = 48;

// A key that went down or up.
struct KeyChange {
    int code;  // key code, as above
    int down;  // 1: went down (a repeat is never one), 0: went up
};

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
    KeyChange keyChanges[kMaxKeyChangesPerFrame];  // every key down and up this frame, in order
    int keyChangeCount;
    int focusLost;     // the window lost the keyboard focus this frame
    double time;       // seconds since the window opened
    int screenWidth;   // window size in pixels
    int screenHeight;
};
