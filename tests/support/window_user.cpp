/*
 * Each gesture becomes one xdotool process on the display given at construction, with its steps
 * chained in a single argument list so that they run in order. Pointer gestures name the window
 * and a position in it; key gestures give the window the focus first. No result comes back, so a
 * test looks at the window for the effect.
 */
#include "window_user.h"

#include <cstdlib>
#include <utility>

#include "process.h"

WindowUser::WindowUser(std::string display, unsigned long window)
    : display_(std::move(display)), window_(std::to_string(window))
{
}

void WindowUser::xdotool(std::vector<std::string> args)
{
    args.insert(args.begin(), "xdotool");
    runAndCapture(args, {{"DISPLAY", display_}});
}

void WindowUser::click(int cx, int cy) { xdotool({"mousemove", "--window", window_, at(cx), at(cy), "click", "1"}); }

void WindowUser::hover(int cx, int cy) { xdotool({"mousemove", "--window", window_, at(cx), at(cy)}); }

void WindowUser::drag(int cx, int cy, int dy)
{
    // Window y grows downwards, so moving up subtracts: drag(10, 100, 30) presses at pixel (18,
    // 108) and releases at (18, 78). The pauses keep press, move and release apart in time.
    xdotool({"mousemove", "--window", window_, at(cx), at(cy), "mousedown", "1", "sleep", "0.2", "mousemove",
             "--window", window_, at(cx), at(cy - dy), "sleep", "0.2", "mouseup", "1"});
}

void WindowUser::pressAt(int cx, int cy)
{
    // The X server keeps the button down after this xdotool ends, so letGo can release it from
    // another run.
    xdotool({"mousemove", "--window", window_, at(cx), at(cy), "mousedown", "1"});
}

void WindowUser::letGo() { xdotool({"mouseup", "1"}); }

void WindowUser::keyDown(const std::string& name) { xdotool({"windowfocus", "--sync", window_, "keydown", name}); }

void WindowUser::keyUp(const std::string& name) { xdotool({"windowfocus", "--sync", window_, "keyup", name}); }

void WindowUser::wheel(int cx, int cy, int notches)
{
    // Buttons 4 and 5 are the wheel turned away from and towards the user.
    const std::string button = notches > 0 ? "4" : "5";
    // The sign has gone into the button, so the count is absolute: -3 gives three clicks of button
    // 5.
    xdotool({"mousemove", "--window", window_, at(cx), at(cy), "click", "--repeat", std::to_string(std::abs(notches)),
             "--delay", "100", button});
}

void WindowUser::keys(const std::vector<std::string>& names)
{
    std::vector<std::string> args = {"windowfocus", "--sync", window_, "key", "--delay", "60"};
    args.insert(args.end(), names.begin(), names.end());
    xdotool(args);
}

void WindowUser::type(const std::string& text)
{
    xdotool({"windowfocus", "--sync", window_, "type", "--delay", "40", text});
}
