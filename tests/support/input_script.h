#pragma once
// Scripts the input of successive frames for UI tests: where the mouse is
// (in canvas units, through the frame loop's camera), the left button, left
// Control, Shift, the wheel, keys, typed text and the time.
//
//   InputScript in(&camera);
//   ui.input = &in.snapshot();
//   in.mouseAt(116, 116).press();  uiKnob(...);   // frame 1: click
//   in.nextFrame().mouseAt(116, 66); uiKnob(...); // frame 2: still held, moved
//   in.nextFrame().release();       uiKnob(...);  // frame 3: let go
#include <string>

#include "canvas/geometry.h"
#include "canvas/input.h"

class InputScript {
public:
    // camera: the camera canvas points go through (null: pixels are canvas
    // units); the window is screenWidth x screenHeight pixels.
    explicit InputScript(const Camera2D* camera = nullptr, int screenWidth = 1036, int screenHeight = 726);

    // Starts the next frame: what happens once (a press, wheel, keys, typed
    // text) is forgotten, what is held (mouse position, button, Control)
    // stays, and the time moves on by one frame at 120 frames per second.
    InputScript& nextFrame();

    InputScript& mouseAt(float canvasX, float canvasY);
    InputScript& mouseAtPixel(float x, float y);
    // The left button goes down in this frame (and is held).
    InputScript& press();
    // As press, as the second press of a quick series (a double-click).
    InputScript& doublePress();
    // The left button is held, without a new press.
    InputScript& hold();
    // The left button is up.
    InputScript& release();
    InputScript& control(bool held = true);
    InputScript& shift(bool held = true);
    InputScript& wheel(float steps);
    InputScript& enter();
    InputScript& backspace();
    InputScript& arrowUp();
    InputScript& arrowDown();
    InputScript& escape();
    // Ctrl+Z, and Ctrl+Shift+Z or Ctrl+Y, going down in this frame.
    InputScript& undo();
    InputScript& redo();
    // Characters typed in this frame (UTF-8, decoded into code points).
    InputScript& type(const std::string& text);
    // A key (kKeyCode... of canvas/input.h) goes down, or up, in this frame.
    InputScript& keyDown(int code);
    InputScript& keyUp(int code);
    // The window loses the keyboard focus in this frame.
    InputScript& loseFocus();
    InputScript& time(double seconds);
    InputScript& screen(int width, int height);

    const InputSnapshot& snapshot() const { return in_; }

private:
    const Camera2D* camera_;
    InputSnapshot in_{};
};
