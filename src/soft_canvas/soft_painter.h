#pragma once
// A painter that draws into a block of memory: 32-bit pixels, rows top to
// bottom, for a window system that takes a picture of pixels (the plugin's
// window puts it on the screen with Xlib). It draws what the window
// renderer draws for each call (platform/window.cpp): rectangles and lines
// through the camera, alpha-blended; textures sampled nearest-neighbour
// from their source rectangle into the destination, turned around their
// origin and tinted. No global state: every painter has its own pixels and
// textures.
#include <cstdint>
#include <vector>

#include "canvas/painter.h"

// Where a colour's three channels go in a pixel (bit shifts), as the
// window system's picture format wants them.
struct PixelLayout {
    int redShift = 16;
    int greenShift = 8;
    int blueShift = 0;
};

class SoftPainter final : public Painter {
public:
    explicit SoftPainter(PixelLayout layout = {}) : layout_(layout) {}

    // Sets the picture's size in pixels; its contents are undefined until
    // the next clear. A size below 1 x 1 draws nothing.
    void resize(int width, int height);
    int width() const { return width_; }
    int height() const { return height_; }
    // width() x height() pixels, row after row.
    const std::uint32_t* pixels() const { return pixels_.data(); }
    std::uint32_t* pixels() { return pixels_.data(); }
    // The colour of one pixel, for tests (alpha 255).
    Color pixelAt(int x, int y) const;

    void clear(Color color) override;
    void setCamera(const Camera2D& camera) override { camera_ = camera; }
    void fillRect(Rect rect, Color color) override;
    void outlineRect(Rect rect, Color color) override;
    void line(Vec2 from, Vec2 to, Color color) override;
    void texture(Texture tex, Rect source, Rect dest, Vec2 origin, float rotationDegrees, Color tint) override;
    Texture loadTexture(const unsigned char* png, unsigned int length) override;
    void unloadTexture(Texture tex) override;

private:
    struct Image {
        int width = 0;
        int height = 0;
        std::vector<std::uint8_t> rgba;  // empty: a free slot
    };

    // Fills the pixels whose centres lie in [x0, x1) x [y0, y1) (window pixels).
    void fillPixels(float x0, float y0, float x1, float y1, Color color);
    void blend(std::uint32_t& pixel, Color color) const;
    const Image* lookup(Texture tex) const;

    PixelLayout layout_;
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint32_t> pixels_;
    Camera2D camera_{{0, 0}, {0, 0}, 0, 1};
    std::vector<Image> images_;  // texture id i + 1 is images_[i]
};
