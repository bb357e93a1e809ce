// The master panel driven by scripted frames: MIDI learn from its lamp to a
// control change through the real decoder and the device's mapping file, the
// voice lamps, the device and patch lines, and the lamps that open the boxes.
#include <atomic>

#include "menu_fixture.h"
#include "patch_format/patch_file.h"
#include "ui/controls.h"
#include "ui/palette.h"

namespace {

// Places on the canvas, as the frame loop puts the panels.
constexpr float kLampX = 988;                    // the master panel's push lamps
// Tops of the four lamps, 31 units apart. Each lamp's label is drawn at the same y, and the state
// lines on the next line sit 12 units lower, e.g. 152 + 12 = 164 for the device line.
constexpr float kMidiLampY = 152, kPatchesLampY = 183, kLearnLampY = 214, kAboutLampY = 245;
constexpr float kDeviceLineY = 164, kPatchLineY = 195, kPromptY = 226;
constexpr float kTextX = 836;
constexpr float kCutoffX = 673, kCutoffY = 86;  // centre of the filter panel's Cutoff knob

class MasterPanelTest : public MenuTest {
protected:
    // The constants are a lamp's top left corner; 8 units right and down puts the click inside it.
    void clickLamp(float lampY) { clickAt(kLampX + 8, lampY + 8); }
    void controlChange(unsigned int cc, unsigned int value)
    {
        // Status in the low byte, then controller, then value, on channel 0: controller 74 with
        // value 64 becomes 0x404AB0. The call decodes on the test's own thread, so its effect is
        // there on return.
        midiHandleMessage(midi.get(), 0xB0u | (cc << 8) | (value << 16));
    }
    int boundCount() const
    {
        int n = 0;
        // atomic_ref<int> needs a non-const int; the cast only undoes the const of the loop's
        // reference, and the flag is just read.
        for (const CcBinding& b : midi->ccMap) n += std::atomic_ref<int>(const_cast<int&>(b.bound)).load() != 0;
        return n;
    }
    float& cutoff() { return synth->voices[0].filter.cutoff; }
};

}  // namespace

TEST_F(MasterPanelTest, LearningTheCutoffKnobBindsIdAndRangeAndRewritesTheDevicesFile)
{
    // Connected to "Synth In", whose file binds controller 7 to the volume.
    listDevices({MidiDevice{0, 0, "Other Keys"}, MidiDevice{2, 0, "Synth In"}}, 2);
    putFile("config/cc_Synth_In.cfg", "7 300 0.000000 1.000000\n");
    // Without this frame the file's record for control 300 would wait as pending instead of
    // binding during the load, and the count below would be 0.
    loop();  // every knob registers
    uiLoadCcMappingsForDevice(ui.get(), "Synth In");
    ASSERT_EQ(boundCount(), 1);

    clickLamp(kLearnLampY);
    EXPECT_EQ(ui->learnState, LEARN_PICK);
    EXPECT_EQ(textIn(kTextX, kPromptY), "Click a ctrl");
    EXPECT_EQ(colorOf(kTextX, kPromptY), palette::kYellow);
    // The lamp blinks between two yellows every quarter second.
    in.nextFrame().time(10.25);
    loop();
    EXPECT_EQ(tileAt(kLampX, kLearnLampY).index, 7);
    EXPECT_EQ(tileAt(kLampX, kLearnLampY).tint, palette::kYellow);
    // 10.25 s falls in quarter 41, which shows the bright yellow, and 10.5 s in quarter 42, which
    // shows the dark one.
    in.nextFrame().time(10.5);
    loop();
    EXPECT_EQ(tileAt(kLampX, kLearnLampY).tint, palette::kYellowDark);

    clickAt(kCutoffX, kCutoffY);
    EXPECT_EQ(ui->learnState, LEARN_LISTEN);
    EXPECT_EQ(textIn(kTextX, kPromptY), "Wiggle CC...");
    // Read after the pick and before the controller moves, so the later comparison covers the
    // learning message alone.
    const float cutoffBefore = cutoff();

    controlChange(74, 64);  // through the real decoder, as the MIDI thread would
    // The decoder only notes the controller's number while learning is armed; the binding is made
    // when the master panel runs in this frame. The same frame already draws the lamp and prompt
    // as idle.
    loop();
    const CcBinding& b = midi->ccMap[74];
    ASSERT_TRUE(b.bound);
    EXPECT_EQ(b.target, &cutoff());
    EXPECT_EQ(b.controlId, 400);
    // No Shift-drag set a narrower range, so the binding takes the range the knob registered with.
    EXPECT_EQ(b.min, 20.0f);
    EXPECT_EQ(b.max, 20000.0f);
    EXPECT_EQ(ui->learnState, LEARN_IDLE);
    EXPECT_EQ(textIn(kTextX, kPromptY), "");
    EXPECT_EQ(tileAt(kLampX, kLearnLampY).index, 6);
    EXPECT_EQ(tileAt(kLampX, kLearnLampY).tint, palette::kTextDim);
    EXPECT_EQ(cutoff(), cutoffBefore) << "the learning message itself moved the knob";
    // The line loaded for controller 7 is kept, and the new one follows it in order of controller
    // number.
    EXPECT_EQ(readFile("config/cc_Synth_In.cfg"), "7 300 0.000000 1.000000\n74 400 20.000000 20000.000000\n");

    // No frame is needed from here on: a bound controller writes to its target from within the
    // decoder, and 127 lands exactly on the maximum.
    controlChange(74, 127);
    EXPECT_EQ(loadShared(cutoff()), 20000.0f);
}

TEST_F(MasterPanelTest, ClickingTheLearnLampAgainCancelsBeforeOrAfterThePick)
{
    // The connected input has to be in the list, since otherwise a learn would save nothing and
    // the check for a missing file would prove nothing.
    listDevices({MidiDevice{2, 0, "Synth In"}}, 2);
    for (const bool afterPick : {false, true}) {
        SCOPED_TRACE(afterPick ? "after the pick" : "before the pick");
        clickLamp(kLearnLampY);
        if (afterPick) {
            clickAt(kCutoffX, kCutoffY);
            ASSERT_EQ(ui->learnState, LEARN_LISTEN);
            ASSERT_EQ(std::atomic_ref<int>(midi->learnArmed).load(), 1);
        }
        clickLamp(kLearnLampY);
        EXPECT_EQ(ui->learnState, LEARN_IDLE);
        EXPECT_EQ(ui->learnControlId, -1);
        EXPECT_EQ(ui->learnTarget, nullptr);
        EXPECT_EQ(std::atomic_ref<int>(midi->learnArmed).load(), 0);
        EXPECT_EQ(textIn(kTextX, kPromptY), "");

        // A controller that arrives afterwards binds nothing.
        controlChange(21, 90);
        // Gives the panel its chance to complete a learn, which must find no captured controller.
        loop();
        EXPECT_EQ(std::atomic_ref<int>(midi->learnedCc).load(), -1);
        EXPECT_EQ(boundCount(), 0);
        EXPECT_FALSE(std::filesystem::exists("config/cc_Synth_In.cfg"));
    }
}

TEST_F(MasterPanelTest, VoiceLampsShowTheVoicesThatSound)
{
    for (int v : {0, 1, 5}) storeShared(synth->voices[v].active, 1);
    loop();
    for (int i = 0; i < kVoiceCount; ++i) {
        const bool on = i == 0 || i == 1 || i == 5;
        // Four lamps to a row, 18 units apart both ways: voice 5 is at x = 920 + 18 * 1 = 938, y =
        // 106 + 18 * 1 = 124.
        const DrawnTile t = tileAt(920 + 18 * (i % 4), 106 + 18 * (i / 4));
        EXPECT_EQ(t.index, on ? 7 : 6) << "voice " << i;
        EXPECT_EQ(t.tint, on ? palette::kLampGreen : palette::kTextDim) << "voice " << i;
    }
    EXPECT_EQ(textIn(920, 94), "Voices");
}

TEST_F(MasterPanelTest, DeviceLineNamesTheFirstEntryMatchingIdAndPort)
{
    struct Case {
        const char* name;
        int connectedId;
        int connectedPort;
        const char* line;
        Color color;
        int lamp;
    };
    // Lamp and colour follow the connection alone, so a connected input that can't be found in the
    // list still lights the lamp and shows "..." for its name.
    const Case cases[] = {
        {"not connected", -1, -1, "Not connected", palette::kTextDim, 6},
        {"listed twice", 2, 0, "Synth In", palette::kLampGreen, 7},
        {"no longer listed", 9, 0, "...", palette::kLampGreen, 7},
        {"same id, other port", 3, 1, "...", palette::kLampGreen, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // listDevices also resets the connection, so the case's id and port have to be set after
        // it.
        listDevices({MidiDevice{3, 0, "Port Zero"}, MidiDevice{2, 0, "Synth In"}, MidiDevice{2, 0, "Synth In B"}});
        midi->connectedId = c.connectedId;
        midi->connectedPort = c.connectedPort;
        loop();
        EXPECT_EQ(textIn(kTextX, kDeviceLineY), c.line);
        EXPECT_EQ(colorOf(kTextX, kDeviceLineY), c.color);
        EXPECT_EQ(tileAt(kLampX, kMidiLampY).index, c.lamp);
        // Unlike the voice lamps, this one shows its state by the tile alone and keeps its own
        // colours.
        EXPECT_EQ(tileAt(kLampX, kMidiLampY).tint, palette::kUntinted);
    }
}

TEST_F(MasterPanelTest, LampsOpenTheBoxesAfterRescanning)
{
    // MIDI: the list is scanned again before the menu opens.
    listDevices({MidiDevice{0, 0, "Gone A"}, MidiDevice{1, 0, "Gone B"}, MidiDevice{2, 0, "Gone C"}});
    // How many inputs exist depends on the machine, so the expected count comes from a second scan
    // rather than a fixed number.
    MidiContext fresh{};
    midiInit(&fresh, synth.get());
    midiScanInputs(&fresh);
    clickLamp(kMidiLampY);
    EXPECT_EQ(ui->midiMenuOpen, 1);
    EXPECT_EQ(midi->deviceCount, fresh.deviceCount);

    // Patches: a fresh listing of the current folder, then the browser opens.
    ui->midiMenuOpen = 0;
    synthInit(synth.get(), 48000.0f);
    // Saved before the click, because the listing is made when the lamp is clicked. It shows the
    // name without folder or ending.
    ASSERT_EQ(patchSave(synth.get(), "patches/Lead.json"), 1);
    ui->selectedRow = 4;
    // A scroll position left from earlier use, which opening the browser must set back to 0.
    ui->listScroll = 3;
    clickLamp(kPatchesLampY);
    EXPECT_EQ(ui->patchMenuOpen, 1);
    ASSERT_EQ(ui->library.patchCount, 1);
    EXPECT_STREQ(ui->library.patchNames[0], "Lead");
    EXPECT_EQ(ui->listScroll, 0);
    // Closed by hand, as the MIDI menu was, so that the zeros checked last show the About lamp
    // opening its own box alone.
    ui->patchMenuOpen = 0;

    clickLamp(kAboutLampY);
    EXPECT_EQ(ui->aboutOpen, 1);
    EXPECT_EQ(ui->midiMenuOpen, 0);
    EXPECT_EQ(ui->patchMenuOpen, 0);
}

TEST_F(MasterPanelTest, KnobsRegisterTheirIdsAndThePatchLineShowsTheCurrentPatch)
{
    loop();
    // Gives null for an id that did not register, hence the ASSERT_NE before each first use.
    const auto control = [&](int id) -> const ControlEntry* {
        for (int i = 0; i < ui->controlCount; ++i) {
            if (ui->controls[i].id == id) return &ui->controls[i];
        }
        return nullptr;
    };
    ASSERT_NE(control(300), nullptr);
    // Compares addresses: the entry must point at the synth's own field, because a learned
    // controller writes through this pointer.
    EXPECT_EQ(control(300)->value, &synth->masterVolume);
    EXPECT_EQ(control(300)->min, 0.0f);
    EXPECT_EQ(control(300)->max, 1.0f);
    ASSERT_NE(control(301), nullptr);
    EXPECT_EQ(control(301)->value, &synth->pitchBendRange);
    EXPECT_EQ(control(301)->min, 1.0f);
    EXPECT_EQ(control(301)->max, 24.0f);
    // Labels are centred on the knob: its left edge plus 16, less half the text at 8 units a
    // character. "Volume" has 6, so 904 + 16 - 24 = 896.
    EXPECT_EQ(textIn(904 + 16 - 24, 70), "Volume");
    EXPECT_EQ(textIn(862 + 16 - 32, 128), "PB Range");

    EXPECT_EQ(textIn(kTextX, kPatchLineY), "No patch");
    EXPECT_EQ(colorOf(kTextX, kPatchLineY), palette::kTextDim);
    std::snprintf(ui->currentPatch, sizeof ui->currentPatch, "Pad 1");
    loop();
    EXPECT_EQ(textIn(kTextX, kPatchLineY), "Pad 1");
    EXPECT_EQ(colorOf(kTextX, kPatchLineY), palette::kLampGreen);
    EXPECT_EQ(textIn(836, 16), "Master");
    for (const auto& [text, y] : {std::pair{"MIDI", 152}, {"Patches", 183}, {"MIDI Lrn", 214}, {"About", 245}}) {
        // textIn returns a std::string, so this compares characters, not pointers.
        EXPECT_EQ(textIn(kTextX, y), text);
        EXPECT_EQ(colorOf(kTextX, y), palette::kTextDim) << text;
    }
}
