/*
 * Records a frame's drawing calls as PaintCalls and replays them into the target only when they
 * differ from the frame replayed last or a redraw is forced. CallRecorder's methods each fill one
 * call and hand it to record(), which appends it to frame_; finishFrame compares that list with
 * shown_. Textures bypass the lists and reach the target at once, so a loaded one can be named by
 * calls of the same frame.
 */
#include "canvas/frame_recorder.h"

#include <cstring>

FrameRecorder::FrameRecorder(Painter& target) : target_(target)
{
    frame_.reserve(4096);
    shown_.reserve(4096);
}

void CallRecorder::clear(Color color)
{
    // Zeroing matters for the fields this call leaves unset: stray bytes there would make equal
    // frames compare as different.
    PaintCall c{};
    c.kind = PaintCall::Kind::Clear;
    c.color = color;
    record(c);
}

void CallRecorder::setCamera(const Camera2D& camera)
{
    PaintCall c{};
    c.kind = PaintCall::Kind::SetCamera;
    c.camera = camera;
    record(c);
}

void CallRecorder::fillRect(Rect rect, Color color)
{
    PaintCall c{};
    c.kind = PaintCall::Kind::FillRect;
    c.rect = rect;
    c.color = color;
    record(c);
}

void CallRecorder::outlineRect(Rect rect, Color color)
{
    PaintCall c{};
    c.kind = PaintCall::Kind::OutlineRect;
    c.rect = rect;
    c.color = color;
    record(c);
}

void CallRecorder::line(Vec2 from, Vec2 to, Color color)
{
    PaintCall c{};
    c.kind = PaintCall::Kind::Line;
    c.from = from;
    c.to = to;
    c.color = color;
    record(c);
}

void CallRecorder::texture(Texture tex, Rect source, Rect dest, Vec2 origin, float rotationDegrees, Color tint)
{
    PaintCall c{};
    c.kind = PaintCall::Kind::Texture;
    c.tex = tex;
    c.source = source;
    c.rect = dest;
    c.origin = origin;
    c.rotation = rotationDegrees;
    c.color = tint;
    record(c);
}

Texture FrameRecorder::loadTexture(const unsigned char* png, unsigned int length)
{
    return target_.loadTexture(png, length);
}

void FrameRecorder::unloadTexture(Texture tex)
{
    target_.unloadTexture(tex);
    // A recorded call holds the texture's id and size, not its pixels, so a frame could match
    // shown_ although its texture is gone.
    force_ = true;
}

bool FrameRecorder::same(const std::vector<PaintCall>& x, const std::vector<PaintCall>& y)
{
    // Calls are zero-filled before they are set and have no padding, so
    // comparing their bytes compares every argument bit for bit.
    static_assert(sizeof(PaintCall) == sizeof(PaintCall::Kind) + sizeof(Color) + sizeof(Camera2D) + 2 * sizeof(Rect) +
                                           3 * sizeof(Vec2) + sizeof(Texture) + sizeof(float));
    // memcmp is skipped for empty lists, whose data() may be null. Bits decide, so 0 and -0 differ
    // and merely cause a redraw.
    return x.size() == y.size() && (x.empty() || std::memcmp(x.data(), y.data(), x.size() * sizeof(PaintCall)) == 0);
}

void FrameRecorder::replay(const PaintCall& c)
{
    switch (c.kind) {
    case PaintCall::Kind::Clear: target_.clear(c.color); break;
    case PaintCall::Kind::SetCamera: target_.setCamera(c.camera); break;
    case PaintCall::Kind::FillRect: target_.fillRect(c.rect, c.color); break;
    case PaintCall::Kind::OutlineRect: target_.outlineRect(c.rect, c.color); break;
    case PaintCall::Kind::Line: target_.line(c.from, c.to, c.color); break;
    case PaintCall::Kind::Texture: target_.texture(c.tex, c.source, c.rect, c.origin, c.rotation, c.color); break;
    case PaintCall::Kind::LoadTexture:
    case PaintCall::Kind::UnloadTexture: break;  // made and released at once, never recorded
    }
}

int FrameRecorder::finishFrame()
{
    const bool draw = force_ || !same(frame_, shown_);
    if (draw) {
        for (const PaintCall& c : frame_) replay(c);
        // The old list's storage goes to frame_, to be emptied below and reused by the next frame.
        shown_.swap(frame_);
        force_ = false;
    }
    frame_.clear();
    return draw ? 1 : 0;
}
