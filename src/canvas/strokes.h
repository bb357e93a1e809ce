#pragma once
// How a painter breaks the strokes of the drawing interface into what it
// fills, so that every backend draws them alike: an outline as four
// rectangles, a line as a band one canvas unit thick.
#include <cmath>

#include "canvas/painter.h"

// The outline one canvas unit wide just inside r, as the fills of `painter`:
// top, bottom, then the two sides between them.
inline void outlineAsFills(Painter& painter, Rect r, Color c)
{
    if (r.width <= 0 || r.height <= 0) return;
    painter.fillRect({r.x, r.y, r.width, 1}, c);
    if (r.height > 1) painter.fillRect({r.x, r.y + r.height - 1, r.width, 1}, c);
    if (r.height > 2) {
        painter.fillRect({r.x, r.y + 1, 1, r.height - 2}, c);
        if (r.width > 1) painter.fillRect({r.x + r.width - 1, r.y + 1, 1, r.height - 2}, c);
    }
}

// A line in window pixels: from a to b, len long, reaching `half` to either
// side (one canvas unit thick in all, at least one pixel).
struct LineBand {
    Vec2 a;
    Vec2 b;
    float len;
    float half;
};

// The band of a line between two canvas points; false when the line has no
// length on the screen (nothing is drawn).
inline bool lineBand(Vec2 from, Vec2 to, const Camera2D& camera, LineBand* band)
{
    band->a = cameraWorldToScreen(from, camera);
    band->b = cameraWorldToScreen(to, camera);
    const float dx = band->b.x - band->a.x;
    const float dy = band->b.y - band->a.y;
    band->len = std::sqrt(dx * dx + dy * dy);
    band->half = std::fmax(camera.zoom, 1.0f) * 0.5f;
    return band->len > 0.0f;
}
