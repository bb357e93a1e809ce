/*
 * Draws rectangles, lines and textures into a block of packed 32-bit pixels. Shapes go through the
 * camera to window coordinates, are clipped to the picture, and reach the pixels one at a time
 * through blend, which alone knows how to pack a colour by the layout. Coverage is decided at
 * pixel centres, without antialiasing. Textures live in slots that lookup checks on each use, so
 * an id of 0 or of a freed slot draws nothing. The picture has no pixels until resize gives it a
 * size.
 */
#include "soft_canvas/soft_painter.h"

#include <algorithm>
#include <cmath>

#include "canvas/strokes.h"
#include "soft_canvas/png_decode.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// A pixel edge from a window coordinate: pixels whose centre lies past it.
int edge(float coordinate) { return static_cast<int>(std::lround(coordinate)); }

// Weighted mean of two channels; the 127 rounds to the nearest value instead of down. With src 1,
// dst 0 and alpha 128 it gives (128 + 127) / 255 = 1, where plain division would give 0.
std::uint8_t mix(int src, int dst, int alpha) { return static_cast<std::uint8_t>((src * alpha + dst * (255 - alpha) + 127) / 255); }

}  // namespace

void SoftPainter::resize(int width, int height)
{
    // One bad dimension zeroes both, so the clipped loops of the drawing calls run over nothing
    // and never index the empty vector.
    width_ = width > 0 && height > 0 ? width : 0;
    height_ = width > 0 && height > 0 ? height : 0;
    pixels_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0);
}

Color SoftPainter::pixelAt(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return Color{0, 0, 0, 0};
    const std::uint32_t p = pixels_[static_cast<std::size_t>(y) * width_ + x];
    return Color{static_cast<std::uint8_t>(p >> layout_.redShift), static_cast<std::uint8_t>(p >> layout_.greenShift),
                 static_cast<std::uint8_t>(p >> layout_.blueShift), 255};
}

// Draws a colour over a pixel. The result is packed afresh from three channels, so no alpha is
// kept and bits outside them become 0. Opaque colours skip reading the old pixel.
void SoftPainter::blend(std::uint32_t& pixel, Color c) const
{
    if (c.a == 0) return;
    std::uint8_t r = c.r, g = c.g, b = c.b;
    if (c.a != 255) {
        r = mix(c.r, (pixel >> layout_.redShift) & 0xFF, c.a);
        g = mix(c.g, (pixel >> layout_.greenShift) & 0xFF, c.a);
        b = mix(c.b, (pixel >> layout_.blueShift) & 0xFF, c.a);
    }
    pixel = static_cast<std::uint32_t>(r) << layout_.redShift | static_cast<std::uint32_t>(g) << layout_.greenShift |
            static_cast<std::uint32_t>(b) << layout_.blueShift;
}

void SoftPainter::clear(Color c)
{
    std::uint32_t value = 0;
    // Alpha is forced to 255 so that blend just packs the colour: a clear replaces the picture,
    // even with a translucent colour.
    blend(value, Color{c.r, c.g, c.b, 255});
    std::fill(pixels_.begin(), pixels_.end(), value);
}

void SoftPainter::fillPixels(float x0, float y0, float x1, float y1, Color color)
{
    // The pixels whose centres it covers, so that neighbours that share an
    // edge share no pixel; and at least one pixel wide and high, as the
    // window renderer draws a rectangle thinner than a pixel.
    int left = edge(x0), top = edge(y0), right = edge(x1), bottom = edge(y1);
    // One that covers no pixel centre takes the pixel its middle lies in.
    if (right <= left) {
        // For example 2.6 to 2.9 rounds to 3 and 3, which is empty; the middle, 2.75, picks pixel
        // 2. This comes before the clipping, so a thin rectangle outside the picture is not pulled
        // into it.
        left = static_cast<int>(std::floor((x0 + x1) * 0.5f));
        right = left + 1;
    }
    if (bottom <= top) {
        top = static_cast<int>(std::floor((y0 + y1) * 0.5f));
        bottom = top + 1;
    }
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, width_);
    bottom = std::min(bottom, height_);
    for (int y = top; y < bottom; ++y) {
        std::uint32_t* row = &pixels_[static_cast<std::size_t>(y) * width_];
        for (int x = left; x < right; ++x) blend(row[x], color);
    }
}

void SoftPainter::fillRect(Rect r, Color c)
{
    if (r.width <= 0 || r.height <= 0) return;
    const Vec2 a = cameraWorldToScreen({r.x, r.y}, camera_);
    // The size is scaled by the zoom only, so rectangles stay upright whatever the camera's
    // rotation.
    fillPixels(a.x, a.y, a.x + r.width * camera_.zoom, a.y + r.height * camera_.zoom, c);
}

void SoftPainter::outlineRect(Rect r, Color c) { outlineAsFills(*this, r, c); }

void SoftPainter::line(Vec2 from, Vec2 to, Color c)
{
    // The pixels whose centres lie in the line's band.
    LineBand band;
    if (!lineBand(from, to, camera_, &band)) return;
    const Vec2 a = band.a, b = band.b;
    const float len = band.len, half = band.half;
    const float ux = (b.x - a.x) / len, uy = (b.y - a.y) / len;
    // Bounding box of the band, widened by half its thickness on every side and clipped; the loop
    // then tests each pixel in it.
    const int left = std::max(static_cast<int>(std::floor(std::fmin(a.x, b.x) - half)), 0);
    const int right = std::min(static_cast<int>(std::ceil(std::fmax(a.x, b.x) + half)), width_);
    const int top = std::max(static_cast<int>(std::floor(std::fmin(a.y, b.y) - half)), 0);
    const int bottom = std::min(static_cast<int>(std::ceil(std::fmax(a.y, b.y) + half)), height_);
    for (int y = top; y < bottom; ++y) {
        std::uint32_t* row = &pixels_[static_cast<std::size_t>(y) * width_];
        for (int x = left; x < right; ++x) {
            const float px = static_cast<float>(x) + 0.5f - a.x;
            const float py = static_cast<float>(y) + 0.5f - a.y;
            // The centre's position measured along the line and across it. Both ranges are
            // half-open, so a band from (2, 3) to (6, 3) with half 0.5 fills row 2 (across -0.5)
            // but not row 3 (across 0.5), at x 2 to 5.
            const float along = px * ux + py * uy;
            const float across = -px * uy + py * ux;
            if (along >= 0.0f && along < len && across >= -half && across < half) blend(row[x], c);
        }
    }
}

void SoftPainter::texture(Texture tex, Rect src, Rect dst, Vec2 origin, float rotation, Color tint)
{
    const Image* image = lookup(tex);
    if (!image || dst.width <= 0 || dst.height <= 0) return;
    const int sx = static_cast<int>(src.x), sy = static_cast<int>(src.y);
    const int sw = static_cast<int>(src.width), sh = static_cast<int>(src.height);
    // The source must lie wholly inside the image, since the texel reads below clamp only against
    // the source's far edge.
    if (sw <= 0 || sh <= 0 || sx < 0 || sy < 0 || sx + sw > image->width || sy + sh > image->height) return;

    const float z = camera_.zoom;
    const Vec2 topLeft = cameraWorldToScreen({dst.x - origin.x, dst.y - origin.y}, camera_);
    const float dw = dst.width * z, dh = dst.height * z;
    const Vec2 pivot{topLeft.x + origin.x * z, topLeft.y + origin.y * z};
    // Turned clockwise on the screen (y grows downwards) around the pivot.
    const float radians = rotation * kPi / 180.0f;
    const float cs = std::cos(radians), sn = std::sin(radians);
    // The box around the four turned corners limits which pixels are tried.
    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
    for (const Vec2 corner : {Vec2{0, 0}, Vec2{dw, 0}, Vec2{0, dh}, Vec2{dw, dh}}) {
        const float lx = corner.x - origin.x * z, ly = corner.y - origin.y * z;
        const float x = pivot.x + lx * cs - ly * sn, y = pivot.y + lx * sn + ly * cs;
        minX = std::fmin(minX, x);
        maxX = std::fmax(maxX, x);
        minY = std::fmin(minY, y);
        maxY = std::fmax(maxY, y);
    }
    const int left = std::max(static_cast<int>(std::floor(minX)), 0);
    const int right = std::min(static_cast<int>(std::ceil(maxX)), width_);
    const int top = std::max(static_cast<int>(std::floor(minY)), 0);
    const int bottom = std::min(static_cast<int>(std::ceil(maxY)), height_);
    const float stepX = static_cast<float>(sw) / dw, stepY = static_cast<float>(sh) / dh;
    for (int y = top; y < bottom; ++y) {
        std::uint32_t* row = &pixels_[static_cast<std::size_t>(y) * width_];
        for (int x = left; x < right; ++x) {
            // The pixel's centre back in the unturned destination.
            const float px = static_cast<float>(x) + 0.5f - pivot.x;
            const float py = static_cast<float>(y) + 0.5f - pivot.y;
            // The inverse turn: walking the destination and looking up its texel leaves no holes,
            // which turning texels forward could.
            const float u = px * cs + py * sn + origin.x * z;
            const float v = -px * sn + py * cs + origin.y * z;
            if (u < 0.0f || v < 0.0f || u >= dw || v >= dh) continue;
            // The minimum guards against float rounding reaching sw. A 16-texel source drawn 32
            // wide, unturned, has a step of 0.5, so the centre 5.5 reads texel 2.
            const int tx = sx + std::min(static_cast<int>(u * stepX), sw - 1);
            const int ty = sy + std::min(static_cast<int>(v * stepY), sh - 1);
            const std::uint8_t* t = &image->rgba[(static_cast<std::size_t>(ty) * image->width + tx) * 4];
            blend(row[x], Color{static_cast<std::uint8_t>(t[0] * tint.r / 255), static_cast<std::uint8_t>(t[1] * tint.g / 255),
                                static_cast<std::uint8_t>(t[2] * tint.b / 255),
                                static_cast<std::uint8_t>(t[3] * tint.a / 255)});
        }
    }
}

Texture SoftPainter::loadTexture(const unsigned char* png, unsigned int length)
{
    Image image;
    if (!softDecodePng(png, length, &image.width, &image.height, &image.rgba) || image.rgba.empty()) {
        return Texture{0, 0, 0};
    }
    // Takes the first freed slot before growing the list, so the id of an unloaded texture is
    // given out again.
    std::size_t slot = 0;
    while (slot < images_.size() && !images_[slot].rgba.empty()) ++slot;
    if (slot == images_.size()) images_.emplace_back();
    const Texture tex{static_cast<int>(slot) + 1, image.width, image.height};
    images_[slot] = std::move(image);
    return tex;
}

void SoftPainter::unloadTexture(Texture tex)
{
    // The slot is emptied, not erased, because erasing would shift the ids of the textures after
    // it.
    if (lookup(tex)) images_[static_cast<std::size_t>(tex.id) - 1] = Image{};
}

// Turns an id into its image, or null for an id out of range or a free slot. The pointer refers
// into images_, so it must not be kept across loadTexture, which may move the list.
const SoftPainter::Image* SoftPainter::lookup(Texture tex) const
{
    if (tex.id < 1 || static_cast<std::size_t>(tex.id) > images_.size()) return nullptr;
    const Image& image = images_[static_cast<std::size_t>(tex.id) - 1];
    return image.rgba.empty() ? nullptr : &image;
}
