// The real program in a private virtual screen: its window, its colours, its
// silent stream, and how it ends.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio_capture.h"
#include "process.h"
#include "program_run.h"
#include "ui/palette.h"
#include "virtual_screen.h"
#include "wait_until.h"
#include "x_window.h"

namespace {

constexpr long kBackground = rgbOf(palette::kBackground);

// Each test gets its own screen, probe and running program, since the test framework builds a new
// fixture object per test. A fatal failure in SetUp skips the test body, so the bodies can take a
// valid window for granted.
class ProgramE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(screen.start()) << "Xvfb could not start";
        // The order matters: the probe and the program both need the display name of a screen that
        // is already running, and the window can be looked for only once the program has started.
        probe = std::make_unique<XWindowProbe>(screen.display());
        ASSERT_TRUE(probe->connected());
        ASSERT_TRUE(program.start(screen.display()));
        window = probe->waitForWindow("Quavermill", 20000);
        ASSERT_NE(window, 0u) << "no window titled Quavermill appeared";
    }

    void pressEscape()
    {
        // The key goes to whichever window has the focus, so the focus is moved first, and --sync
        // makes xdotool wait for that before it sends Escape.
        runAndCapture({"xdotool", "windowfocus", "--sync", std::to_string(window), "key", "Escape"},
                      {{"DISPLAY", screen.display()}});
    }

    // Members are destroyed in reverse order, so the program goes first, then the probe, and the
    // screen they both use goes last.
    VirtualScreen screen;
    std::unique_ptr<XWindowProbe> probe;
    ProgramRun program;
    unsigned long window = 0;
};

}  // namespace

TEST_F(ProgramE2E, OpensItsWindowWithIconAndBackgroundAndEndsOnEscape)
{
    int w = 0, h = 0;
    ASSERT_TRUE(probe->size(window, &w, &h));
    EXPECT_EQ(w, 1036);
    EXPECT_EQ(h, 726);

    // The icon is set just after the window appears.
    std::vector<std::uint32_t> icon;
    waitUntil([&] { return !(icon = probe->icon(window)).empty(); }, 10000);
    ASSERT_GE(icon.size(), 2u);
    EXPECT_EQ(icon[0], 128u);
    EXPECT_EQ(icon[1], 128u);
    ASSERT_EQ(icon.size(), 2u + 128u * 128u);
    EXPECT_EQ(icon[2] >> 24, 0u) << "the icon's corner is transparent";
    EXPECT_EQ(icon[2 + 64 * 128 + 64] >> 24, 255u) << "the icon's centre is opaque";

    // Once the loop has drawn, the border and the middle show the background.
    const std::pair<int, int> places[] = {{2, 2}, {800, 450}, {1033, 723}};
    waitUntil([&] {
        return std::all_of(std::begin(places), std::end(places),
                           [&](auto at) { return probe->pixel(window, at.first, at.second) == kBackground; });
    }, 10000);
    for (auto [x, y] : places) {
        EXPECT_EQ(probe->pixel(window, x, y), kBackground) << "at " << x << "," << y;
    }

    pressEscape();
    int status = -1;
    ASSERT_TRUE(program.waitForExit(10000, &status)) << "Escape did not end the program";
    EXPECT_EQ(status, 0);
}

TEST_F(ProgramE2E, ClosingTheWindowEndsTheProgramCleanly)
{
    probe->requestClose(window);
    int status = -1;
    ASSERT_TRUE(program.waitForExit(10000, &status)) << "the close button did not end the program";
    EXPECT_EQ(status, 0);
}

TEST_F(ProgramE2E, StreamIsSilentWithNoNotePlaying)
{
    // The disk driver writes the stream in real time: a second and a half of it.
    ASSERT_TRUE(waitUntil([&] { return samplesWritten(program.audioFile()) >= 72000; }, 30000))
        << "the stream stopped at " << samplesWritten(program.audioFile()) << " samples";
    pressEscape();
    int status = -1;
    ASSERT_TRUE(program.waitForExit(10000, &status));
    EXPECT_EQ(status, 0);

    const std::vector<std::int16_t> samples = readSamples(program.audioFile());
    ASSERT_GT(samples.size(), 24000u) << "less than half a second of sound was written";
    size_t loud = 0;
    for (std::int16_t s : samples) loud += s != 0;
    EXPECT_EQ(loud, 0u);
}

TEST_F(ProgramE2E, ResizedWindowIsRedrawnWholeInTheBackground)
{
    probe->resize(window, 1200, 800);
    int w = 0, h = 0;
    waitUntil([&] {
        return probe->size(window, &w, &h) && w == 1200 && probe->pixel(window, 1190, 790) == kBackground;
    }, 10000);
    ASSERT_TRUE(probe->size(window, &w, &h));
    ASSERT_EQ(w, 1200);
    EXPECT_EQ(probe->pixel(window, 1190, 790), kBackground);
    pressEscape();
    int status = -1;
    ASSERT_TRUE(program.waitForExit(10000, &status));
    EXPECT_EQ(status, 0);
}

TEST(ProgramWithoutSound, RunsSilentlyWhenNoAudioDeviceOpens)
{
    VirtualScreen screen;
    ASSERT_TRUE(screen.start()) << "Xvfb could not start";
    XWindowProbe probe(screen.display());
    ProgramRun program;
    ASSERT_TRUE(program.start(screen.display(), {{"SDL_AUDIODRIVER", "no-such-driver"}}));
    const unsigned long window = probe.waitForWindow("Quavermill", 20000);
    ASSERT_NE(window, 0u) << "the program did not come up without a sound device";
    waitUntil([&] { return probe.pixel(window, 800, 450) == kBackground; }, 10000);
    EXPECT_EQ(probe.pixel(window, 800, 450), kBackground);
    probe.requestClose(window);
    int status = -1;
    ASSERT_TRUE(program.waitForExit(10000, &status));
    EXPECT_EQ(status, 0);
}

namespace {

// The line of the program's output that starts with `prefix`, or "".
std::string lineStartingWith(const std::string& output, const std::string& prefix)
{
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        // A last line without a newline runs to the end of the text; start then becomes size + 1,
        // which ends the loop.
        if (end == std::string::npos) end = output.size();
        const std::string line = output.substr(start, end - start);
        // Searching backwards from position 0 can match only at the very start of the line.
        if (line.rfind(prefix, 0) == 0) return line;
        start = end + 1;
    }
    return "";
}

}  // namespace

TEST(ProgramStartUp, WithoutAWindowItSaysWhyAndExitsWithStatus1)
{
    const std::string noDisplay =
        "Quavermill needs a display: no X11 or Wayland display could be opened (is DISPLAY or WAYLAND_DISPLAY set?)";
    struct Case {
        const char* what;
        std::string display;
        EnvOverrides env;
        std::string prefix;    // the start of the program's line
        // Left empty when the text after the prefix is not fixed; the test then asks only that
        // something follows the prefix.
        std::string expected;  // the whole line, when it is fixed
    };
    const Case cases[] = {
        {"DISPLAY and WAYLAND_DISPLAY unset", "", {}, "Quavermill needs a display", noDisplay},
        {"a display nobody answers", ":987654", {}, "Quavermill needs a display", noDisplay},
        {"a video driver that does not exist", "", {{"SDL_VIDEODRIVER", "no-such-driver"}},
         "Quavermill cannot open its window: ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramRun program;
        ASSERT_TRUE(program.start(c.display, c.env));
        int status = -1;
        ASSERT_TRUE(program.waitForExit(5000, &status)) << "still running after 5 s";
        EXPECT_EQ(status, 1);
        const std::string line = lineStartingWith(program.output(), c.prefix);
        EXPECT_FALSE(line.empty()) << "no message in:\n" << program.output();
        if (!c.expected.empty()) {
            EXPECT_EQ(line, c.expected);
        } else {
            EXPECT_GT(line.size(), c.prefix.size()) << "the reason is missing";
        }
        // No sound file may exist after a failed start, which shows that the window is tried
        // before the sound.
        EXPECT_FALSE(std::filesystem::exists(program.audioFile())) << "the sound device was opened";
    }
}

TEST(ProgramSignals, TerminationHangUpAndQuitEndItInOrder)
{
    VirtualScreen screen;
    ASSERT_TRUE(screen.start()) << "Xvfb could not start";
    XWindowProbe probe(screen.display());
    for (const int signal : {SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(strsignal(signal));
        ProgramRun program;
        ASSERT_TRUE(program.start(screen.display(), {}, program.folder().string()));
        const unsigned long window = probe.waitForWindow("Quavermill", 20000);
        ASSERT_NE(window, 0u);
        // Running: frames drawn and the stream going.
        waitUntil([&] { return probe.pixel(window, 2, 2) == kBackground; }, 10000);
        ASSERT_EQ(probe.pixel(window, 2, 2), kBackground) << "no frame was drawn";
        ASSERT_TRUE(waitUntil([&] { return samplesWritten(program.audioFile()) > 0; }, 10000)) << "no stream";

        kill(program.pid(), signal);
        int status = -1;
        ASSERT_TRUE(program.waitForExit(10000, &status)) << "the signal did not end the program";
        EXPECT_EQ(status, 0) << "it died of the signal instead of shutting down";
        EXPECT_EQ(program.ownOutput(), "");
        // The sound device was closed: the stream holds whole buffers of
        // 1024 samples, all of them silent.
        const std::uintmax_t bytes = std::filesystem::file_size(program.audioFile());
        EXPECT_GT(bytes, 0u);
        EXPECT_EQ(bytes % 2048, 0u) << bytes;
        const std::vector<std::int16_t> samples = readSamples(program.audioFile());
        EXPECT_EQ(std::count(samples.begin(), samples.end(), std::int16_t{0}),
                  static_cast<std::ptrdiff_t>(samples.size()));
    }
}

TEST(ProgramStartUp, MemoryOnlyDriverRunsWhenAskedFor)
{
    ProgramRun program;
    ASSERT_TRUE(program.start("", {{"SDL_VIDEODRIVER", "offscreen"}}));
    // Once its sound stream flows, it is past its start-up (a busy machine
    // may take more than a second to get there), and it goes on running.
    waitUntil([&] { return samplesWritten(program.audioFile()) > 0; }, 20000);
    int status = -1;
    EXPECT_FALSE(program.waitForExit(500, &status)) << "ended with " << status << ":\n" << program.output();
    // SDL turns the termination request into a quit: the usual shutdown.
    kill(program.pid(), SIGTERM);
    ASSERT_TRUE(program.waitForExit(10000, &status));
    EXPECT_EQ(status, 0);
}

// At start-up the program clears what its saves left when they were killed
// while they wrote (older than a minute) from the folders it writes, and
// nothing else: no file of the user's, however like theirs its name.
TEST(ProgramStartUp, ClearsWhatKilledSavesLeftAndNothingElse)
{
    ProgramRun program;
    const std::filesystem::path folder = program.folder();
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(2);
    struct Entry {
        const char* path;
        bool aged;
        bool goes;
    };
    const Entry entries[] = {
        {"patches/Lead.json.Ab3dE9.tmp", true, true},
        {"patches/Bass/Deep/Sub Bass.json.zZ09aA.tmp", true, true},
        {"patches/favorites.txt.Qw3rty.tmp", true, true},
        {"config/last_sound.json.Ab3dE9.tmp", true, true},
        {"config/cc_Keys.cfg.Ab3dE9.tmp", true, true},
        {"patches/Pad.json.Ab3dE9.tmp", false, false},  // a save of another copy, running now
        {"patches/notes.txt.Ab3dE9.tmp", true, false},
        {"patches/Bass/favorites.txt.Ab3dE9.tmp", true, false},
        {"patches/Lead.json.Ab3dE.tmp", true, false},
        {"config/photo.png.Ab3dE9.tmp", true, false},
        {"Lead.json.Ab3dE9.tmp", true, false},  // beside the program, where it saves nothing
    };
    for (const Entry& e : entries) {
        const std::filesystem::path path = folder / e.path;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << "words\n";
        if (e.aged) std::filesystem::last_write_time(path, old);
    }
    ASSERT_TRUE(program.start("", {{"SDL_VIDEODRIVER", "offscreen"}}));
    // Once its sound stream flows, it is past its start-up.
    std::error_code ec;
    for (int i = 0; i < 200 && !(std::filesystem::file_size(program.audioFile(), ec) > 0 && !ec); ++i) {
        usleep(50 * 1000);
    }
    for (const Entry& e : entries) {
        EXPECT_EQ(std::filesystem::exists(folder / e.path), !e.goes) << e.path;
    }
    kill(program.pid(), SIGTERM);
    int status = -1;
    ASSERT_TRUE(program.waitForExit(10000, &status));
    EXPECT_EQ(status, 0) << program.output();
}
