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

// One drawing call with all its arguments, as a recording painter keeps it:
// zero-filled before it is set and without padding, so that comparing the
// bytes of two calls compares every argument bit for bit.
struct PaintCall {
    enum class Kind : int { Clear, SetCamera, FillRect, OutlineRect, Line, Texture, LoadTexture, UnloadTexture };
    Kind kind;
    Color color;      // clear, fillRect, outlineRect, line; the tint of texture
    Camera2D camera;  // setCamera
    Rect rect;        // fillRect, outlineRect; the destination of texture
    Vec2 from;        // line
    Vec2 to;
    Texture tex;      // texture, loadTexture (the texture made), unloadTexture
    Rect source;      // texture
    Vec2 origin;
    float rotation;
};

// A painter that turns each drawing call into a PaintCall and hands it to
// record(); textures are its subclass's.
class CallRecorder : public Painter {
public:
    void clear(Color color) override;
    void setCamera(const Camera2D& camera) override;
    void fillRect(Rect rect, Color color) override;
    void outlineRect(Rect rect, Color color) override;
    void line(Vec2 from, Vec2 to, Color color) override;
    void texture(Texture tex, Rect source, Rect dest, Vec2 origin, float rotationDegrees, Color tint) override;

protected:
    virtual void record(const PaintCall& call) = 0;
};

class FrameRecorder final : public CallRecorder {
public:
    explicit FrameRecorder(Painter& target);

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
    void record(const PaintCall& call) override { frame_.push_back(call); }
    static bool same(const std::vector<PaintCall>& x, const std::vector<PaintCall>& y);
    void replay(const PaintCall& call);

    Painter& target_;
    std::vector<PaintCall> frame_;  // what this frame draws
    std::vector<PaintCall> shown_;  // what the window shows
    bool force_ = true;
};
