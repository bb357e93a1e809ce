// The platform window on a real (virtual) X server: frame pacing, drawing
// through the camera, the per-frame input snapshot, and the wait of a loop
// that draws only when something changed.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "assets/embedded.h"
#include "platform/window.h"
#include "process.h"
#include "ui/palette.h"
#include "virtual_screen.h"
#include "x_window.h"

namespace {

constexpr Color kGround = palette::kBackground;
constexpr long kGroundRgb = rgbOf(kGround);
// How long a test waits for what it needs: far beyond what a busy machine takes.
constexpr auto kPatience = std::chrono::seconds(10);
// The longest platformWaitForFrame sleeps when nothing ends it sooner.
constexpr double kLongestSleep = 0.5;

// Seconds that fn() takes.
template <class F>
double secondsOf(F fn)
{
    const auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One window for the whole suite: the platform layer has one window per run.
class WindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        screen = new VirtualScreen;
        ASSERT_TRUE(screen->start()) << "Xvfb could not start";
        setenv("DISPLAY", screen->display().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        ASSERT_EQ(platformOpenWindow(1036, 726, "Window Test"), 1);
        probe = new XWindowProbe(screen->display());
        window = probe->waitForWindow("Window Test", 10000);
        ASSERT_NE(window, 0u);
    }

    static void TearDownTestSuite()
    {
        platformCloseWindow();
        delete probe;
        delete screen;
    }

    // Runs frames until cond() holds, or false once ten seconds have passed.
    template <class F>
    static bool runFramesUntil(F cond)
    {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        do {
            platformPainter().clear(kGround);
            platformEndFrame();
            if (cond(platformInput())) return true;
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }
    // Runs one frame.
    static void runFrame()
    {
        platformPainter().clear(kGround);
        platformEndFrame();
    }

    // The screen's root window, as xdotool names windows.
    static std::string rootWindow()
    {
        std::string out;
        runWithOutput({"xwininfo", "-root"}, &out, {{"DISPLAY", screen->display()}});
        const std::size_t at = out.find("Window id: ");
        return at == std::string::npos ? "" : std::to_string(std::stoul(out.substr(at + 11), nullptr, 16));
    }

    static void xdotool(std::vector<std::string> args)
    {
        args.insert(args.begin(), "xdotool");
        runAndCapture(args, {{"DISPLAY", screen->display()}});
    }

    static VirtualScreen* screen;
    static XWindowProbe* probe;
    static unsigned long window;
};

VirtualScreen* WindowTest::screen = nullptr;
XWindowProbe* WindowTest::probe = nullptr;
unsigned long WindowTest::window = 0;

}  // namespace

TEST_F(WindowTest, NeverRunsFasterThanItsRate)
{
    // Paced by sleeping to a schedule: however late some frames come, the
    // ones after them never rush past it. A busy machine may draw fewer.
    const auto start = std::chrono::steady_clock::now();
    platformSetTargetFps(120);
    int frames = 0;
    double seconds = 0;
    while (seconds < 2.0) {
        runFrame();
        ++frames;
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    EXPECT_LE(frames, 120 * seconds + 2) << "in " << seconds << " s";
}

TEST_F(WindowTest, DrawsInCanvasUnitsThroughTheCamera)
{
    Painter& p = platformPainter();
    const Texture tiles = p.loadTexture(sprites_png, sprites_png_len);
    ASSERT_NE(tiles.id, 0);
    EXPECT_EQ(tiles.width, 88);
    EXPECT_EQ(tiles.height, 16);

    p.clear(kGround);
    // Zoom 2 with the canvas origin at pixel (8, 8).
    p.setCamera(Camera2D{{0, 0}, {-4, -4}, 0, 2});
    p.fillRect({10, 10, 5, 5}, {255, 0, 0, 255});
    p.outlineRect({40, 10, 10, 10}, {0, 0, 255, 255});
    // Half-transparent black over the ground darkens it.
    p.fillRect({60, 10, 10, 10}, {0, 0, 0, 140});

    // The red lamp tile turned a quarter clockwise about its centre: the
    // light (above the centre in the picture) moves to the right.
    p.setCamera(Camera2D{{0, 0}, {0, 0}, 0, 1});
    p.texture(tiles, {48, 0, 8, 8}, {300 + 8, 300 + 8, 16, 16}, {8, 8}, 90, {255, 255, 255, 255});
    p.texture(tiles, {48, 0, 8, 8}, {400, 300, 16, 16}, {0, 0}, 0, {255, 255, 255, 255});
    platformEndFrame();

    EXPECT_EQ(probe->pixel(window, 28 + 2, 28 + 2), 0xFF0000);   // inside the red square
    EXPECT_EQ(probe->pixel(window, 27, 27), kGroundRgb);         // just outside it
    EXPECT_EQ(probe->pixel(window, 88, 28), 0x0000FF);           // outline's left edge, one unit = 2 px
    EXPECT_EQ(probe->pixel(window, 89, 40), 0x0000FF);
    EXPECT_EQ(probe->pixel(window, 90, 30), kGroundRgb);         // inside the outline
    const long dark = probe->pixel(window, 130, 30);
    EXPECT_NEAR((dark >> 16) & 0xFF, 189 * (255 - 140) / 255, 2);

    EXPECT_EQ(probe->pixel(window, 400 + 7, 300 + 7), 0xFF0000);  // unrotated: light above centre
    EXPECT_EQ(probe->pixel(window, 300 + 9, 300 + 9), 0xFF0000);  // rotated: light right of centre
    EXPECT_NE(probe->pixel(window, 300 + 7, 300 + 7), 0xFF0000);
    p.unloadTexture(tiles);
}

TEST_F(WindowTest, InputSnapshotSeesClicksKeysAndText)
{
    xdotool({"windowfocus", "--sync", std::to_string(window)});
    xdotool({"mousemove", "--window", std::to_string(window), "100", "50"});
    ASSERT_TRUE(runFramesUntil([](const InputSnapshot& in) { return in.mouseX == 100 && in.mouseY == 50; }));

    xdotool({"mousedown", "1"});
    ASSERT_TRUE(runFramesUntil([](const InputSnapshot& in) { return in.leftPressed == 1; }));
    // Pressed only in its first frame, held after that.
    runFrame();
    EXPECT_EQ(platformInput().leftPressed, 0);
    EXPECT_EQ(platformInput().leftDown, 1);
    xdotool({"mouseup", "1"});
    ASSERT_TRUE(runFramesUntil([](const InputSnapshot& in) { return in.leftDown == 0; }));

    std::string typed;
    xdotool({"type", "--delay", "20", "Hi 7"});
    runFramesUntil([&](const InputSnapshot& in) {
        for (int i = 0; i < in.typedCount; ++i) typed += static_cast<char>(in.typed[i]);
        return typed.size() >= 4;
    });
    EXPECT_EQ(typed, "Hi 7");

    xdotool({"key", "Return"});
    EXPECT_TRUE(runFramesUntil([](const InputSnapshot& in) { return in.enterPressed == 1; }));
    xdotool({"key", "BackSpace"});
    EXPECT_TRUE(runFramesUntil([](const InputSnapshot& in) { return in.backspacePressed == 1; }));
    xdotool({"key", "Down"});
    EXPECT_TRUE(runFramesUntil([](const InputSnapshot& in) { return in.downPressed == 1; }));
    xdotool({"keydown", "Control_L"});
    EXPECT_TRUE(runFramesUntil([](const InputSnapshot& in) { return in.leftControlDown == 1; }));
    xdotool({"keyup", "Control_L"});
    EXPECT_TRUE(runFramesUntil([](const InputSnapshot& in) { return in.leftControlDown == 0; }));

    xdotool({"keydown", "Shift_R"});
    EXPECT_TRUE(runFramesUntil([](const InputSnapshot& in) { return in.shiftDown == 1; }));
    xdotool({"keyup", "Shift_R"});
    EXPECT_TRUE(runFramesUntil([](const InputSnapshot& in) { return in.shiftDown == 0; }));

    xdotool({"click", "5"});  // wheel towards the user
    EXPECT_TRUE(runFramesUntil([](const InputSnapshot& in) { return in.wheelMove < 0; }));

    // Escape is a key like the others: the frame decides what it does.
    xdotool({"key", "Escape"});
    EXPECT_TRUE(runFramesUntil([](const InputSnapshot& in) { return in.escapePressed == 1; }));
    EXPECT_FALSE(platformWindowShouldClose());

    // Two quick clicks: the second press is a double-click, a later lone one
    // is not (SDL's interval is half a second; the last press is older).
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    xdotool({"click", "1"});
    EXPECT_TRUE(runFramesUntil([](const InputSnapshot& in) { return in.leftPressed == 1; }));
    EXPECT_EQ(platformInput().leftDoubleClicked, 0);
    xdotool({"click", "1"});
    EXPECT_TRUE(runFramesUntil([](const InputSnapshot& in) { return in.leftPressed == 1; }));
    EXPECT_EQ(platformInput().leftDoubleClicked, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    xdotool({"click", "1"});
    EXPECT_TRUE(runFramesUntil([](const InputSnapshot& in) { return in.leftPressed == 1; }));
    EXPECT_EQ(platformInput().leftDoubleClicked, 0);
}

TEST_F(WindowTest, KeysComeDownAndUpByWhereTheyStandAndAFocusLossIsSeen)
{
    xdotool({"windowfocus", "--sync", std::to_string(window)});
    // Every key that goes down or up, in order, by its position code: Z is
    // the 26th letter, code 4 + 25. Held down, it never comes down again.
    std::vector<KeyChange> seen;
    const auto gather = [&](int wanted) {
        return [&seen, wanted](const InputSnapshot& in) {
            for (int i = 0; i < in.keyChangeCount; ++i) seen.push_back(in.keyChanges[i]);
            return static_cast<int>(seen.size()) >= wanted;
        };
    };
    xdotool({"keydown", "z"});
    ASSERT_TRUE(runFramesUntil(gather(1)));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));  // past the repeat delay
    xdotool({"keyup", "z"});
    xdotool({"key", "bracketright"});
    ASSERT_TRUE(runFramesUntil(gather(4)));
    ASSERT_EQ(seen.size(), 4u);
    const KeyChange expected[] = {{kKeyCodeA + 25, 1}, {kKeyCodeA + 25, 0}, {kKeyCodeRightBracket, 1},
                                  {kKeyCodeRightBracket, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(seen[i].code, expected[i].code) << i;
        EXPECT_EQ(seen[i].down, expected[i].down) << i;
    }
    // The keyboard focus moves to the screen's root window.
    xdotool({"windowfocus", "--sync", rootWindow()});
    EXPECT_TRUE(runFramesUntil([](const InputSnapshot& in) { return in.focusLost == 1; }));
    xdotool({"windowfocus", "--sync", std::to_string(window)});
}

TEST_F(WindowTest, AWindowMadeSmallerThanItsMinimumGrowsBackToIt)
{
    platformSetMinimumWindowSize(1036, 726);
    for (const auto& [w, h] : {std::pair{200, 150}, std::pair{518, 900}, std::pair{1200, 400}}) {
        probe->resize(window, w, h);
        const int wantW = std::max(w, 1036), wantH = std::max(h, 726);
        EXPECT_TRUE(runFramesUntil([&](const InputSnapshot& in) {
            return in.screenWidth == wantW && in.screenHeight == wantH;
        })) << w << " x " << h << " became " << platformInput().screenWidth << " x "
            << platformInput().screenHeight;
    }
    probe->resize(window, 1036, 726);
    EXPECT_TRUE(
        runFramesUntil([](const InputSnapshot& in) { return in.screenWidth == 1036 && in.screenHeight == 726; }));
    platformSetMinimumWindowSize(0, 0);
}

TEST_F(WindowTest, WaitsForAnEventAWakeOrItsClockAndDrawsNoFasterThanTheRate)
{
    platformSetTargetFps(120);
    constexpr double kNever = std::numeric_limits<double>::infinity();
    const auto now = [] { return platformInput().time; };
    // A frame shown, and whatever earlier tests left taken in.
    auto settle = [&] {
        for (int i = 0; i < 20; ++i) {
            platformPainter().clear(kGround);
            platformPresentFrame();
            platformWaitForFrame(now() + 0.05);
            if (!platformFrameHasInput()) return;
        }
    };

    // With nothing to do it sleeps until its clock, and at most half a
    // second (a busy machine only wakes it later).
    settle();
    const double until = now() + 0.1;
    platformWaitForFrame(until);
    EXPECT_FALSE(platformFrameHasInput());
    EXPECT_GE(now(), until);
    const double start = now();
    platformWaitForFrame(kNever);
    EXPECT_FALSE(platformFrameHasInput());
    EXPECT_GE(now() - start, kLongestSleep - 0.05);

    // A wake ends the wait: one sent before the wait begins, and one from
    // another thread while it sleeps. Nothing else could end a wait for
    // ever before its half second.
    settle();
    std::thread([] { platformWakeFrameLoop(); }).join();
    EXPECT_LT(secondsOf([&] { platformWaitForFrame(kNever); }), kLongestSleep) << "the wake sent before";
    EXPECT_FALSE(platformFrameHasInput());
    settle();
    std::atomic<bool> waiting{false};
    std::thread waker([&] {
        while (!waiting.load()) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        platformWakeFrameLoop();
    });
    const double woken = secondsOf([&] {
        waiting.store(true);
        platformWaitForFrame(kNever);
    });
    waker.join();
    EXPECT_LT(woken, kLongestSleep) << "the wake from another thread";
    EXPECT_FALSE(platformFrameHasInput());

    // So does an event for the window, already waiting when the wait begins.
    settle();
    xdotool({"mousemove", "--window", std::to_string(window), "321", "123"});
    EXPECT_LT(secondsOf([&] { platformWaitForFrame(kNever); }), kLongestSleep);
    EXPECT_TRUE(platformFrameHasInput());
    EXPECT_EQ(platformInput().mouseX, 321);

    // Wakes without end: every wait ends with a wake, and none before one
    // frame period after the last frame's input, so no more than the rate
    // is drawn (a busy machine may draw fewer).
    settle();
    std::atomic<bool> waking{true};
    std::thread storm([&] {
        while (waking.load()) platformWakeFrameLoop();
    });
    int frames = 0;
    double longestWait = 0;
    const double stormStart = now();
    while (now() - stormStart < 1.0) {
        platformPainter().clear(kGround);
        platformPresentFrame();
        longestWait = std::max(longestWait, secondsOf([&] { platformWaitForFrame(kNever); }));
        ++frames;
    }
    const double stormSeconds = now() - stormStart;
    waking.store(false);
    storm.join();
    EXPECT_LT(longestWait, kLongestSleep) << "a wait ran to its half second";
    EXPECT_LE(frames, 120 * stormSeconds + 2) << "in " << stormSeconds << " s";
}

TEST_F(WindowTest, WhatHappensOnceWaitsForTheFrameThatUsesIt)
{
    xdotool({"mousemove", "--window", std::to_string(window), "200", "80"});
    ASSERT_TRUE(runFramesUntil([](const InputSnapshot& in) { return in.mouseX == 200 && in.mouseY == 80; }));
    platformPresentFrame();

    // A click and a key over several waits, with no frame shown between them.
    xdotool({"mousedown", "1"});
    xdotool({"mouseup", "1"});
    xdotool({"key", "Return"});
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!platformInput().enterPressed && std::chrono::steady_clock::now() < deadline) {
        platformWaitForFrame(platformInput().time + 0.05);
    }
    EXPECT_EQ(platformInput().leftPressed, 1);
    EXPECT_EQ(platformInput().leftDown, 0);
    EXPECT_EQ(platformInput().enterPressed, 1);
    EXPECT_TRUE(platformFrameHasInput());

    // Used up by the frame shown.
    platformPainter().clear(kGround);
    platformPresentFrame();
    EXPECT_EQ(platformInput().leftPressed, 0);
    EXPECT_EQ(platformInput().enterPressed, 0);
    EXPECT_FALSE(platformFrameHasInput());
}
