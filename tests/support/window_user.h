#pragma once
// A user at the program's window, through xdotool on its display: clicks,
// drags, the wheel, keys and typing at canvas points. At the start size
// (zoom 1) canvas point (cx, cy) is window pixel (cx + 8, cy + 8).
#include <string>
#include <vector>

class WindowUser {
public:
    WindowUser(std::string display, unsigned long window);

    void click(int cx, int cy);
    // Rests the pointer there (for the value readout, say).
    void hover(int cx, int cy);
    // Presses there, moves dy canvas units up (down when negative), lets go.
    void drag(int cx, int cy, int dy);
    // Presses there and holds the button down, until letGo.
    void pressAt(int cx, int cy);
    void letGo();
    // Holds a key down (X name, "z"), until keyUp lets it go.
    void keyDown(const std::string& name);
    void keyUp(const std::string& name);
    // Turns the wheel there by notches, away from the user when positive.
    void wheel(int cx, int cy, int notches);
    // Keys by their X names ("Escape", "Return", "BackSpace"), one after the
    // other with a pause between, so that each reaches a frame of its own.
    void keys(const std::vector<std::string>& names);
    void key(const std::string& name) { keys({name}); }
    void type(const std::string& text);

private:
    void xdotool(std::vector<std::string> args);
    std::string at(int canvas) const { return std::to_string(canvas + 8); }

    std::string display_;
    std::string window_;
};
