// The painter into memory draws what the window renderer draws: rectangles
// through the camera and alpha-blended, lines one canvas unit thick, and
// textures sampled nearest-neighbour from their source rectangle, turned
// around their origin and tinted; PNGs decode without the window library.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "assets/embedded.h"
#include "soft_canvas/png_decode.h"
#include "soft_canvas/soft_painter.h"

namespace {

constexpr Color kBack{10, 20, 30, 255};
constexpr Color kRed{200, 0, 0, 255};

testing::AssertionResult colourIs(const SoftPainter& p, int x, int y, Color c)
{
    const Color got = p.pixelAt(x, y);
    if (got.r == c.r && got.g == c.g && got.b == c.b) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << int(got.r) << "," << int(got.g)
                                       << "," << int(got.b) << " for " << int(c.r) << "," << int(c.g) << ","
                                       << int(c.b);
}

SoftPainter painter(int w, int h, Camera2D camera = {{0, 0}, {0, 0}, 0, 1})
{
    SoftPainter p;
    p.resize(w, h);
    p.clear(kBack);
    p.setCamera(camera);
    return p;
}

}  // namespace

TEST(SoftPainter, RectanglesGoThroughTheCameraAndBlendByAlpha)
{
    // Canvas (2, 1) at zoom 2 with the target at (1, 0) and an offset of (3, 0): pixel (5, 2).
    SoftPainter p = painter(20, 12, Camera2D{{3, 0}, {1, 0}, 0, 2});
    p.fillRect({2, 1, 3, 2}, kRed);
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 20; ++x) {
            const bool inside = x >= 5 && x < 11 && y >= 2 && y < 6;
            EXPECT_TRUE(colourIs(p, x, y, inside ? kRed : kBack));
        }
    }
    p.fillRect({0, 4, 1, 1}, Color{250, 250, 250, 128});
    // 250 * 128 / 255 + 10 * 127 / 255, and so on, rounded.
    EXPECT_TRUE(colourIs(p, 1, 8, Color{130, 135, 140, 255}));

    // Thinner than a pixel at zoom 0.25, an outline still shows one pixel wide.
    SoftPainter small = painter(10, 10, Camera2D{{0, 0}, {0, 0}, 0, 0.25f});
    small.outlineRect({0, 0, 20, 20}, kRed);
    EXPECT_TRUE(colourIs(small, 0, 2, kRed));
    EXPECT_TRUE(colourIs(small, 4, 4, kRed));  // the right edge: canvas 19 is pixel 4.75
    EXPECT_TRUE(colourIs(small, 2, 2, kBack));
}

TEST(SoftPainter, LinesAreOneCanvasUnitThick)
{
    SoftPainter p = painter(20, 20, Camera2D{{0, 0}, {0, 0}, 0, 2});
    p.line({1, 5}, {8, 5}, kRed);  // pixels 2..15 wide, rows 9 and 10
    EXPECT_TRUE(colourIs(p, 2, 9, kRed));
    EXPECT_TRUE(colourIs(p, 15, 10, kRed));
    EXPECT_TRUE(colourIs(p, 8, 8, kBack));
    EXPECT_TRUE(colourIs(p, 8, 11, kBack));
    EXPECT_TRUE(colourIs(p, 16, 9, kBack));
}

TEST(SoftPainter, TexturesAreSampledNearestNeighbourTurnedAndTinted)
{
    int w = 0, h = 0;
    std::vector<std::uint8_t> rgba;
    ASSERT_TRUE(softDecodePng(sprites_png, sprites_png_len, &w, &h, &rgba));
    ASSERT_GT(w, 16);
    ASSERT_GE(h, 16);
    EXPECT_FALSE(softDecodePng(sprites_png, 40, &w, &h, &rgba)) << "a cut file";

    SoftPainter p = painter(64, 64, Camera2D{{0, 0}, {0, 0}, 0, 1});
    const Texture tex = p.loadTexture(sprites_png, sprites_png_len);
    ASSERT_NE(tex.id, 0);
    ASSERT_TRUE(softDecodePng(sprites_png, sprites_png_len, &w, &h, &rgba));
    auto texel = [&](int x, int y) {
        const std::uint8_t* t = &rgba[(static_cast<std::size_t>(y) * w + x) * 4];
        return Color{t[0], t[1], t[2], t[3]};
    };
    // Blended as the painter blends: over the background by the texel's alpha.
    auto over = [&](Color c, Color tint) {
        SoftPainter one = painter(1, 1);
        one.fillRect({0, 0, 1, 1}, Color{static_cast<std::uint8_t>(c.r * tint.r / 255),
                                         static_cast<std::uint8_t>(c.g * tint.g / 255),
                                         static_cast<std::uint8_t>(c.b * tint.b / 255),
                                         static_cast<std::uint8_t>(c.a * tint.a / 255)});
        return one.pixelAt(0, 0);
    };
    const Color white{255, 255, 255, 255};
    const Color tint{255, 128, 0, 255};

    // The source's 16 x 16 at (0, 0), three times as large: every texel a 3 x 3 block.
    p.texture(tex, {0, 0, 16, 16}, {4, 4, 48, 48}, {0, 0}, 0.0f, white);
    for (int v = 0; v < 16; ++v) {
        for (int u = 0; u < 16; ++u) {
            for (const int dy : {0, 2}) {
                ASSERT_TRUE(colourIs(p, 4 + 3 * u + 1, 4 + 3 * v + dy, over(texel(u, v), white))) << u << "," << v;
            }
        }
    }
    // Turned 90 degrees clockwise around its top-left corner at (40, 8),
    // and tinted: texel (u, v) lands at pixel (40 - 1 - v, 8 + u).
    SoftPainter q = painter(64, 64);
    const Texture again = q.loadTexture(sprites_png, sprites_png_len);
    q.texture(again, {0, 0, 16, 16}, {40, 8, 16, 16}, {0, 0}, 90.0f, tint);
    for (int v = 0; v < 16; ++v) {
        for (int u = 0; u < 16; ++u) ASSERT_TRUE(colourIs(q, 39 - v, 8 + u, over(texel(u, v), tint))) << u << "," << v;
    }
    q.unloadTexture(again);
    SoftPainter r = painter(8, 8);
    r.texture(again, {0, 0, 4, 4}, {0, 0, 8, 8}, {0, 0}, 0.0f, white);
    EXPECT_TRUE(colourIs(r, 3, 3, kBack)) << "a released texture draws nothing";
}
