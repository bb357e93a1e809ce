// The synth panels in the real program's window under Xvfb: each panel where
// the frame loop puts it, with its title bar, body, border and title, at the
// start-up size (zoom 1) and after a resize to twice that size (zoom 2).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "process.h"
#include "program_run.h"
#include "ui/viewport.h"
#include "virtual_screen.h"
#include "x_window.h"

namespace {

constexpr std::uint32_t kBackground = 0xBDA883;  // (189, 168, 131)
constexpr std::uint32_t kBody = 0x1E1E1E;        // (30, 30, 30)
constexpr std::uint32_t kBorder = 0x505050;      // (80, 80, 80)
constexpr std::uint32_t kTitleBar = 0x323232;    // (50, 50, 50)
constexpr std::uint32_t kText = 0xF5F5F5;        // (245, 245, 245)
constexpr std::uint32_t kLampGreen = 0x00FF00;   // the light of tile 7
constexpr std::uint32_t kLampRed = 0xFF0000;     // the light of tile 6

// A panel as the frame loop places it (canvas units), a spot of its title bar
// and one of its body where nothing else is drawn, and its "Active" lamp's
// state in the initial patch (-1: the panel has none).
struct PanelPlace {
    const char* title;
    float x, y, w, h;
    float titleBarSpotX;
    float bodySpotX, bodySpotY;
    int active;
};

const PanelPlace kPanels[] = {
    {"Oscillator 0", 10, 10, 220, 340, 120, 110, 300, 1},
    {"Oscillator 1", 10, 360, 220, 340, 120, 110, 300, 0},
    {"Envelope 0 - Amp", 240, 10, 180, 280, 160, 100, 250, -1},
    {"Envelope 1 - Mod", 240, 300, 180, 280, 160, 100, 250, -1},
    {"LFO 0", 430, 10, 180, 155, 80, 30, 130, 0},
    {"LFO 1", 430, 175, 180, 155, 80, 30, 130, 0},
    {"Filter", 620, 10, 200, 300, 100, 100, 260, 0},
};

// One capture of the whole window and the camera it was drawn with.
struct Shot {
    std::vector<std::uint32_t> pixels;
    int width = 0, height = 0;
    Camera2D camera{{0, 0}, {0, 0}, 0, 1};

    // The pixel showing canvas point (cx, cy); 0xFFFFFFFF outside the window.
    std::uint32_t at(float cx, float cy) const
    {
        const Vec2 p = cameraWorldToScreen({cx, cy}, camera);
        const int px = static_cast<int>(std::floor(p.x));
        const int py = static_cast<int>(std::floor(p.y));
        if (px < 0 || py < 0 || px >= width || py >= height) return 0xFFFFFFFF;
        return pixels[static_cast<std::size_t>(py) * width + px];
    }
    // How many pixels of the canvas rectangle have this colour.
    int count(float cx, float cy, float cw, float ch, std::uint32_t color) const
    {
        const Vec2 a = cameraWorldToScreen({cx, cy}, camera);
        const Vec2 b = cameraWorldToScreen({cx + cw, cy + ch}, camera);
        int n = 0;
        for (int py = static_cast<int>(a.y); py < static_cast<int>(b.y); ++py) {
            for (int px = static_cast<int>(a.x); px < static_cast<int>(b.x); ++px) {
                if (px >= 0 && py >= 0 && px < width && py < height &&
                    pixels[static_cast<std::size_t>(py) * width + px] == color) {
                    ++n;
                }
            }
        }
        return n;
    }
};

std::string hex(std::uint32_t c)
{
    std::ostringstream os;
    os << std::hex << c;
    return os.str();
}

// What each panel must show; the failures, one line each.
std::vector<std::string> checkPanels(const Shot& s)
{
    std::vector<std::string> failures;
    const auto expect = [&](const PanelPlace& p, const char* what, float cx, float cy, std::uint32_t color) {
        // The middle of the canvas unit, so that a unit is a whole block of pixels at any zoom.
        const std::uint32_t got = s.at(cx + 0.5f, cy + 0.5f);
        if (got != color) {
            failures.push_back(std::string(p.title) + ": " + what + " at canvas " + std::to_string(cx) + ", " +
                               std::to_string(cy) + " is " + hex(got) + ", not " + hex(color));
        }
    };
    for (const PanelPlace& p : kPanels) {
        expect(p, "title bar", p.x + p.titleBarSpotX, p.y + 10, kTitleBar);
        expect(p, "top left of the title bar", p.x, p.y, kTitleBar);
        expect(p, "body", p.x + p.bodySpotX, p.y + p.bodySpotY, kBody);
        expect(p, "body under the title bar", p.x + p.bodySpotX, p.y + 20, kBody);
        expect(p, "left border", p.x, p.y + p.h / 2, kBorder);
        expect(p, "right border", p.x + p.w - 1, p.y + p.h / 2, kBorder);
        expect(p, "bottom border", p.x + p.w / 2, p.y + p.h - 1, kBorder);
        expect(p, "background left of the panel", p.x - 2, p.y + p.h / 2, kBackground);
        expect(p, "background right of the panel", p.x + p.w + 1, p.y + p.h / 2, kBackground);
        expect(p, "background below the panel", p.x + p.w / 2, p.y + p.h + 1, kBackground);
        if (p.active >= 0) {
            // The lamp's light: atlas pixels (3, 3) and (4, 3) of the tile, doubled.
            expect(p, "Active lamp", p.x + p.w - 22 + 7, p.y + 2 + 7, p.active ? kLampGreen : kLampRed);
        }
        const float titleWidth = 8.0f * static_cast<float>(std::string(p.title).size());
        if (s.count(p.x + 6, p.y + 6, titleWidth, 8, kText) == 0) {
            failures.push_back(std::string(p.title) + ": no title text");
        }
    }
    return failures;
}

class PanelsE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(screen.start(2200, 1600)) << "Xvfb could not start";
        probe = std::make_unique<XWindowProbe>(screen.display());
        ASSERT_TRUE(probe->connected());
        ASSERT_TRUE(program.start(screen.display(), {{"SDL_AUDIODRIVER", "dummy"}}));
        window = probe->waitForWindow("Quavermill", 20000);
        ASSERT_NE(window, 0u) << "no window titled Quavermill appeared";
    }
    void TearDown() override
    {
        if (window) probe->requestClose(window);
        int status = -1;
        EXPECT_TRUE(program.waitForExit(10000, &status));
        EXPECT_EQ(status, 0);
    }

    Shot capture()
    {
        Shot s;
        if (!probe->size(window, &s.width, &s.height)) return s;
        s.pixels = probe->capture(window, 0, 0, s.width, s.height);
        if (s.pixels.size() != static_cast<std::size_t>(s.width) * s.height) s.pixels.clear();
        recomputeViewPort(&s.camera, kCanvasWidth, kCanvasHeight, kCanvasMargin, s.width, s.height);
        return s;
    }

    // Captures the window until it is width x height and every panel shows
    // what it must, or until the time is up; the last capture and what was
    // still wrong with it.
    Shot waitForPanels(int width, int height, std::vector<std::string>* failures)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        Shot s;
        for (;;) {
            s = capture();
            if (s.width != width || s.height != height || s.pixels.empty()) {
                *failures = {"the window is " + std::to_string(s.width) + " x " + std::to_string(s.height)};
            } else {
                *failures = checkPanels(s);
            }
            if (failures->empty() || std::chrono::steady_clock::now() >= deadline) return s;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    VirtualScreen screen;
    std::unique_ptr<XWindowProbe> probe;
    ProgramRun program;
    unsigned long window = 0;
};

std::string joined(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

}  // namespace

TEST_F(PanelsE2E, PanelsStandWhereTheyBelongAtTheStartSizeAndTwiceIt)
{
    std::vector<std::string> failures;
    const Shot small = waitForPanels(1036, 726, &failures);
    EXPECT_TRUE(failures.empty()) << "at 1036 x 726:\n" << joined(failures);
    EXPECT_FLOAT_EQ(small.camera.zoom, 1.0f);
    // The canvas starts 8 pixels in: the first panel's corner is at pixel (18, 18).
    EXPECT_EQ(small.pixels.empty() ? 0 : small.pixels[18 * 1036 + 18], kTitleBar);
    EXPECT_EQ(small.pixels.empty() ? 0 : small.pixels[17 * 1036 + 17], kBackground);

    probe->resize(window, 2072, 1452);
    const Shot large = waitForPanels(2072, 1452, &failures);
    EXPECT_TRUE(failures.empty()) << "at 2072 x 1452:\n" << joined(failures);
    EXPECT_FLOAT_EQ(large.camera.zoom, 2.0f);
    EXPECT_EQ(large.pixels.empty() ? 0 : large.pixels[36 * 2072 + 36], kTitleBar);
    EXPECT_EQ(large.pixels.empty() ? 0 : large.pixels[35 * 2072 + 35], kBackground);

    // Every title is drawn at twice the size: four times the pixels.
    for (const PanelPlace& p : kPanels) {
        const float width = 8.0f * static_cast<float>(std::string(p.title).size());
        const int before = small.count(p.x + 6, p.y + 6, width, 8, kText);
        const int after = large.count(p.x + 6, p.y + 6, width, 8, kText);
        EXPECT_GT(before, 10) << p.title;
        EXPECT_EQ(after, 4 * before) << p.title;
    }
}
