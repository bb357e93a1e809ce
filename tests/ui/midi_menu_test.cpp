// The MIDI devices menu driven by scripted frames: the box's height and rows
// for 0, 3 and 12 inputs, what a row click does (connect, remember, load the
// device's bindings; disconnect and unbind), rows' hit bands, closing, and
// device names that look like paths.
#include <algorithm>
#include <atomic>
#include <set>

#include "config/cc_mappings.h"
#include "menu_fixture.h"
#include "ui/controls.h"
#include "ui/palette.h"

namespace fs = std::filesystem;

namespace {

// The box as the frame loop places it: (300, 100), 420 wide; rows from y 148.
constexpr float kRowsTop = 148;
float rowY(int i) { return kRowsTop + 16.0f * static_cast<float>(i); }

class MidiMenuTest : public MenuTest {
protected:
    void SetUp() override
    {
        MenuTest::SetUp();
        ui->midiMenuOpen = 1;
    }
    // Unbound every controller? (the disconnect's promise)
    int boundCount() const
    {
        int n = 0;
        for (const CcBinding& b : midi->ccMap) n += std::atomic_ref<int>(const_cast<int&>(b.bound)).load() != 0;
        return n;
    }
};

}  // namespace

TEST_F(MidiMenuTest, BoxHeightRowsAndCloseFollowTheNumberOfInputs)
{
    struct Case {
        int devices;
        float height;
        float closeY;
        int rowsShown;
    };
    for (const Case c : {Case{0, 92, 170, 0}, Case{3, 124, 202, 3}, Case{12, 236, 314, 10}}) {
        SCOPED_TRACE(std::to_string(c.devices) + " inputs");
        midi->deviceCount = c.devices;
        for (int i = 0; i < c.devices; ++i) {
            midi->devices[i] = MidiDevice{i, 0, ""};
            std::snprintf(midi->devices[i].name, kMidiNameSize, "Keys %d", i);
        }
        loop();
        EXPECT_TRUE(outlined({300, 100, 420, c.height}, palette::kBorderLight));
        EXPECT_EQ(boxText(306, 106), "MIDI Devices");
        EXPECT_TRUE(filled({306, 126, 408, 16}, palette::kButtonFill));
        EXPECT_EQ(boxText(486, 128), "Rescan");
        EXPECT_TRUE(filled({306, c.closeY, 408, 16}, palette::kRedFill));
        EXPECT_EQ(boxText(490, c.closeY + 2), "Close");
        EXPECT_EQ(boxText(306, 150), c.devices == 0 ? "No MIDI inputs found." : "");
        for (int i = 0; i < 12; ++i) {
            const std::string n = std::to_string(i);
            const std::string expected = i < c.rowsShown ? "[" + n + ":0] Keys " + n : "";
            EXPECT_EQ(boxText(310, rowY(i) + 2), expected) << "row " << i;
        }
        // The Close button closes on its edges and not beyond.
        clickAt(400, c.closeY + 16.5f);
        EXPECT_EQ(ui->midiMenuOpen, 1);
        clickAt(306, c.closeY);
        EXPECT_EQ(ui->midiMenuOpen, 0);
        ui->midiMenuOpen = 1;
    }
}

TEST_F(MidiMenuTest, RowTextAndItsClickBand)
{
    listDevices({MidiDevice{0, 0, "Other Keys"}, MidiDevice{2, 0, "Synth In"}});
    loop();
    EXPECT_EQ(boxText(310, rowY(1) + 2), "[2:0] Synth In");
    EXPECT_EQ(boxColor(310, rowY(1) + 2), palette::kText);

    // The bottom two units of a row (between its band and the next row's)
    // select nothing.
    clickAt(500, rowY(1) + 15);
    EXPECT_FALSE(fs::exists("config/last_device.txt"));
    clickAt(500, rowY(0) + 14.5f);
    EXPECT_FALSE(fs::exists("config/last_device.txt"));
    // The band's last unit does.
    clickAt(714, rowY(1) + 14);
    EXPECT_EQ(readFile("config/last_device.txt"), "Synth In\n");
}

TEST_F(MidiMenuTest, PickingAnotherRowRemembersItAndReplacesEveryBindingByItsFile)
{
    listDevices({MidiDevice{0, 0, "Other Keys"}, MidiDevice{2, 0, "Synth In"}}, 0);
    putFile("config/cc_Synth_In.cfg", "74 400 20.000000 20000.000000\n");
    loop();  // the knobs register
    midiBindController(midi.get(), 10, &synth->masterVolume, 0, 1, 300);

    clickAt(400, rowY(1) + 7);
    // No such input opens in this test: the name is remembered and its
    // bindings loaded all the same, and the row keeps the ordinary colours.
    EXPECT_EQ(readFile("config/last_device.txt"), "Synth In\n");
    EXPECT_FALSE(midi->ccMap[10].bound);
    ASSERT_TRUE(midi->ccMap[74].bound);
    EXPECT_EQ(midi->ccMap[74].target, &synth->voices[0].filter.cutoff);
    EXPECT_EQ(midi->ccMap[74].controlId, 400);
    EXPECT_EQ(boundCount(), 1);
    EXPECT_EQ(boxColor(310, rowY(1) + 2), palette::kText);
    EXPECT_EQ(ui->midiMenuOpen, 1) << "picking a device closed the menu";
}

TEST_F(MidiMenuTest, ClickingTheConnectedRowDisconnectsAndLeavesNoBinding)
{
    putFile("config/last_device.txt", "Synth In\n");
    listDevices({MidiDevice{0, 0, "Other Keys"}, MidiDevice{2, 0, "Synth In"}}, 2);
    loop();
    EXPECT_EQ(boxColor(310, rowY(1) + 2), palette::kLampGreen);
    EXPECT_TRUE(outlined({306, rowY(1), 408, 14}, palette::kLampGreen));
    midiBindController(midi.get(), 10, &synth->masterVolume, 0, 1, 300);
    midiBindController(midi.get(), 74, &synth->voices[0].filter.cutoff, 20, 20000, 400);
    ui->pendingCount = 3;

    clickAt(400, rowY(1) + 2);
    EXPECT_EQ(midi->connectedId, -1);
    EXPECT_EQ(midi->connectedPort, -1);
    EXPECT_EQ(boundCount(), 0);
    EXPECT_EQ(ui->pendingCount, 0);
    EXPECT_EQ(readFile("config/last_device.txt"), "Synth In\n") << "the remembered device changed";
    EXPECT_EQ(boxColor(310, rowY(1) + 2), palette::kText);
}

TEST_F(MidiMenuTest, CloseTileClosesFromTheNextFrameOnAndRescanListsAgain)
{
    listDevices({MidiDevice{0, 0, "Gone A"}, MidiDevice{1, 0, "Gone B"}});
    MidiContext fresh{};
    midiInit(&fresh, synth.get());
    midiScanInputs(&fresh);
    clickAt(500, 130);  // Rescan
    EXPECT_EQ(midi->deviceCount, fresh.deviceCount);

    in.nextFrame().mouseAt(700, 105).press();
    loop();
    EXPECT_EQ(ui->midiMenuOpen, 0);
    EXPECT_TRUE(outlined({300, 100, 420, 76 + 16.0f * std::max(fresh.deviceCount, 1)}, palette::kBorderLight))
        << "the frame of the click drew no box";
    in.nextFrame().release();
    loop();
    EXPECT_FALSE(outlined({300, 100, 420, 76 + 16.0f * std::max(fresh.deviceCount, 1)}, palette::kBorderLight));
}

// JACK names every port "client:port", and a device may call itself
// anything: the name reaches the file system only sanitised, inside config/.
TEST_F(MidiMenuTest, DeviceNamesThatLookLikePathsStayInsideConfig)
{
    fs::create_directories("deep/inside");
    fs::current_path("deep/inside");
    const char* name = "../../x:y/z";
    putFile("config/cc_______x_y_z.cfg", "20 300 0.000000 1.000000\n");
    listDevices({MidiDevice{4, 0, "../../x:y/z"}});
    loop();
    clickAt(400, rowY(0) + 7);
    EXPECT_EQ(readFile("config/last_device.txt"), std::string(name) + "\n");
    ASSERT_TRUE(midi->ccMap[20].bound) << "the device's own file was not read";

    // A learn saved for it (as if it had opened) writes the same file.
    midi->connectedId = 4;
    midi->connectedPort = 0;
    ui->midiMenuOpen = 0;
    clickAt(988 + 8, 214 + 8);  // "MIDI Lrn"
    clickAt(673, 86);           // Cutoff
    midiHandleMessage(midi.get(), 0xB0u | (74u << 8) | (1u << 16));
    loop();
    EXPECT_EQ(readFile("config/cc_______x_y_z.cfg"),
              "20 300 0.000000 1.000000\n74 400 20.000000 20000.000000\n");

    fs::current_path(dir.path());
    std::set<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
        if (e.is_regular_file()) files.insert(fs::relative(e.path(), dir.path()).string());
    }
    EXPECT_EQ(files, (std::set<std::string>{"deep/inside/config/last_device.txt",
                                            "deep/inside/config/cc_______x_y_z.cfg"}));
}
