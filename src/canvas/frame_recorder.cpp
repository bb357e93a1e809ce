#include "canvas/frame_recorder.h"

#include <cstring>

FrameRecorder::FrameRecorder(Painter& target) : target_(target)
{
    frame_.reserve(4096);
    shown_.reserve(4096);
}

void FrameRecorder::clear(Color color)
{
    Command c{};
    c.kind = Kind::Clear;
    c.color = color;
    push(c);
}

void FrameRecorder::setCamera(const Camera2D& camera)
{
    Command c{};
    c.kind = Kind::Camera;
    const float v[6] = {camera.offset.x, camera.offset.y, camera.target.x, camera.target.y, camera.rotation,
                        camera.zoom};
    std::memcpy(c.a, v, sizeof v);
    push(c);
}

void FrameRecorder::fillRect(Rect rect, Color color)
{
    Command c{};
    c.kind = Kind::Fill;
    const float v[4] = {rect.x, rect.y, rect.width, rect.height};
    std::memcpy(c.a, v, sizeof v);
    c.color = color;
    push(c);
}

void FrameRecorder::outlineRect(Rect rect, Color color)
{
    Command c{};
    c.kind = Kind::Outline;
    const float v[4] = {rect.x, rect.y, rect.width, rect.height};
    std::memcpy(c.a, v, sizeof v);
    c.color = color;
    push(c);
}

void FrameRecorder::line(Vec2 from, Vec2 to, Color color)
{
    Command c{};
    c.kind = Kind::Line;
    const float v[4] = {from.x, from.y, to.x, to.y};
    std::memcpy(c.a, v, sizeof v);
    c.color = color;
    push(c);
}

void FrameRecorder::texture(Texture tex, Rect source, Rect dest, Vec2 origin, float rotationDegrees, Color tint)
{
    Command c{};
    c.kind = Kind::Texture;
    c.tex = tex;
    const float v[11] = {source.x, source.y, source.width, source.height, dest.x,  dest.y,
                         dest.width, dest.height, origin.x, origin.y, rotationDegrees};
    std::memcpy(c.a, v, sizeof v);
    c.color = tint;
    push(c);
}

Texture FrameRecorder::loadTexture(const unsigned char* png, unsigned int length)
{
    return target_.loadTexture(png, length);
}

void FrameRecorder::unloadTexture(Texture tex)
{
    target_.unloadTexture(tex);
    force_ = true;
}

bool FrameRecorder::same(const std::vector<Command>& x, const std::vector<Command>& y)
{
    // Commands are zero-filled before they are set and have no padding, so
    // comparing their bytes compares every argument bit for bit.
    static_assert(sizeof(Command) == sizeof(Kind) + sizeof(Texture) + 12 * sizeof(float) + sizeof(Color));
    return x.size() == y.size() && (x.empty() || std::memcmp(x.data(), y.data(), x.size() * sizeof(Command)) == 0);
}

void FrameRecorder::replay(const Command& c)
{
    const float* a = c.a;
    switch (c.kind) {
    case Kind::Clear: target_.clear(c.color); break;
    case Kind::Camera: target_.setCamera(Camera2D{{a[0], a[1]}, {a[2], a[3]}, a[4], a[5]}); break;
    case Kind::Fill: target_.fillRect({a[0], a[1], a[2], a[3]}, c.color); break;
    case Kind::Outline: target_.outlineRect({a[0], a[1], a[2], a[3]}, c.color); break;
    case Kind::Line: target_.line({a[0], a[1]}, {a[2], a[3]}, c.color); break;
    case Kind::Texture:
        target_.texture(c.tex, {a[0], a[1], a[2], a[3]}, {a[4], a[5], a[6], a[7]}, {a[8], a[9]}, a[10], c.color);
        break;
    }
}

int FrameRecorder::finishFrame()
{
    const bool draw = force_ || !same(frame_, shown_);
    if (draw) {
        for (const Command& c : frame_) replay(c);
        shown_.swap(frame_);
        force_ = false;
    }
    frame_.clear();
    return draw ? 1 : 0;
}
