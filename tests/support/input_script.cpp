/*
 * Builds up one input snapshot through chained calls that each set a few fields and return the
 * script. The snapshot is edited in place, so a reference taken once from snapshot() shows later
 * changes too. nextFrame() clears what happens once, while held state carries over until its own
 * setter changes it.
 */
#include "input_script.h"

InputScript::InputScript(const Camera2D* camera, int screenWidth, int screenHeight) : camera_(camera)
{
    in_.screenWidth = screenWidth;
    in_.screenHeight = screenHeight;
}

InputScript& InputScript::nextFrame()
{
    in_.leftPressed = in_.leftDoubleClicked = 0;
    in_.wheelMove = 0;
    in_.enterPressed = in_.backspacePressed = in_.upPressed = in_.downPressed = in_.escapePressed = 0;
    in_.undoPressed = in_.redoPressed = 0;
    in_.typedCount = 0;
    in_.keyChangeCount = 0;
    in_.focusLost = 0;
    in_.time += 1.0 / 120.0;
    return *this;
}

InputScript& InputScript::mouseAt(float canvasX, float canvasY)
{
    // The camera is applied as it stands at this call; if it moves later, the mouse keeps its
    // pixel, not its canvas point.
    const Vec2 p = camera_ ? cameraWorldToScreen({canvasX, canvasY}, *camera_) : Vec2{canvasX, canvasY};
    return mouseAtPixel(p.x, p.y);
}

InputScript& InputScript::mouseAtPixel(float x, float y)
{
    in_.mouseX = x;
    in_.mouseY = y;
    return *this;
}

InputScript& InputScript::press()
{
    in_.leftPressed = 1;
    in_.leftDown = 1;
    return *this;
}

InputScript& InputScript::doublePress()
{
    press();
    in_.leftDoubleClicked = 1;
    return *this;
}

InputScript& InputScript::hold()
{
    in_.leftDown = 1;
    return *this;
}

InputScript& InputScript::release()
{
    // leftPressed is left alone, so press().release() within one frame shows a press with the
    // button already up.
    in_.leftDown = 0;
    return *this;
}

InputScript& InputScript::control(bool held)
{
    in_.leftControlDown = held ? 1 : 0;
    return *this;
}

InputScript& InputScript::shift(bool held)
{
    in_.shiftDown = held ? 1 : 0;
    return *this;
}

InputScript& InputScript::wheel(float steps)
{
    // Steps add up within a frame: wheel(1).wheel(2) reads as 3.
    in_.wheelMove += steps;
    return *this;
}

InputScript& InputScript::enter()
{
    in_.enterPressed = 1;
    return *this;
}

InputScript& InputScript::backspace()
{
    in_.backspacePressed = 1;
    return *this;
}

InputScript& InputScript::arrowUp()
{
    in_.upPressed = 1;
    return *this;
}

InputScript& InputScript::arrowDown()
{
    in_.downPressed = 1;
    return *this;
}

InputScript& InputScript::escape()
{
    in_.escapePressed = 1;
    return *this;
}

InputScript& InputScript::undo()
{
    in_.undoPressed = 1;
    return *this;
}

InputScript& InputScript::redo()
{
    in_.redoPressed = 1;
    return *this;
}

InputScript& InputScript::type(const std::string& text)
{
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text.c_str());
    // Characters beyond kMaxTypedPerFrame are dropped, not kept for the next frame.
    while (*s && in_.typedCount < kMaxTypedPerFrame) {
        int cp = *s++;
        int extra = cp >= 0xF0 ? 3 : cp >= 0xE0 ? 2 : cp >= 0xC0 ? 1 : 0;
        // Strips the length bits of the lead byte: 0xC3 has one byte to follow, so the mask is
        // 0x1F and 3 remains.
        if (extra) cp &= 0x3F >> extra;
        // Each further byte adds six bits: 0xC3 0xA9 gives (3 << 6) | 0x29 = 0xE9. The test for a
        // continuation byte also keeps a cut-off sequence from running past the terminating zero.
        for (; extra > 0 && (*s & 0xC0) == 0x80; --extra) cp = (cp << 6) | (*s++ & 0x3F);
        in_.typed[in_.typedCount++] = cp;
    }
    return *this;
}

InputScript& InputScript::keyDown(int code)
{
    // Downs and ups share one list, which keeps their order within the frame; changes beyond its
    // capacity are ignored.
    if (in_.keyChangeCount < kMaxKeyChangesPerFrame) in_.keyChanges[in_.keyChangeCount++] = KeyChange{code, 1};
    return *this;
}

InputScript& InputScript::keyUp(int code)
{
    if (in_.keyChangeCount < kMaxKeyChangesPerFrame) in_.keyChanges[in_.keyChangeCount++] = KeyChange{code, 0};
    return *this;
}

InputScript& InputScript::loseFocus()
{
    in_.focusLost = 1;
    return *this;
}

InputScript& InputScript::time(double seconds)
{
    in_.time = seconds;
    return *this;
}

InputScript& InputScript::screen(int width, int height)
{
    in_.screenWidth = width;
    in_.screenHeight = height;
    return *this;
}
