// The real program's window at half, three quarters, once and one and a half
// times its start size, and at 200 x 150: never smaller than the canvas at
// 1:1, and the first panel's title "Oscillator 0" drawn with every pixel of
// every glyph of the font in its place at each size it takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "assets/embedded.h"
#include "platform/image.h"
#include "program_run.h"
#include "ui/viewport.h"
#include "virtual_screen.h"
#include "x_window.h"

namespace {

constexpr int kStartWidth = kCanvasWidth + 2 * kCanvasMargin;    // 1036
constexpr int kStartHeight = kCanvasHeight + 2 * kCanvasMargin;  // 726
constexpr std::uint32_t kText = 0xF5F5F5;
constexpr std::uint32_t kTitleBar = 0x323232;
const std::string kTitle = "Oscillator 0";
constexpr float kTitleX = 16, kTitleY = 16;  // canvas: the panel at (10, 10), its title 6 in

// What is wrong with the title in a capture of the whole window: for every
// pixel of each glyph's 8 x 8 cell, the window pixel at the middle of that
// pixel's place on the canvas shows the text colour where the font has a
// pixel and the title bar where it has none. Empty when all is right.
std::string titleFaults(const std::vector<std::uint32_t>& px, int width, int height, const DecodedImage& font)
{
    Camera2D cam{{0, 0}, {0, 0}, 0, 1};
    recomputeViewPort(&cam, kCanvasWidth, kCanvasHeight, kCanvasMargin, width, height);
    int wrong = 0;
    std::string first;
    for (std::size_t k = 0; k < kTitle.size(); ++k) {
        const int cell = static_cast<unsigned char>(kTitle[k]) - 32;
        for (int gy = 0; gy < 8; ++gy) {
            for (int gx = 0; gx < 8; ++gx) {
                const int ax = cell % 16 * 8 + gx, ay = cell / 16 * 8 + gy;
                const bool lit = font.rgba[(static_cast<std::size_t>(ay) * font.width + ax) * 4 + 3] != 0;
                const Vec2 p = cameraWorldToScreen(
                    {kTitleX + 8.0f * static_cast<float>(k) + static_cast<float>(gx) + 0.5f, kTitleY + gy + 0.5f},
                    cam);
                const int x = static_cast<int>(std::floor(p.x)), y = static_cast<int>(std::floor(p.y));
                const std::uint32_t seen = x >= 0 && y >= 0 && x < width && y < height
                                               ? px[static_cast<std::size_t>(y) * width + x]
                                               : 0xFFFFFFFF;
                if (seen != (lit ? kText : kTitleBar)) {
                    if (wrong++ == 0) {
                        first = "'" + std::string(1, kTitle[k]) + "' pixel " + std::to_string(gx) + "," +
                                std::to_string(gy) + " is " + std::to_string(seen);
                    }
                }
            }
        }
    }
    return wrong ? std::to_string(wrong) + " glyph pixels wrong, first " + first : "";
}

}  // namespace

TEST(WindowSizeE2E, NeverSmallerThanTheCanvasAt1To1AndTheTitleKeepsEveryGlyphPixel)
{
    DecodedImage font;
    ASSERT_TRUE(platformDecodePng(font_png, font_png_len, &font));
    VirtualScreen screen;
    ASSERT_TRUE(screen.start(2200, 1600)) << "Xvfb could not start";
    XWindowProbe probe(screen.display());
    ProgramRun program;
    ASSERT_TRUE(program.start(screen.display(), {{"SDL_AUDIODRIVER", "dummy"}}));
    const unsigned long window = probe.waitForWindow("Quavermill", 20000);
    ASSERT_NE(window, 0u);

    struct Case {
        const char* what;
        int width, height;          // asked for
        int keptWidth, keptHeight;  // what the window takes
    };
    const Case cases[] = {
        {"0.5x", kStartWidth / 2, kStartHeight / 2, kStartWidth, kStartHeight},
        {"0.75x", kStartWidth * 3 / 4, kStartHeight * 3 / 4, kStartWidth, kStartHeight},
        {"200 x 150", 200, 150, kStartWidth, kStartHeight},
        {"1x", kStartWidth, kStartHeight, kStartWidth, kStartHeight},
        {"1.5x", kStartWidth * 3 / 2, kStartHeight * 3 / 2, kStartWidth * 3 / 2, kStartHeight * 3 / 2},
        {"wide and low, 1600 x 600", 1600, 600, 1600, kStartHeight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        probe.resize(window, c.width, c.height);
        // Waits for the size to settle and the title to be drawn at it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int w = 0, h = 0;
        std::string faults = "no capture";
        for (;;) {
            if (probe.size(window, &w, &h) && w == c.keptWidth && h == c.keptHeight) {
                const std::vector<std::uint32_t> px = probe.capture(window, 0, 0, w, h);
                faults = px.size() == static_cast<std::size_t>(w) * h ? titleFaults(px, w, h, font) : "no capture";
                if (faults.empty()) break;
            }
            if (std::chrono::steady_clock::now() >= deadline) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_EQ(w, c.keptWidth);
        EXPECT_EQ(h, c.keptHeight);
        EXPECT_EQ(faults, "");
    }
    probe.requestClose(window);
    int status = -1;
    EXPECT_TRUE(program.waitForExit(10000, &status));
    EXPECT_EQ(status, 0);
}
