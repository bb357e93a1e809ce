// A user's edits on the oscillator panel change what the real program plays:
// a real click on Oscillator 0's Saw icon and a real drag on its Gain knob
// (xdotool under Xvfb), notes from a stand-in keyboard over a private JACK
// server, and the stream captured by SDL's disk audio driver.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "audio_capture.h"
#include "jack_keyboard.h"
#include "keyboard_program.h"
#include "platform/midi_service.h"
#include "process.h"
#include "program_run.h"
#include "synth/synth.h"
#include "virtual_screen.h"
#include "x_window.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr double kRate = 48000.0;

// What one held note sounded like while its amplitude envelope sustained.
struct Heard {
    int peak = 0;
    int largestRise = 0;  // the largest step from one sample to the next, upward
    int largestFall = 0;  // and downward (as a positive number)
    int falls = 0;        // steps down by more than the peak: the edge of a saw
};

Heard listen(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to)
{
    Heard h;
    for (std::size_t i = from; i < to && i < s.size(); ++i) h.peak = std::max(h.peak, std::abs(int(s[i])));
    for (std::size_t i = from + 1; i < to && i < s.size(); ++i) {
        const int step = int(s[i]) - int(s[i - 1]);
        h.largestRise = std::max(h.largestRise, step);
        h.largestFall = std::max(h.largestFall, -step);
        if (-step > h.peak) ++h.falls;
    }
    return h;
}

std::ostream& operator<<(std::ostream& os, const Heard& h)
{
    return os << "peak " << h.peak << ", largest rise " << h.largestRise << ", largest fall " << h.largestFall
              << ", " << h.falls << " falls by more than the peak";
}

class PanelEditSound : public ::testing::Test, protected KeyboardProgram {
protected:
    void xdotool(std::vector<std::string> args)
    {
        args.insert(args.begin(), "xdotool");
        runAndCapture(args, {{"DISPLAY", screen.display()}});
    }
    std::string win() const { return std::to_string(window); }

    // Holds note 69 for 0.4 s of the stream and lets it ring out; the stream positions
    // between which it sustained (the note-on's position plus 0.15 s for the
    // attack, the decay and the audio latency, up to the note-off).
    void playNote(std::size_t* from, std::size_t* to)
    {
        const std::size_t on = samplesWritten(program.audioFile());
        ASSERT_TRUE(keys.send("on 69"));
        const std::size_t off = waitForStream(program.audioFile(), 0.4);
        ASSERT_TRUE(keys.send("off 69"));
        waitForStream(program.audioFile(), 0.7);
        *from = on + static_cast<std::size_t>(0.15 * kRate);
        *to = off;
        ASSERT_GT(*to, *from + static_cast<std::size_t>(0.1 * kRate)) << "the stream did not move on";
    }

    // Pixels of a canvas rectangle of the window at zoom 1 (canvas origin at
    // pixel (8, 8)).
    std::vector<std::uint32_t> pixelsOf(int cx, int cy, int w, int h)
    {
        return probe->capture(window, cx + 8, cy + 8, w, h);
    }

    std::unique_ptr<XWindowProbe> probe;
};

bool anyGreen(const std::vector<std::uint32_t>& px)
{
    return std::any_of(px.begin(), px.end(), [](std::uint32_t c) {
        return ((c >> 8) & 0xFF) > 150 && (c >> 16) < 40;  // the selected tint on the icon's light pixels
    });
}

}  // namespace

TEST_F(PanelEditSound, ClickingSawAndDraggingGainChangeTheWaveformAndTheLevel)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    probe = std::make_unique<XWindowProbe>(screen.display());
    ASSERT_TRUE(probe->connected());

    // Oscillator 0's waveform icons from canvas (16, 48), 18 apart: Triangle
    // (the initial patch's) lit, Saw not.
    const auto icon = [&](int i) { return pixelsOf(16 + 18 * i, 48, 16, 16); };
    ASSERT_TRUE(waitUntil([&] { return anyGreen(icon(WAVE_TRIANGLE)); }, 10000)) << "the panels were not drawn";
    ASSERT_FALSE(anyGreen(icon(WAVE_SAW)));

    std::size_t triFrom, triTo;
    playNote(&triFrom, &triTo);

    // A click on the Saw icon's middle.
    xdotool({"mousemove", "--window", win(), std::to_string(8 + 16 + 36 + 8), std::to_string(8 + 48 + 8), "click",
             "1"});
    ASSERT_TRUE(waitUntil([&] { return anyGreen(icon(WAVE_SAW)) && !anyGreen(icon(WAVE_TRIANGLE)); }, 5000))
        << "the click did not select Saw";

    std::size_t sawFrom, sawTo;
    playNote(&sawFrom, &sawTo);

    // The Gain knob (left edge 173.33, top 82, so its centre is at canvas
    // (189.33, 98)) dragged 100 units down in steps: half its 0..4 range
    // down from 4.
    const std::vector<std::uint32_t> knobBefore = pixelsOf(173, 82, 34, 34);
    const int knobX = 8 + 189, knobY = 8 + 98;
    xdotool({"mousemove", "--window", win(), std::to_string(knobX), std::to_string(knobY), "mousedown", "1"});
    for (int dy = 10; dy <= 100; dy += 10) {
        std::this_thread::sleep_for(30ms);
        xdotool({"mousemove", "--window", win(), std::to_string(knobX + dy / 20), std::to_string(knobY + dy)});
    }
    std::this_thread::sleep_for(100ms);
    xdotool({"mouseup", "1"});
    ASSERT_TRUE(waitUntil([&] { return pixelsOf(173, 82, 34, 34) != knobBefore; }, 5000)) << "the knob did not turn";
    std::this_thread::sleep_for(100ms);

    std::size_t quietFrom, quietTo;
    playNote(&quietFrom, &quietTo);

    xdotool({"windowfocus", "--sync", win(), "key", "Escape"});
    int status = -1;
    ASSERT_TRUE(program.waitForExit(10000, &status)) << "Escape did not end the program";
    EXPECT_EQ(status, 0);

    const std::vector<std::int16_t> s = readSamples(program.audioFile());
    ASSERT_GE(s.size(), quietTo);
    const Heard tri = listen(s, triFrom, triTo);
    const Heard saw = listen(s, sawFrom, sawTo);
    const Heard quiet = listen(s, quietFrom, quietTo);
    std::cout << "triangle: " << tri << "\nsaw: " << saw << "\nsaw after the gain drag: " << quiet << "\n";

    // The initial patch: a triangle at gain 4, sustaining at 0.7 of 0.32 x 32767.
    EXPECT_NEAR(tri.peak, 7340, 150);
    EXPECT_LT(std::max(tri.largestRise, tri.largestFall), tri.peak / 10) << "a triangle has no edges";
    EXPECT_EQ(tri.falls, 0);

    // Saw: the same level, rising ramps and one fall through the whole swing per
    // period (440 Hz for the sustained part of the note).
    EXPECT_NEAR(saw.peak, tri.peak, tri.peak / 20);
    EXPECT_LT(saw.largestRise, saw.peak / 10);
    const double sawSeconds = (sawTo - sawFrom) / kRate;
    EXPECT_NEAR(saw.falls, 440.0 * sawSeconds, 3.0) << "one edge per period";

    // Gain 4 -> 2: the same saw at half the level.
    EXPECT_NEAR(quiet.peak, saw.peak / 2.0, saw.peak / 40.0);
    const double quietSeconds = (quietTo - quietFrom) / kRate;
    EXPECT_NEAR(quiet.falls, 440.0 * quietSeconds, 3.0);
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    signal(SIGPIPE, SIG_IGN);  // a keyboard that went away must not end the test
    ::testing::AddGlobalTestEnvironment(new PrivateJack);
    return RUN_ALL_TESTS();
}
