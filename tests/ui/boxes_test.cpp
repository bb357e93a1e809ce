// The three boxes over the panels, in scripted frames of the whole frame
// loop: a click, a drag or a wheel turn on an open box reaches no panel
// widget under it (the whole synthesizer is compared before and after),
// while the panels outside the box stay live; learn's pick ignores a box;
// Escape closes the topmost box first and ends the program only with none
// open.
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "menu_fixture.h"
#include "patch_format/patch_file.h"
#include "ui/controls.h"

namespace fs = std::filesystem;

namespace {

enum class Box { Midi, Patches, About };

// A point on an open box and what lies under it on the panels.
struct BoxPoint {
    const char* what;
    Box box;
    float x, y;
    const char* folder = "";  // the browser's folder (its rows differ)
};

const BoxPoint kPoints[] = {
    // The MIDI devices menu with three inputs: (300, 100) to (720, 224).
    {"MIDI title bar, over LFO 0's rate knob", Box::Midi, 520, 110},
    {"MIDI Rescan, over the amp envelope's decay slider", Box::Midi, 400, 134},
    {"MIDI third row, over LFO 1's Active lamp", Box::Midi, 590, 185},
    {"MIDI Close, over LFO 1's first waveform icon", Box::Midi, 440, 216},
    {"MIDI close tile", Box::Midi, 706, 108},
    // The patch browser: (300, 80) to (720, 320); six folders and a patch at the top.
    {"browser title bar, over LFO 0's rate knob", Box::Patches, 520, 92},
    {"browser close tile", Box::Patches, 706, 90},
    {"browser name field, over the amp envelope's decay slider", Box::Patches, 400, 120},
    {"browser tabs", Box::Patches, 600, 143},
    {"browser row Bass", Box::Patches, 520, 164},
    {"browser row FX, over LFO 1's Active lamp", Box::Patches, 590, 180},
    {"browser row Lead, over LFO 1's first waveform icon", Box::Patches, 440, 216},
    {"browser star, over the cutoff modulation knob", Box::Patches, 706, 178, "Lead"},
    {"browser Rescan", Box::Patches, 345, 306},
    {"browser Init", Box::Patches, 428, 306},
    {"browser Close", Box::Patches, 675, 306},
    {"browser scroll strip", Box::Patches, 716, 200},
    // The About box: (300, 160) to (720, 322).
    {"About close tile, over the cutoff modulation knob", Box::About, 704, 170},
    {"About text, over the amp envelope's release slider", Box::About, 310, 190},
    {"About over LFO 1's rate knob", Box::About, 520, 263},
    {"About over LFO 1's Active lamp", Box::About, 590, 185},
    {"About over LFO 1's first waveform icon", Box::About, 440, 216},
};

class BoxesTest : public MenuTest {
protected:
    void SetUp() override
    {
        MenuTest::SetUp();
        if (HasFatalFailure()) return;
        for (const char* folder : {"Bass", "FX", "Keys", "Lead", "Pad", "Pluck"}) {
            fs::create_directories(fs::path("patches") / folder);
        }
        ASSERT_EQ(patchSave(synth.get(), "patches/Solo.json"), 1);
        ASSERT_EQ(patchSave(synth.get(), "patches/Lead/Solo.json"), 1);
    }

    // The box open, nothing else; the browser in `folder`.
    void open(Box box, const char* folder)
    {
        ui->midiMenuOpen = box == Box::Midi;
        listDevices({{0, 0, "Keys A"}, {1, 0, "Keys B"}, {2, 0, "Keys C"}});  // as Rescan may have changed it
        ui->aboutOpen = box == Box::About;
        uiClosePatchMenu(ui.get());
        ui->listTab = 0;  // as the tabs' point may have left it
        if (box == Box::Patches) {
            while (patchLeaveFolder(&ui->library)) {
            }
            if (*folder) {
                ASSERT_EQ(patchEnterFolder(&ui->library, folder), 1);
            }
            uiOpenPatchMenu(ui.get());
        }
        in.nextFrame().release().mouseAt(0, 0);
        loop();
    }
    bool isOpen(Box box) const
    {
        return box == Box::Midi ? ui->midiMenuOpen != 0 : box == Box::Patches ? ui->patchMenuOpen != 0 : ui->aboutOpen != 0;
    }

    std::vector<unsigned char> bytes() const
    {
        std::vector<unsigned char> b(sizeof(Synth));
        std::memcpy(b.data(), synth.get(), sizeof(Synth));
        return b;
    }
};

}  // namespace

TEST_F(BoxesTest, ClicksDragsAndWheelOnABoxChangeNothingOnThePanelsUnderIt)
{
    const std::vector<unsigned char> before = bytes();
    for (const BoxPoint& p : kPoints) {
        SCOPED_TRACE(p.what);
        // A click with a one-unit tremor, a drag up from the point, a wheel turn.
        ASSERT_NO_FATAL_FAILURE(open(p.box, p.folder));
        in.nextFrame().mouseAt(p.x, p.y).press();
        loop();
        in.nextFrame().mouseAt(p.x, p.y - 1);
        loop();
        in.nextFrame().release();
        loop();
        EXPECT_TRUE(bytes() == before) << "a click changed the sound";

        ASSERT_NO_FATAL_FAILURE(open(p.box, p.folder));
        in.nextFrame().mouseAt(p.x, p.y).press();
        loop();
        in.nextFrame().mouseAt(p.x + 30, p.y - 40);
        loop();
        in.nextFrame().release();
        loop();
        EXPECT_TRUE(bytes() == before) << "a drag changed the sound";

        ASSERT_NO_FATAL_FAILURE(open(p.box, p.folder));
        in.nextFrame().mouseAt(p.x, p.y).wheel(3);
        loop();
        EXPECT_TRUE(bytes() == before) << "the wheel changed the sound";
        EXPECT_EQ(ui->knobActiveId, -1);
        EXPECT_EQ(ui->sliderActiveId, -1);
    }
    // The clicks did reach the boxes: the star wrote the favourites.
    EXPECT_TRUE(fs::exists("patches/favorites.txt"));
    EXPECT_TRUE(fs::exists("config/last_device.txt"));
}

TEST_F(BoxesTest, OutsideAnOpenBoxThePanelsStayLive)
{
    for (Box box : {Box::Midi, Box::Patches, Box::About}) {
        synthResetPatch(synth.get());
        ASSERT_NO_FATAL_FAILURE(open(box, ""));
        clickAt(216, 20);  // oscillator 0's Active lamp
        EXPECT_EQ(loadShared(synth->voices[0].osc[0].active), 0);
        in.nextFrame().mouseAt(120, 98).press();  // oscillator 0's tune knob
        loop();
        in.nextFrame().mouseAt(120, 68);
        loop();
        in.nextFrame().release();
        loop();
        EXPECT_FLOAT_EQ(loadShared(synth->voices[0].osc[0].detune), 30);
        EXPECT_TRUE(isOpen(box));
    }
}

// Boxes may lie on one another: the About box over the browser, the browser
// over the MIDI menu. A click where they overlap belongs to the one on top.
TEST_F(BoxesTest, WhereBoxesOverlapTheClickBelongsToTheOneOnTop)
{
    // The About box's close tile over the browser's folder row "Bass".
    ASSERT_NO_FATAL_FAILURE(open(Box::Patches, ""));
    ui->aboutOpen = 1;
    clickAt(704, 170);
    EXPECT_FALSE(ui->aboutOpen);
    EXPECT_TRUE(ui->patchMenuOpen);
    EXPECT_STREQ(ui->library.currentFolder, "") << "the row under the About box took the click";

    // The browser's row "FX" over the MIDI menu's third device.
    ASSERT_NO_FATAL_FAILURE(open(Box::Midi, ""));
    uiOpenPatchMenu(ui.get());
    in.nextFrame().mouseAt(0, 0);
    loop();
    clickAt(590, 180);
    EXPECT_STREQ(ui->library.currentFolder, "FX");
    EXPECT_EQ(midi->connectedId, -1) << "the device under the browser was connected";
    EXPECT_FALSE(fs::exists("config/last_device.txt"));

    // And the wheel: with the About box over the browser's list (now long
    // enough to scroll), the list stays where it is.
    for (const char* name : {"patches/P1.json", "patches/P2.json", "patches/P3.json", "patches/P4.json"}) {
        ASSERT_EQ(patchSave(synth.get(), name), 1);
    }
    ASSERT_NO_FATAL_FAILURE(open(Box::Patches, ""));
    ui->aboutOpen = 1;
    in.nextFrame().mouseAt(520, 200).wheel(-3);
    loop();
    EXPECT_EQ(ui->listScroll, 0);
}

TEST_F(BoxesTest, LearnsPickIgnoresAClickOnABox)
{
    uiToggleLearn(ui.get());
    ASSERT_NO_FATAL_FAILURE(open(Box::About, ""));
    clickAt(704, 170);  // the close tile, over the cutoff modulation knob
    EXPECT_FALSE(ui->aboutOpen);
    EXPECT_EQ(ui->learnState, LEARN_PICK);
    EXPECT_EQ(ui->learnControlId, -1);
    clickAt(698, 168);  // the knob itself, now that the box is gone
    EXPECT_EQ(ui->learnState, LEARN_LISTEN);
    EXPECT_EQ(ui->learnControlId, 402);
}

TEST_F(BoxesTest, EscapeClosesTheTopmostBoxFirstAndEndsOnlyWithNoneOpen)
{
    ui->midiMenuOpen = 1;
    uiOpenPatchMenu(ui.get());
    ui->aboutOpen = 1;
    struct Step {
        int midi, patches, about, quit;
    };
    for (const Step& after : {Step{1, 1, 0, 0}, Step{1, 0, 0, 0}, Step{0, 0, 0, 0}, Step{0, 0, 0, 1}}) {
        in.nextFrame().escape();
        loop();
        EXPECT_EQ(ui->midiMenuOpen, after.midi);
        EXPECT_EQ(ui->patchMenuOpen, after.patches);
        EXPECT_EQ(ui->aboutOpen, after.about);
        EXPECT_EQ(ui->quitRequested, after.quit);
    }
    // The box closed in the frame of the key: it is not drawn any more.
    ui->quitRequested = 0;
    ui->aboutOpen = 1;
    in.nextFrame().escape();
    loop();
    EXPECT_EQ(boxText(308, 166), "");
}

TEST_F(BoxesTest, EscapeLeavesTypingAndQuestionsInTheBrowserUnsaved)
{
    const std::string solo = readFile("patches/Solo.json");
    const std::set<std::string> files = filesIn("patches");
    storeShared(synth->masterVolume, 0.25f);  // a sound that differs from Solo's
    uiOpenPatchMenu(ui.get());
    in.nextFrame();
    loop();
    clickAt(400, 114);
    typeText("Solo");
    in.nextFrame().escape();
    loop();
    EXPECT_FALSE(ui->patchMenuOpen);
    EXPECT_EQ(ui->textFocusId, -1);
    EXPECT_FALSE(ui->quitRequested);
    EXPECT_EQ(std::string(ui->nameInput), "Solo") << "the typed text stays in the field";

    // Reopened, Enter asks whether to overwrite Solo; Escape closes the
    // question, which is on top, answering nothing; the next one the browser.
    uiOpenPatchMenu(ui.get());
    in.nextFrame();
    loop();
    clickAt(400, 114);
    pressEnter();
    ASSERT_TRUE(ui->confirmOverwrite);
    in.nextFrame().escape();
    loop();
    EXPECT_TRUE(ui->patchMenuOpen);
    EXPECT_FALSE(ui->confirmOverwrite);
    EXPECT_FALSE(ui->quitRequested);
    in.nextFrame().escape();
    loop();
    EXPECT_FALSE(ui->patchMenuOpen);
    EXPECT_EQ(readFile("patches/Solo.json"), solo);
    EXPECT_EQ(filesIn("patches"), files);

    // And the reset question: the sound stays.
    uiOpenPatchMenu(ui.get());
    in.nextFrame();
    loop();
    clickAt(428, 306);
    ASSERT_TRUE(ui->confirmInit);
    in.nextFrame().escape();
    loop();
    EXPECT_FALSE(ui->confirmInit);
    EXPECT_TRUE(ui->patchMenuOpen) << "one Escape closed the question and the browser";
    EXPECT_FLOAT_EQ(loadShared(synth->masterVolume), 0.25f);
}
