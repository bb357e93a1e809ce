// The master panel and its boxes end to end, as a user meets them: the real
// program in a virtual screen, clicked and typed at with xdotool, a test
// keyboard playing into it over a private JACK server, its sound captured by
// SDL's disk driver, and what it shows read back from the window's pixels.
//
// Canvas point (cx, cy) is window pixel (cx + 8, cy + 8) at the start size.
// The window draws a frame only when it differs from the last, so every step
// waits for pixels or files, never for a fixed number of frames.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "audio_capture.h"
#include "jack_keyboard.h"
#include "keyboard_program.h"
#include "platform/midi_service.h"
#include "process.h"
#include "program_run.h"
#include "test_files.h"
#include "ui/palette.h"
#include "virtual_screen.h"
#include "window_text.h"
#include "x_window.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr double kRate = 48000.0;

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A colour under the boxes' shade (black at alpha 140).
Color shaded(Color c)
{
    const auto f = [](int v) { return static_cast<std::uint8_t>((v * (255 - 140) + 127) / 255); };
    return Color{f(c.r), f(c.g), f(c.b), 255};
}

// Where things are on the canvas, as the frame loop places them.
constexpr int kMidiLamp[2] = {996, 160}, kPatchesLamp[2] = {996, 191}, kLearnLamp[2] = {996, 222},
              kAboutLamp[2] = {996, 253};
constexpr int kDeviceLineY = 164, kPatchLineY = 195, kPromptY = 226, kMasterTextX = 836;
constexpr int kVolumeKnob[2] = {920, 52};
constexpr int kCutoffKnob[2] = {673, 86};
constexpr int kFilterActiveLamp[2] = {806, 20};
constexpr int kNameField[2] = {400, 114};

// What one held note sounded like in the captured stream.
struct Heard {
    int sustainPeak;
    double frequency;
};

class MenusE2E : public ::testing::Test, protected KeyboardProgram {
protected:
    // The program without a remembered keyboard (the keyboard is there to pick).
    void startFresh()
    {
        ASSERT_TRUE(keys.start());
        ASSERT_TRUE(screen.start()) << "Xvfb could not start";
        ASSERT_TRUE(program.start(screen.display()));
        ASSERT_NO_FATAL_FAILURE(lookAtWindow());
    }
    // The program with the keyboard remembered and connected.
    void startRemembering()
    {
        ASSERT_NO_FATAL_FAILURE(startProgram());
        ASSERT_NO_FATAL_FAILURE(lookAtWindow());
    }
    void lookAtWindow()
    {
        probe = std::make_unique<XWindowProbe>(screen.display());
        ASSERT_TRUE(probe->connected());
        window = probe->waitForWindow("Quavermill", 20000);
        ASSERT_NE(window, 0u) << "no window titled Quavermill appeared";
        text = std::make_unique<WindowText>(*probe, window);
    }

    void xdotool(std::vector<std::string> args)
    {
        args.insert(args.begin(), "xdotool");
        runAndCapture(args, {{"DISPLAY", screen.display()}});
    }
    void click(int cx, int cy)
    {
        xdotool({"mousemove", "--window", std::to_string(window), std::to_string(cx + 8), std::to_string(cy + 8),
                 "click", "1"});
    }
    void click(const int (&at)[2]) { click(at[0], at[1]); }
    // Turns a knob: press on it, move dy canvas units (up is positive), let go.
    void drag(const int (&at)[2], int dy)
    {
        const std::string w = std::to_string(window), x = std::to_string(at[0] + 8);
        xdotool({"mousemove", "--window", w, x, std::to_string(at[1] + 8), "mousedown", "1", "sleep", "0.2",
                 "mousemove", "--window", w, x, std::to_string(at[1] + 8 - dy), "sleep", "0.2", "mouseup", "1"});
    }
    void typeText(const std::string& t)
    {
        xdotool({"windowfocus", "--sync", std::to_string(window), "type", "--delay", "40", t});
    }
    void key(const std::string& name) { xdotool({"windowfocus", "--sync", std::to_string(window), "key", name}); }

    // Holds a note for 0.6 s and lets it ring out.
    Heard play(int note)
    {
        const fs::path audio = program.audioFile();
        waitForStream(audio, 0.2);
        EXPECT_TRUE(keys.send("on " + std::to_string(note)));
        const std::size_t on = samplesWritten(audio);
        waitForStream(audio, 0.6);
        const std::size_t off = samplesWritten(audio);
        EXPECT_TRUE(keys.send("off " + std::to_string(note)));
        waitForStream(audio, 0.5);
        const std::vector<std::int16_t> s = readSamples(audio);
        const std::size_t from = on + static_cast<std::size_t>(0.25 * kRate);
        return Heard{peakOf(s, from, off), frequencyOf(s, from, off, kRate)};
    }

    bool waitForFile(const fs::path& path, const std::string& content, int timeoutMs = 5000)
    {
        return waitUntil([&] { return readText(path.string()) == content; }, timeoutMs);
    }
    // The number a patch file holds for key; NaN when it has none.
    static float patchValue(const fs::path& file, const std::string& key)
    {
        const std::string text = readText(file.string());
        const std::size_t at = text.find("\"" + key + "\": ");
        return at == std::string::npos ? NAN : std::strtof(text.c_str() + at + key.size() + 4, nullptr);
    }

    std::unique_ptr<XWindowProbe> probe;
    std::unique_ptr<WindowText> text;
};

}  // namespace

TEST_F(MenusE2E, KeyboardPickedInTheMidiMenuPlaysAndIsConnectedAgainAfterARestart)
{
    ASSERT_NO_FATAL_FAILURE(startFresh());
    EXPECT_TRUE(text->waitFor("Not connected", kMasterTextX, kDeviceLineY, palette::kTextDim));

    // The row the program's scan gives the keyboard is the one a scan here gives it.
    MidiServicePort ports[16];
    const int count = midiServiceListInputs(ports, 16);
    const int row = findListed(ports, count, keys.name());
    ASSERT_GE(row, 0) << namesOf(ports, count);
    ASSERT_LT(row, 10);
    const std::string rowText = "[" + std::to_string(row) + ":0] " + keys.name();
    const int rowY = 148 + 16 * row;

    click(kMidiLamp);
    ASSERT_TRUE(text->waitFor("MIDI Devices", 306, 106, palette::kText)) << "the MIDI menu did not open";
    ASSERT_TRUE(text->waitFor(rowText, 310, rowY + 2, palette::kText)) << rowText;
    click(400, rowY + 7);
    ASSERT_TRUE(waitUntil([&] { return connectionsOf(keys.name()) == 1; }, 10000)) << "not connected";
    EXPECT_TRUE(text->waitFor(rowText, 310, rowY + 2, palette::kLampGreen)) << "the row did not turn green";
    EXPECT_TRUE(waitForFile(program.folder() / "config" / "last_device.txt", keys.name() + "\n"));

    click(706, 108);  // the close tile
    EXPECT_TRUE(text->waitFor(keys.name(), kMasterTextX, kDeviceLineY, palette::kLampGreen)) << "the master panel names no device";
    EXPECT_TRUE(text->waitForColor(615, 250, palette::kBackground)) << "the menu did not close";
    const Heard first = play(69);
    EXPECT_NEAR(first.sustainPeak, 7340, 100);
    EXPECT_NEAR(first.frequency, 440.0, 0.5);
    ASSERT_NO_FATAL_FAILURE(endProgram());

    ASSERT_TRUE(program.start(screen.display()));
    ASSERT_NO_FATAL_FAILURE(lookAtWindow());
    ASSERT_TRUE(waitUntil([&] { return connectionsOf(keys.name()) == 1; }, 10000)) << "not reconnected";
    EXPECT_TRUE(text->waitFor(keys.name(), kMasterTextX, kDeviceLineY, palette::kLampGreen));
    EXPECT_NEAR(play(72).frequency, 523.251, 0.5);
    ASSERT_NO_FATAL_FAILURE(endProgram());
}

TEST_F(MenusE2E, LearnedControllerIsSavedForTheKeyboardAndMovesTheCutoff)
{
    ASSERT_NO_FATAL_FAILURE(startRemembering());
    click(kFilterActiveLamp);  // the filter is off in the initial patch

    click(kLearnLamp);
    ASSERT_TRUE(text->waitFor("Click a ctrl", kMasterTextX, kPromptY, palette::kYellow));
    click(kCutoffKnob);
    ASSERT_TRUE(text->waitFor("Wiggle CC...", kMasterTextX, kPromptY, palette::kYellow));
    ASSERT_TRUE(keys.send("cc 74 64"));
    const fs::path mapping = program.folder() / "config" / "cc_Test_Keyboard_Test_Keys.cfg";
    ASSERT_TRUE(waitForFile(mapping, "74 400 20.000000 20000.000000\n"))
        << "the mapping file holds: " << readText(mapping.string());
    EXPECT_TRUE(text->waitForGone("Wiggle CC...", kMasterTextX, kPromptY, palette::kYellow)) << "the prompt stayed";

    // Controller 74 now sweeps the cutoff: wide open, then down to 20 Hz.
    const fs::path audio = program.audioFile();
    ASSERT_TRUE(keys.send("cc 74 127"));
    ASSERT_TRUE(keys.send("on 57"));
    const std::size_t on = samplesWritten(audio);
    waitForStream(audio, 0.6);
    const std::size_t closing = samplesWritten(audio);
    ASSERT_TRUE(keys.send("cc 74 0"));
    waitForStream(audio, 0.6);
    const std::size_t off = samplesWritten(audio);
    ASSERT_TRUE(keys.send("off 57"));
    waitForStream(audio, 0.3);
    ASSERT_NO_FATAL_FAILURE(endProgram());

    const std::vector<std::int16_t> s = readSamples(audio);
    const int open = peakOf(s, on + static_cast<std::size_t>(0.25 * kRate), closing);
    const int closed = peakOf(s, closing + static_cast<std::size_t>(0.25 * kRate), off);
    std::cout << "peak with the cutoff at 20000 Hz: " << open << ", at 20 Hz: " << closed << "\n";
    EXPECT_GT(open, 3000) << "the note was not heard";
    EXPECT_LT(closed * 4, open) << "closing the cutoff by controller 74 did not darken the sound (" << open
                                << " -> " << closed << ")";
}

// With no device connected, a knob learned from a controller that came in
// through the program's own port keeps its binding in a file of that port's
// own, and the controller moves the knob again after a restart.
TEST_F(MenusE2E, KnobLearnedOverTheOwnPortWithNoDeviceStillMovesAfterARestart)
{
    const fs::path mapping = program.folder() / "config" / "cc_Quavermill_MIDI_In.cfg";
    // The program as started afresh: the keyboard patched to its own port.
    const auto patchKeyboard = [&] {
        ASSERT_TRUE(waitUntil([&] { return connectionsOf(kOwnPort) == 0; }, 10000)) << "no own port";
        ASSERT_TRUE(patch(keys.name(), kOwnPort));
        ASSERT_TRUE(waitUntil([&] { return connectionsOf(kOwnPort) == 1; }, 5000));
        EXPECT_TRUE(text->waitFor("Not connected", kMasterTextX, kDeviceLineY, palette::kTextDim));
    };
    ASSERT_NO_FATAL_FAILURE(startFresh());
    ASSERT_NO_FATAL_FAILURE(patchKeyboard());

    click(kLearnLamp);
    ASSERT_TRUE(text->waitFor("Click a ctrl", kMasterTextX, kPromptY, palette::kYellow));
    click(kCutoffKnob);
    ASSERT_TRUE(text->waitFor("Wiggle CC...", kMasterTextX, kPromptY, palette::kYellow));
    ASSERT_TRUE(keys.send("cc 74 64"));
    ASSERT_TRUE(waitForFile(mapping, "74 400 20.000000 20000.000000\n"))
        << "the own port's mapping file holds: " << readText(mapping.string());
    EXPECT_TRUE(text->waitForGone("Wiggle CC...", kMasterTextX, kPromptY, palette::kYellow)) << "the prompt stayed";
    EXPECT_EQ(filesIn(program.folder() / "config"), std::set<std::string>{"cc_Quavermill_MIDI_In.cfg"});
    ASSERT_NO_FATAL_FAILURE(endProgram());

    ASSERT_TRUE(program.start(screen.display()));
    ASSERT_NO_FATAL_FAILURE(lookAtWindow());
    ASSERT_NO_FATAL_FAILURE(patchKeyboard());
    click(kFilterActiveLamp);  // the filter is off in the initial patch

    // Controller 74 sweeps the cutoff: wide open, then down to 20 Hz.
    const fs::path audio = program.audioFile();
    waitForStream(audio, 0.2);
    ASSERT_TRUE(keys.send("cc 74 127"));
    ASSERT_TRUE(keys.send("on 57"));
    const std::size_t on = samplesWritten(audio);
    waitForStream(audio, 0.6);
    const std::size_t closing = samplesWritten(audio);
    ASSERT_TRUE(keys.send("cc 74 0"));
    waitForStream(audio, 0.6);
    const std::size_t off = samplesWritten(audio);
    ASSERT_TRUE(keys.send("off 57"));
    waitForStream(audio, 0.3);
    ASSERT_NO_FATAL_FAILURE(endProgram());

    const std::vector<std::int16_t> s = readSamples(audio);
    const int open = peakOf(s, on + static_cast<std::size_t>(0.25 * kRate), closing);
    const int closed = peakOf(s, closing + static_cast<std::size_t>(0.25 * kRate), off);
    std::cout << "after the restart, peak with the cutoff at 20000 Hz: " << open << ", at 20 Hz: " << closed << "\n";
    EXPECT_GT(open, 3000) << "the note was not heard";
    EXPECT_LT(closed * 4, open) << "controller 74 did not move the cutoff after the restart (" << open << " -> "
                                << closed << ")";
}

TEST_F(MenusE2E, AboutLampOpensTheAboutBoxAndItsCloseTileClosesIt)
{
    ASSERT_NO_FATAL_FAILURE(startFresh());
    ASSERT_TRUE(text->waitForColor(615, 250, palette::kBackground));
    click(kAboutLamp);
    EXPECT_TRUE(text->waitFor("About Quavermill", 308, 166, palette::kText)) << "no About box";
    EXPECT_TRUE(text->waitForColor(615, 250, palette::kBody));
    EXPECT_TRUE(text->waitForColor(5, 5, shaded(palette::kBackground))) << "the window is not darkened";
    click(704, 170);
    EXPECT_TRUE(text->waitForColor(615, 250, palette::kBackground)) << "the About box is still there";
    EXPECT_TRUE(text->waitForColor(5, 5, palette::kBackground));
    ASSERT_NO_FATAL_FAILURE(endProgram());
}

TEST_F(MenusE2E, PatchesAreSavedLoadedStarredFilteredAndResetInTheBrowser)
{
    ASSERT_NO_FATAL_FAILURE(startRemembering());
    const fs::path patches = program.folder() / "patches";

    click(kPatchesLamp);
    ASSERT_TRUE(text->waitFor("Patches", 306, 86, palette::kText)) << "the browser did not open";
    ASSERT_TRUE(text->waitFor("(No patches found.)", 306, 159, palette::kTextDim));

    // Save under a typed name.
    click(kNameField);
    typeText("Pad 1");
    key("Return");
    ASSERT_TRUE(waitUntil([&] { return fs::exists(patches / "Pad 1.json"); }, 5000)) << "Pad 1.json not written";
    EXPECT_TRUE(text->waitFor("Pad 1", 310, 159, palette::kLampGreen)) << "the list does not show Pad 1 as current";
    EXPECT_TRUE(text->waitFor("Pad 1", kMasterTextX, kPatchLineY, shaded(palette::kLampGreen)))
        << "the master panel does not show Pad 1";

    // Turn the volume up and save again over it, answering the question.
    drag(kVolumeKnob, 50);
    click(kNameField);
    key("Return");
    ASSERT_TRUE(text->waitFor("Overwrite 'Pad 1'?", 310, 108, palette::kAmber)) << "no overwrite question";
    EXPECT_FLOAT_EQ(patchValue(patches / "Pad 1.json", "master_volume"), 0.8f) << "written before the answer";
    click(644, 114);  // "Yes"
    EXPECT_TRUE(waitUntil([&] { return patchValue(patches / "Pad 1.json", "master_volume") == 1.0f; }, 5000));

    // A second patch, quieter.
    drag(kVolumeKnob, -60);
    click(kNameField);  // selects "Pad 1": the typing replaces it
    typeText("Pad 2");
    key("Return");
    ASSERT_TRUE(waitUntil([&] { return patchValue(patches / "Pad 2.json", "master_volume") == 0.7f; }, 5000));

    // Arrow keys load what they move onto.
    click(400, 131);  // off the name field
    key("Up");
    ASSERT_TRUE(text->waitFor("Pad 1", kMasterTextX, kPatchLineY, shaded(palette::kLampGreen))) << "Up did not load Pad 1";
    key("Down");
    ASSERT_TRUE(text->waitFor("Pad 2", kMasterTextX, kPatchLineY, shaded(palette::kLampGreen))) << "Down did not load Pad 2";
    EXPECT_NEAR(play(69).sustainPeak, 7340 * 0.7 / 0.8, 100) << "Pad 2's volume is not heard";

    // Star Pad 1 and show the favourites only.
    click(706, 164);
    EXPECT_TRUE(waitForFile(patches / "favorites.txt", "Pad 1\n"));
    click(600, 143);
    EXPECT_TRUE(text->waitFor("* Favs", 589, 137, palette::kYellow));
    EXPECT_TRUE(text->waitFor("Pad 1", 310, 159, palette::kText));
    EXPECT_TRUE(text->waitForColor(430, 310, palette::kInitFill)) << "the bottom bar moved";
    EXPECT_FALSE(text->shows("Pad 2", 310, 175, palette::kLampGreen));

    // Init, confirmed: no patch, and the initial sound.
    click(428, 306);
    ASSERT_TRUE(text->waitFor("Clear to init?", 318, 177, palette::kAmber));
    click(400, 215);  // "Yes"
    ASSERT_TRUE(text->waitFor("No patch", kMasterTextX, kPatchLineY, shaded(palette::kTextDim)));
    const Heard initial = play(69);
    EXPECT_NEAR(initial.sustainPeak, 7340, 100);
    EXPECT_NEAR(initial.frequency, 440.0, 0.5);

    // Escape while the name field takes the keys closes the browser, saving
    // nothing, and the program runs on; with no box open it ends the program.
    click(kNameField);
    typeText("abc");
    ASSERT_TRUE(text->waitFor("abc", 310, 108, palette::kText));
    key("Escape");
    EXPECT_TRUE(text->waitForColor(615, 250, palette::kBackground)) << "the browser did not close";
    EXPECT_TRUE(text->waitFor("No patch", kMasterTextX, kPatchLineY, palette::kTextDim));
    waitForStream(program.audioFile(), 0.3);  // the program plays on
    EXPECT_EQ(::waitpid(program.pid(), nullptr, WNOHANG), 0) << "Escape ended the program with the browser open";
    ASSERT_NO_FATAL_FAILURE(endProgram());
    EXPECT_FALSE(fs::exists(patches / "abc.json"));
}

TEST_F(MenusE2E, TheEditedSoundIsShownAndHeardAgainAfterARestart)
{
    ASSERT_NO_FATAL_FAILURE(startRemembering());
    drag(kVolumeKnob, -60);  // 80 % down to 50 %
    // The readout names the value while the pointer rests on the knob.
    xdotool({"mousemove", "--window", std::to_string(window), std::to_string(kVolumeKnob[0] + 8),
             std::to_string(kVolumeKnob[1] + 8)});
    EXPECT_TRUE(text->waitFor("50.0 %", 943, 48, palette::kText)) << "no readout beside the volume knob";
    const Heard edited = play(69);
    EXPECT_NEAR(edited.sustainPeak, 7340 * 0.5 / 0.8, 100);
    ASSERT_NO_FATAL_FAILURE(endProgram());
    const fs::path saved = program.folder() / "config" / "last_sound.json";
    EXPECT_FLOAT_EQ(patchValue(saved, "master_volume"), 0.5f);

    ASSERT_TRUE(program.start(screen.display()));
    ASSERT_NO_FATAL_FAILURE(lookAtWindow());
    ASSERT_TRUE(waitUntil([&] { return connectionsOf(keys.name()) == 1; }, 10000)) << "not reconnected";
    xdotool({"mousemove", "--window", std::to_string(window), std::to_string(kVolumeKnob[0] + 8),
             std::to_string(kVolumeKnob[1] + 8)});
    EXPECT_TRUE(text->waitFor("50.0 %", 943, 48, palette::kText)) << "the knob does not show the saved value";
    EXPECT_NEAR(play(69).sustainPeak, edited.sustainPeak, 60);
    ASSERT_NO_FATAL_FAILURE(endProgram());
}

// Ctrl+Z takes a knob's drag back and Ctrl+Y brings it again; the title
// marks the sound as changed while it differs from the one the program began with.
TEST_F(MenusE2E, CtrlZUndoesADragAndTheTitleMarksTheChangedSound)
{
    ASSERT_NO_FATAL_FAILURE(startRemembering());
    EXPECT_EQ(probe->title(window), "Quavermill");
    drag(kVolumeKnob, -60);  // 80 % down to 50 %
    EXPECT_TRUE(waitUntil([&] { return probe->title(window) == "Quavermill *"; }, 5000)) << probe->title(window);
    const auto readoutShows = [&](const char* value) {
        xdotool({"mousemove", "--window", std::to_string(window), std::to_string(kVolumeKnob[0] + 8),
                 std::to_string(kVolumeKnob[1] + 8)});
        return text->waitFor(value, 943, 48, palette::kText);
    };
    EXPECT_TRUE(readoutShows("50.0 %"));
    key("ctrl+z");
    EXPECT_TRUE(readoutShows("80.0 %")) << "not undone";
    EXPECT_TRUE(waitUntil([&] { return probe->title(window) == "Quavermill"; }, 5000)) << probe->title(window);
    key("ctrl+y");
    EXPECT_TRUE(readoutShows("50.0 %")) << "not redone";
    key("ctrl+shift+z");  // nothing left to redo
    key("ctrl+z");
    EXPECT_TRUE(readoutShows("80.0 %"));
    ASSERT_NO_FATAL_FAILURE(endWithEscape(program, screen, window));
}

TEST_F(MenusE2E, ALastSoundFileOfJunkOrOfTwoMegabytesGivesTheInitialSound)
{
    const fs::path config = program.folder() / "config";
    putFile(config / "last_sound_name.txt", "Lead 1\n");
    for (const std::string& content : {std::string("\x7f" "ELF\x02 not a patch {{{ \"\"\""),
                                       "{\n  \"master_volume\": 0.1,\n" + std::string(2 * 1024 * 1024, ' ')}) {
        SCOPED_TRACE(content.size());
        putFile(config / "last_sound.json", content);
        if (!probe) {
            ASSERT_NO_FATAL_FAILURE(startRemembering());
        } else {
            ASSERT_TRUE(program.start(screen.display()));
            ASSERT_NO_FATAL_FAILURE(lookAtWindow());
            ASSERT_TRUE(waitUntil([&] { return connectionsOf(keys.name()) == 1; }, 10000)) << "not reconnected";
        }
        EXPECT_TRUE(text->waitFor("No patch", kMasterTextX, kPatchLineY, palette::kTextDim));
        const Heard initial = play(69);
        EXPECT_NEAR(initial.sustainPeak, 7340, 100);
        EXPECT_NEAR(initial.frequency, 440.0, 0.5);
        ASSERT_NO_FATAL_FAILURE(endProgram());
    }
}

TEST_F(MenusE2E, ProgramChangeLoadsThatPatchOfTheFolderAndNothingPastTheEnd)
{
    // Three patches that differ in pitch, and a folder, which is not counted.
    const fs::path patches = program.folder() / "patches";
    fs::create_directories(patches / "0 Folder");
    putFile(patches / "Alpha.json", "{\n  \"osc0_octave\": -1\n}\n");
    putFile(patches / "Bravo.json", "{\n  \"osc0_octave\": -2\n}\n");
    putFile(patches / "Charlie.json", "{\n  \"osc0_octave\": 1\n}\n");
    ASSERT_NO_FATAL_FAILURE(startRemembering());

    ASSERT_TRUE(keys.send("raw C0 02"));  // the third patch, on channel 1
    EXPECT_TRUE(text->waitFor("Charlie", kMasterTextX, kPatchLineY, palette::kLampGreen)) << "its name is not shown";
    EXPECT_NEAR(play(69).frequency, 880.0, 1.0);

    ASSERT_TRUE(keys.send("raw C9 03"));  // past the last patch
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(text->shows("Charlie", kMasterTextX, kPatchLineY, palette::kLampGreen));
    EXPECT_NEAR(play(69).frequency, 880.0, 1.0);

    ASSERT_TRUE(keys.send("raw C3 00"));
    EXPECT_TRUE(text->waitFor("Alpha", kMasterTextX, kPatchLineY, palette::kLampGreen));
    EXPECT_NEAR(play(69).frequency, 220.0, 0.5);
    ASSERT_NO_FATAL_FAILURE(endProgram());
}

// The journey of a patch's name: loaded from a folder, kept while the
// browser goes up (".."), and after a restart with the browser back in its
// folder; Escape with a question open closes the question only.
TEST_F(MenusE2E, TheLoadedPatchsNameAndFolderOutliveFolderChangesAndARestart)
{
    const fs::path patches = program.folder() / "patches";
    putFile(patches / "Keys" / "Organ.json", "{\n  \"master_volume\": 0.4\n}\n");
    ASSERT_NO_FATAL_FAILURE(startRemembering());
    click(kPatchesLamp);
    ASSERT_TRUE(text->waitFor("> Keys", 310, 159, palette::kSkyBlue));
    click(400, 164);  // into Keys
    ASSERT_TRUE(text->waitFor("Patches / Keys", 306, 86, palette::kText));
    click(400, 180);  // Organ, under ".."
    ASSERT_TRUE(text->waitFor("Organ", kMasterTextX, kPatchLineY, shaded(palette::kLampGreen)));
    click(400, 164);  // ".."
    ASSERT_TRUE(text->waitFor("Patches", 306, 86, palette::kText));
    EXPECT_TRUE(text->waitFor("Organ", kMasterTextX, kPatchLineY, shaded(palette::kLampGreen))) << "the name went with the folder";
    EXPECT_FALSE(text->shows("No patch", kMasterTextX, kPatchLineY, shaded(palette::kTextDim)));

    // Init's question on top: the first Escape closes it, the second the browser.
    click(428, 306);
    ASSERT_TRUE(text->waitFor("Clear to init?", 318, 177, palette::kAmber));
    key("Escape");
    EXPECT_TRUE(text->waitFor("Patches", 306, 86, palette::kText));
    EXPECT_FALSE(text->shows("Clear to init?", 318, 177, palette::kAmber));
    key("Escape");
    EXPECT_TRUE(text->waitForColor(615, 250, palette::kBackground)) << "the browser did not close";
    EXPECT_TRUE(text->waitFor("Organ", kMasterTextX, kPatchLineY, palette::kLampGreen));
    ASSERT_NO_FATAL_FAILURE(endWithEscape(program, screen, window));
    EXPECT_EQ(readText((program.folder() / "config" / "last_sound_name.txt").string()), "Keys/Organ\n");

    ASSERT_TRUE(program.start(screen.display()));
    ASSERT_NO_FATAL_FAILURE(lookAtWindow());
    EXPECT_TRUE(text->waitFor("Organ", kMasterTextX, kPatchLineY, palette::kLampGreen)) << "the name is not back";
    EXPECT_TRUE(waitUntil([&] { return probe->title(window) == "Quavermill - Organ"; }, 5000)) << probe->title(window);
    click(kPatchesLamp);
    EXPECT_TRUE(text->waitFor("Patches / Keys", 306, 86, palette::kText)) << "the browser is not back in the folder";
    EXPECT_TRUE(text->waitFor("Organ", 310, 175, palette::kLampGreen));
    key("Escape");  // the browser
    EXPECT_TRUE(text->waitForColor(615, 250, palette::kBackground));
    ASSERT_NO_FATAL_FAILURE(endWithEscape(program, screen, window));
}

// On the first start, with the factory bank and nothing chosen yet, program
// change 2 (the third program) plays the bank's third patch: the first folder's
// third, since the top folder holds folders only.
TEST_F(MenusE2E, AProgramChangeAtTheFirstStartPlaysThatPatchOfTheWholeBank)
{
    fs::copy(FACTORY_BANK_DIR, program.folder() / "patches", fs::copy_options::recursive);
    ASSERT_NO_FATAL_FAILURE(startRemembering());
    ASSERT_TRUE(text->waitFor("No patch", kMasterTextX, kPatchLineY, palette::kTextDim));
    const Heard initial = play(69);
    ASSERT_TRUE(keys.send("raw C0 02"));
    EXPECT_TRUE(text->waitFor("Pulse Width Bass", kMasterTextX, kPatchLineY, palette::kLampGreen)) << "its name is not shown";
    const Heard bass = play(69);
    EXPECT_GT(std::abs(bass.frequency - initial.frequency), 20.0) << "the initial sound still plays";
    EXPECT_GT(std::abs(bass.sustainPeak - initial.sustainPeak), 500) << "the initial sound still plays";
    ASSERT_NO_FATAL_FAILURE(endWithEscape(program, screen, window));
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    signal(SIGPIPE, SIG_IGN);  // a keyboard that went away must not end the test
    ::testing::AddGlobalTestEnvironment(new PrivateJack);
    return RUN_ALL_TESTS();
}
