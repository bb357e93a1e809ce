// The on-screen keyboard and the computer keyboard in the real program under
// Xvfb: a key held with the mouse and a letter held on the keyboard (both
// through xdotool) sound in the stream SDL's disk driver captures, and not
// before.
//
// Canvas point (cx, cy) is window pixel (cx + 8, cy + 8) at the start size.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "audio_capture.h"
#include "program_run.h"
#include "ui/palette.h"
#include "virtual_screen.h"
#include "window_text.h"
#include "window_user.h"
#include "x_window.h"

namespace {

// The keyboard panel at (430, 540): its title, and spots on two white keys
// halfway down, C3 (the lowest key, which Z plays) and C4.
constexpr int kTitle[2] = {436, 546};
constexpr int kC3[2] = {457, 632};
constexpr int kC4[2] = {632, 632};
constexpr int kLoud = 1000;  // a held note's peak is far above this; silence is 0

class KeyboardE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(screen.start()) << "Xvfb could not start";
        probe = std::make_unique<XWindowProbe>(screen.display());
        ASSERT_TRUE(probe->connected());
        ASSERT_TRUE(program.start(screen.display()));
        window = probe->waitForWindow("Quavermill", 20000);
        ASSERT_NE(window, 0u) << "no window titled Quavermill appeared";
        text = std::make_unique<WindowText>(*probe, window);
        user = std::make_unique<WindowUser>(screen.display(), window);
        ASSERT_TRUE(text->waitFor("Keyboard", kTitle[0], kTitle[1], palette::kText)) << "no keyboard panel";
    }
    void TearDown() override
    {
        if (window) probe->requestClose(window);
        int status = -1;
        EXPECT_TRUE(program.waitForExit(10000, &status));
        EXPECT_EQ(status, 0);
    }

    // The loudest sample the stream held from the moment the key at `spot`
    // was seen lit, for half a second; `hold` presses, `release` lets go.
    template <class Hold, class Release>
    int peakWhileHeld(const int (&spot)[2], Hold hold, Release release)
    {
        hold();
        EXPECT_TRUE(text->waitForColor(spot[0], spot[1], palette::kKeyLitWhite)) << "the key was not lit";
        const std::size_t from = samplesWritten(program.audioFile());
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const std::size_t to = samplesWritten(program.audioFile());
        release();
        EXPECT_TRUE(text->waitForColor(spot[0], spot[1], palette::kKeyWhite)) << "the key stayed lit";
        EXPECT_GT(to, from + 12000) << "the stream did not run on";
        return peakOf(readSamples(program.audioFile()), from, to);
    }

    VirtualScreen screen;
    std::unique_ptr<XWindowProbe> probe;
    std::unique_ptr<WindowText> text;
    std::unique_ptr<WindowUser> user;
    ProgramRun program;
    unsigned long window = 0;
};

}  // namespace

TEST_F(KeyboardE2E, AKeyHeldWithTheMouseAndALetterHeldOnTheKeyboardSound)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::size_t quiet = samplesWritten(program.audioFile());
    ASSERT_GT(quiet, 0u);
    EXPECT_EQ(peakOf(readSamples(program.audioFile()), 0, quiet), 0) << "sound before any key";

    const int mouse = peakWhileHeld(
        kC4, [&] { user->pressAt(kC4[0], kC4[1]); }, [&] { user->letGo(); });
    EXPECT_GT(mouse, kLoud) << "the key held with the mouse was silent";

    const int letter = peakWhileHeld(
        kC3, [&] { user->keyDown("z"); }, [&] { user->keyUp("z"); });
    EXPECT_GT(letter, kLoud) << "the computer key held was silent";
}
