// A musician's first day with Quavermill, as one journey through the real
// program: in a virtual screen, clicked, dragged, wheeled and typed at with
// xdotool, a test keyboard playing into it over a private JACK server, its
// sound captured by SDL's disk driver and what it shows read back from the
// window's pixels.
//
// Day one starts on an empty working folder, connects the keyboard from the
// MIDI menu, browses to a factory patch and plays it, learns a controller
// and moves it, shapes the sound with a drag and the wheel, saves it under a
// new name and ends with Escape. Day two finds the device, the binding, the
// sound and the saved patch again, stars the patch, and quits.
//
// Once with the program as the build leaves it (its folder with the factory
// bank copied in by the build's own step), once installed with
// `cmake --install` and its data in a temporary XDG_DATA_HOME.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "audio_capture.h"
#include "installed_tree.h"
#include "jack_keyboard.h"
#include "platform/midi_service.h"
#include "process.h"
#include "program_run.h"
#include "temp_dir.h"
#include "test_files.h"
#include "ui/palette.h"
#include "virtual_screen.h"
#include "window_text.h"
#include "window_user.h"
#include "x_window.h"

namespace fs = std::filesystem;

namespace {

constexpr double kRate = 48000.0;

// Where things are on the canvas at the start size.
constexpr int kMidiLamp[2] = {996, 160}, kPatchesLamp[2] = {996, 191}, kLearnLamp[2] = {996, 222};
constexpr int kDeviceLineY = 164, kPatchLineY = 195, kPromptY = 226, kMasterTextX = 836;
constexpr int kVolumeKnob[2] = {920, 52}, kVolumeReadout[2] = {943, 48};
constexpr int kCutoffKnob[2] = {673, 86};
constexpr int kNameField[2] = {400, 114}, kNameText[2] = {310, 108};
constexpr int kBoxSpot[2] = {615, 250};  // inside any open box, background otherwise
// The browser's rows: text at (310, 159 + 16 row), a click on (400, 164 + 16 row),
// the star at (706, 164 + 16 row).
constexpr int kRowTextX = 310, kRowClickX = 400, kStarX = 706;
int rowTextY(int row) { return 159 + 16 * row; }
int rowClickY(int row) { return 164 + 16 * row; }

// The factory patch of the day, where the browser lists it: the first folder
// of the top ("> Bass"), then ".." and the patches in byte order, Sub Bass
// the sixth; saved as "My Sub" it comes second, after "Acid Bass".
const std::string kFactoryPatch = "Bass/Sub Bass.json";
constexpr int kFactoryRow = 6, kSavedRow = 2;
const std::string kSavedName = "My Sub";

// The number a patch file holds for key; NaN when it has none.
float patchValue(const fs::path& file, const std::string& key)
{
    const std::string text = readFile(file);
    const std::size_t at = text.find("\"" + key + "\": ");
    return at == std::string::npos ? NAN : std::strtof(text.c_str() + at + key.size() + 4, nullptr);
}

std::string percent(float value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%.1f %%", value * 100.0f);
    return text;
}

// What one held note sounded like in the captured stream.
struct Heard {
    int peak;
    double frequency;
};

enum class Copy { BuildFolder, Installed };

class FirstDay : public ::testing::TestWithParam<Copy> {
protected:
    void SetUp() override
    {
        if (GetParam() == Copy::BuildFolder) {
            program = std::make_unique<ProgramRun>();
            folder = program->folder();
            // The factory bank as the build copies it beside the program.
            std::string log;
            ASSERT_EQ(runWithOutput({"cmake", "-DSOURCE=" QUAVERMILL_SOURCE_DIR "/assets/patches",
                                     "-DDESTINATION=" + (folder / "patches").string(), "-P",
                                     QUAVERMILL_SOURCE_DIR "/cmake/CopyFactoryPatches.cmake"},
                                    &log),
                      0)
                << log;
        } else {
            std::string log;
            ASSERT_TRUE(cmakeInstall(root.path() / "usr", &log)) << log;
            program = std::make_unique<ProgramRun>(menuEntryProgram(root.path() / "usr"));
            env = {{"XDG_DATA_HOME", dataHome.path().string()}};
            folder = dataHome.path() / "quavermill";
            ASSERT_FALSE(fs::exists(folder));
        }
        ASSERT_TRUE(keys.start());
        ASSERT_TRUE(screen.start()) << "Xvfb could not start";
    }

    void startProgram()
    {
        ASSERT_TRUE(program->start(screen.display(), env));
        probe = std::make_unique<XWindowProbe>(screen.display());
        ASSERT_TRUE(probe->connected());
        window = probe->waitForWindow("Quavermill", 20000);
        ASSERT_NE(window, 0u) << "no window titled Quavermill appeared:\n" << program->output();
        text = std::make_unique<WindowText>(*probe, window);
        user = std::make_unique<WindowUser>(screen.display(), window);
    }

    // Escape with no box open ends the program, well and without a word.
    void endWithEscape()
    {
        ASSERT_TRUE(text->waitForColor(kBoxSpot[0], kBoxSpot[1], palette::kBackground)) << "a box is still open";
        user->key("Escape");
        int status = -1;
        ASSERT_TRUE(program->waitForExit(10000, &status)) << "Escape did not end the program";
        EXPECT_EQ(status, 0);
        EXPECT_EQ(program->ownOutput(), "");
    }
    // Escape with a box open closes it, and the program runs on.
    void closeWithEscape()
    {
        user->key("Escape");
        ASSERT_TRUE(text->waitForColor(kBoxSpot[0], kBoxSpot[1], palette::kBackground)) << "Escape did not close the box";
        EXPECT_EQ(::waitpid(program->pid(), nullptr, WNOHANG), 0) << "Escape ended the program with a box open";
    }

    // Holds a note for 0.6 s and lets it ring out.
    Heard play(int note)
    {
        const fs::path audio = program->audioFile();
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
    // Holds a note while controller 74 goes from 127 to 0: the peaks with the
    // cutoff wide open and then closed.
    std::pair<int, int> sweepCutoff(int note)
    {
        const fs::path audio = program->audioFile();
        EXPECT_TRUE(keys.send("cc 74 127"));
        EXPECT_TRUE(keys.send("on " + std::to_string(note)));
        const std::size_t on = samplesWritten(audio);
        waitForStream(audio, 0.6);
        const std::size_t closing = samplesWritten(audio);
        EXPECT_TRUE(keys.send("cc 74 0"));
        waitForStream(audio, 0.6);
        const std::size_t off = samplesWritten(audio);
        EXPECT_TRUE(keys.send("off " + std::to_string(note)));
        waitForStream(audio, 0.3);
        const std::vector<std::int16_t> s = readSamples(audio);
        const auto settle = static_cast<std::size_t>(0.25 * kRate);
        return {peakOf(s, on + settle, closing), peakOf(s, closing + settle, off)};
    }
    bool waitForFile(const fs::path& path, const std::string& content)
    {
        return waitUntil([&] { return readFile(path) == content; }, 5000);
    }

    // The program goes first when a test ends, before the screen and the
    // keyboard it uses.
    TempDir root, dataHome;
    TestKeyboard keys{"Test Keys", "Test Keyboard"};
    VirtualScreen screen;
    EnvOverrides env;
    fs::path folder;  // where the program keeps the user's files
    std::unique_ptr<ProgramRun> program;
    std::unique_ptr<XWindowProbe> probe;
    std::unique_ptr<WindowText> text;
    std::unique_ptr<WindowUser> user;
    unsigned long window = 0;
};

}  // namespace

TEST_P(FirstDay, FromAnEmptyFolderToAStarredPatchOfOnesOwn)
{
    const fs::path patches = folder / "patches", config = folder / "config";
    const fs::path saved = patches / "Bass" / (kSavedName + ".json");
    const fs::path mapping = config / "cc_Test_Keyboard_Test_Keys.cfg";

    // ---- Day one: nothing remembered, the factory bank there to browse.
    ASSERT_NO_FATAL_FAILURE(startProgram());
    EXPECT_TRUE(holdsTheFactoryBank(patches));
    EXPECT_FALSE(fs::exists(config / "last_device.txt"));
    EXPECT_TRUE(text->waitFor("Not connected", kMasterTextX, kDeviceLineY, palette::kTextDim));
    EXPECT_TRUE(text->waitFor("No patch", kMasterTextX, kPatchLineY, palette::kTextDim));

    // The keyboard, picked in the MIDI menu.
    MidiServicePort ports[16];
    const int count = midiServiceListInputs(ports, 16);
    const int row = findListed(ports, count, keys.name());
    ASSERT_GE(row, 0) << namesOf(ports, count);
    ASSERT_LT(row, 10);
    const std::string rowText = "[" + std::to_string(row) + ":0] " + keys.name();
    user->click(kMidiLamp[0], kMidiLamp[1]);
    ASSERT_TRUE(text->waitFor("MIDI Devices", 306, 106, palette::kText)) << "the MIDI menu did not open";
    ASSERT_TRUE(text->waitFor(rowText, 310, 150 + 16 * row, palette::kText)) << rowText;
    user->click(400, 155 + 16 * row);
    ASSERT_TRUE(waitUntil([&] { return connectionsOf(keys.name()) == 1; }, 10000)) << "not connected";
    EXPECT_TRUE(waitForFile(config / "last_device.txt", keys.name() + "\n"));
    ASSERT_NO_FATAL_FAILURE(closeWithEscape());
    EXPECT_TRUE(text->waitFor(keys.name(), kMasterTextX, kDeviceLineY, palette::kLampGreen));

    // A factory patch, browsed to and played: an octave below the initial sound.
    user->click(kPatchesLamp[0], kPatchesLamp[1]);
    ASSERT_TRUE(text->waitFor("Patches", 306, 86, palette::kText)) << "the browser did not open";
    ASSERT_TRUE(text->waitFor("> Bass", kRowTextX, rowTextY(0), palette::kSkyBlue)) << "no factory folders listed";
    user->click(kRowClickX, rowClickY(0));
    ASSERT_TRUE(text->waitFor("Sub Bass", kRowTextX, rowTextY(kFactoryRow), palette::kText)) << "Bass was not opened";
    user->click(kRowClickX, rowClickY(kFactoryRow));
    ASSERT_TRUE(text->waitFor("Sub Bass", kRowTextX, rowTextY(kFactoryRow), palette::kLampGreen)) << "Sub Bass was not loaded";
    ASSERT_NO_FATAL_FAILURE(closeWithEscape());
    EXPECT_TRUE(text->waitFor("Sub Bass", kMasterTextX, kPatchLineY, palette::kLampGreen));
    const Heard factory = play(69);
    std::cout << "Sub Bass: peak " << factory.peak << " at " << factory.frequency << " Hz\n";
    EXPECT_NEAR(factory.frequency, 220.0, 1.0);
    EXPECT_GT(factory.peak, 1000);

    // The cutoff learned from controller 74 and swept with it.
    user->click(kLearnLamp[0], kLearnLamp[1]);
    ASSERT_TRUE(text->waitFor("Click a ctrl", kMasterTextX, kPromptY, palette::kYellow));
    user->click(kCutoffKnob[0], kCutoffKnob[1]);
    ASSERT_TRUE(text->waitFor("Wiggle CC...", kMasterTextX, kPromptY, palette::kYellow));
    ASSERT_TRUE(keys.send("cc 74 64"));
    ASSERT_TRUE(waitForFile(mapping, "74 400 20.000000 20000.000000\n")) << "the mapping holds: " << readFile(mapping);
    EXPECT_TRUE(text->waitForGone("Wiggle CC...", kMasterTextX, kPromptY, palette::kYellow));
    const auto [open, closed] = sweepCutoff(69);
    std::cout << "controller 74 at 127: peak " << open << ", at 0: " << closed << "\n";
    EXPECT_LT(closed * 4, open) << "closing the cutoff by controller 74 did not darken the sound";
    ASSERT_TRUE(keys.send("cc 74 127"));  // left wide open
    const Heard opened = play(69);

    // The volume shaped: dragged down 60 units (30 % of its range), then two
    // notches of the wheel up (1 % each).
    const float factoryVolume = patchValue(patches / kFactoryPatch, "master_volume");
    ASSERT_FALSE(std::isnan(factoryVolume));
    user->drag(kVolumeKnob[0], kVolumeKnob[1], -60);
    user->hover(kVolumeKnob[0], kVolumeKnob[1]);
    EXPECT_TRUE(text->waitFor(percent(factoryVolume - 0.30f), kVolumeReadout[0], kVolumeReadout[1], palette::kText))
        << "the drag did not take the volume to " << percent(factoryVolume - 0.30f);
    const float shapedVolume = factoryVolume - 0.30f + 0.02f;
    user->wheel(kVolumeKnob[0], kVolumeKnob[1], 2);
    EXPECT_TRUE(text->waitFor(percent(shapedVolume), kVolumeReadout[0], kVolumeReadout[1], palette::kText))
        << "the wheel did not take the volume to " << percent(shapedVolume);
    const Heard shaped = play(69);
    std::cout << "cutoff open: peak " << opened.peak << "; shaped: " << shaped.peak << "\n";
    EXPECT_NEAR(shaped.peak, opened.peak * shapedVolume / factoryVolume, opened.peak * 0.03);

    // Saved under a name of its own in the folder it came from.
    user->click(kPatchesLamp[0], kPatchesLamp[1]);
    ASSERT_TRUE(text->waitFor("Patches", 306, 86, palette::kText));
    user->click(kNameField[0], kNameField[1]);
    ASSERT_TRUE(text->waitFor("Sub Bass", kNameText[0], kNameText[1], palette::kText)) << "the name field is not Sub Bass";
    user->keys(std::vector<std::string>(8, "BackSpace"));
    ASSERT_TRUE(text->waitForGone("Sub", kNameText[0], kNameText[1], palette::kText)) << "the name was not cleared";
    user->type(kSavedName);
    ASSERT_TRUE(text->waitFor(kSavedName, kNameText[0], kNameText[1], palette::kText));
    user->key("Return");
    ASSERT_TRUE(waitUntil([&] { return fs::is_regular_file(saved); }, 5000)) << saved << " was not written";
    EXPECT_NEAR(patchValue(saved, "master_volume"), shapedVolume, 1e-4);
    EXPECT_NEAR(patchValue(saved, "filter_cutoff"), 20000.0f, 1.0f);
    EXPECT_TRUE(text->waitFor(kSavedName, kRowTextX, rowTextY(kSavedRow), palette::kLampGreen)) << "the list does not show it";
    EXPECT_NE(readFile(patches / kFactoryPatch), readFile(saved));

    // Escape closes the browser, and with nothing open ends the day.
    ASSERT_NO_FATAL_FAILURE(closeWithEscape());
    ASSERT_NO_FATAL_FAILURE(endWithEscape());
    // The name of the sound kept with its folder, so the browser opens there.
    EXPECT_EQ(readFile(config / "last_sound_name.txt"), "Bass/" + kSavedName + "\n");
    EXPECT_NEAR(patchValue(config / "last_sound.json", "master_volume"), shapedVolume, 1e-4);
    if (GetParam() == Copy::Installed) {
        EXPECT_EQ(filesIn(root.path() / "usr" / "bin"), (std::set<std::string>{"quavermill", "quavermill-render"}))
            << "something was written beside the installed program";
        EXPECT_TRUE(holdsTheFactoryBank(root.path() / "usr/share/quavermill/patches"));
    }

    // ---- Day two: the device, the binding, the sound and the patch are all there.
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(waitUntil([&] { return connectionsOf(keys.name()) == 1; }, 10000)) << "not reconnected";
    EXPECT_TRUE(text->waitFor(keys.name(), kMasterTextX, kDeviceLineY, palette::kLampGreen));
    EXPECT_TRUE(text->waitFor(kSavedName, kMasterTextX, kPatchLineY, palette::kLampGreen)) << "the sound's name is not shown";
    user->hover(kVolumeKnob[0], kVolumeKnob[1]);
    EXPECT_TRUE(text->waitFor(percent(shapedVolume), kVolumeReadout[0], kVolumeReadout[1], palette::kText));
    const Heard again = play(69);
    std::cout << "day two: peak " << again.peak << " at " << again.frequency << " Hz\n";
    EXPECT_NEAR(again.peak, shaped.peak, shaped.peak * 0.03) << "the sound is not the one of the evening before";
    EXPECT_NEAR(again.frequency, 220.0, 1.0);
    const auto [openAgain, closedAgain] = sweepCutoff(69);
    EXPECT_LT(closedAgain * 4, openAgain) << "controller 74 no longer moves the cutoff";

    // The browser opens in the saved patch's folder; there it is starred.
    user->click(kPatchesLamp[0], kPatchesLamp[1]);
    ASSERT_TRUE(text->waitFor("Patches / Bass", 306, 86, palette::kText));
    ASSERT_TRUE(text->waitFor(kSavedName, kRowTextX, rowTextY(kSavedRow), palette::kLampGreen))
        << "the saved patch is not listed as the current one";
    user->click(kStarX, rowClickY(kSavedRow));
    EXPECT_TRUE(waitForFile(patches / "favorites.txt", kSavedName + "\n"));
    ASSERT_NO_FATAL_FAILURE(closeWithEscape());
    ASSERT_NO_FATAL_FAILURE(endWithEscape());
}

INSTANTIATE_TEST_SUITE_P(Copies, FirstDay, ::testing::Values(Copy::BuildFolder, Copy::Installed),
                         [](const auto& info) {
                             return std::string(info.param == Copy::BuildFolder ? "BuildFolder" : "Installed");
                         });

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    signal(SIGPIPE, SIG_IGN);  // a keyboard that went away must not end the test
    ::testing::AddGlobalTestEnvironment(new PrivateJack);
    return RUN_ALL_TESTS();
}
