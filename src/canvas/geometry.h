#pragma once
// Plain drawing types shared by the platform layer, which draws, and the
// user interface, which asks it to.
#include <cstdint>

struct Vec2 {
    float x;
    float y;
};

struct Rect {
    float x;
    float y;
    float width;
    float height;

    // Member by member, as floats compare (0 equals -0; a NaN equals nothing).
    bool operator==(const Rect&) const = default;
};

struct Color {
    std::uint8_t r;
    std::uint8_t g;
    std::uint8_t b;
    std::uint8_t a;

    bool operator==(const Color&) const = default;
};

// Maps canvas units to window pixels: a canvas point p is drawn at
// (p - target) * zoom + offset. Rotation is kept for completeness and is
// always 0 in this program.
struct Camera2D {
    Vec2 offset;
    Vec2 target;
    float rotation;
    float zoom;
};

inline Vec2 cameraScreenToWorld(Vec2 screen, const Camera2D& cam)
{
    return Vec2{(screen.x - cam.offset.x) / cam.zoom + cam.target.x,
                (screen.y - cam.offset.y) / cam.zoom + cam.target.y};
}

inline Vec2 cameraWorldToScreen(Vec2 world, const Camera2D& cam)
{
    return Vec2{(world.x - cam.target.x) * cam.zoom + cam.offset.x,
                (world.y - cam.target.y) * cam.zoom + cam.offset.y};
}
