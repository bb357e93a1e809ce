#pragma once
// A painter that remembers what a frame draws and passes it on to the real
// painter only when it differs from the frame shown last.
//
// The user interface is immediate-mode: every frame draws the whole window
// again, 120 times a second, although most frames are exactly the same as
// the one before. Drawing is costly (under software GL an unchanged frame
// costs a large share of a core); comparing a few hundred recorded calls is
// not. What the user sees is exactly what drawing every frame would show:
// an unchanged frame leaves the window showing the same picture.
#include <vector>

#include "canvas/painter.h"

class FrameRecorder final : public Painter {
public:
    explicit FrameRecorder(Painter& target);

    void clear(Color color) override;
    void setCamera(const Camera2D& camera) override;
    void fillRect(Rect rect, Color color) override;
    void outlineRect(Rect rect, Color color) override;
    void line(Vec2 from, Vec2 to, Color color) override;
    void texture(Texture tex, Rect source, Rect dest, Vec2 origin, float rotationDegrees, Color tint) override;

    // Textures are made and released at once, in the real painter. Releasing
    // one forces the next frame to be drawn.
    Texture loadTexture(const unsigned char* png, unsigned int length) override;
    void unloadTexture(Texture tex) override;

    // Ends the frame: replays it into the real painter when it differs from
    // the last frame replayed, or when a redraw was asked for. Returns 1 when
    // it replayed (the caller then presents), 0 when the window already shows
    // this very frame.
    int finishFrame();
    // The next finishFrame replays whatever it holds (the window was exposed
    // or resized, so what it showed is gone).
    void forceRedraw() { force_ = true; }
    // Whether the next finishFrame replays whatever it holds.
    bool redrawPending() const { return force_; }
    // Drops the frame being recorded without drawing it.
    void discardFrame() { frame_.clear(); }

private:
    enum class Kind : int { Clear, Camera, Fill, Outline, Line, Texture };

    // One drawing call with all its arguments; compared bit for bit.
    struct Command {
        Kind kind;
        Texture tex;
        float a[12];  // the call's numbers, in argument order
        Color color;
    };

    void push(const Command& command) { frame_.push_back(command); }
    static bool same(const std::vector<Command>& x, const std::vector<Command>& y);
    void replay(const Command& command);

    Painter& target_;
    std::vector<Command> frame_;  // what this frame draws
    std::vector<Command> shown_;  // what the window shows
    bool force_ = true;
};
