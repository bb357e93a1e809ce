#pragma once
// The one drawing interface. The user interface draws in canvas units
// through a Painter; the program backs it with the window's renderer (the
// platform layer), tests back it with a recorder.
#include "canvas/geometry.h"

// A texture owned by a painter. id 0 means none.
struct Texture {
    int id;
    int width;
    int height;
};

class Painter {
public:
    virtual ~Painter() = default;

    // Fills the whole window (ignores the camera).
    virtual void clear(Color color) = 0;
    // Canvas-to-window mapping used by the drawing calls that follow.
    virtual void setCamera(const Camera2D& camera) = 0;

    virtual void fillRect(Rect rect, Color color) = 0;
    // One canvas unit wide outline just inside the rectangle.
    virtual void outlineRect(Rect rect, Color color) = 0;
    // A line one canvas unit thick.
    virtual void line(Vec2 from, Vec2 to, Color color) = 0;
    // Draws the source part of a texture into dest. The point origin (in
    // dest's own units, from its top-left corner) sits at (dest.x, dest.y),
    // and the picture turns rotationDegrees clockwise around it.
    virtual void texture(Texture tex, Rect source, Rect dest, Vec2 origin, float rotationDegrees, Color tint) = 0;

    // Makes a texture from PNG bytes in memory, sampled nearest-neighbour so
    // pixel art stays hard-edged. Returns id 0 when the bytes do not decode.
    virtual Texture loadTexture(const unsigned char* png, unsigned int length) = 0;
    virtual void unloadTexture(Texture tex) = 0;
};
