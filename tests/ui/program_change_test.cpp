// A program change from the decoder to the frame, on real patch files: the
// MIDI side only records the request, the frame loads the patch at that
// position of the whole bank as the disk lists it (depth first, as the
// browser lists the folders), as a click on its row would, and a position
// past the last patch changes nothing.
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "menu_fixture.h"
#include "patch_format/patch_file.h"

namespace fs = std::filesystem;

namespace {

unsigned int programChange(unsigned int channel, unsigned int program) { return (0xC0u | channel) | (program << 8); }

class ProgramChangeTest : public MenuTest {
protected:
    void SetUp() override
    {
        MenuTest::SetUp();
        if (HasFatalFailure()) return;
        // The folder's patch comes first: the browser lists folders first.
        fs::create_directories("patches/0 Folder");
        for (const auto& [name, volume] : {std::pair{"Charlie", 0.3f}, std::pair{"Alpha", 0.1f},
                                           std::pair{"Bravo", 0.2f}}) {
            ASSERT_NO_FATAL_FAILURE(makePatch(std::string("patches/") + name + ".json", volume));
        }
        ASSERT_NO_FATAL_FAILURE(makePatch("patches/0 Folder/Inside.json", 0.9f));
    }
    void makePatch(const std::string& path, float volume)
    {
        Synth s{};
        synthInit(&s, 48000.0f);
        s.masterVolume = volume;
        ASSERT_EQ(patchSave(&s, path.c_str()), 1);
    }
    float volume() const { return loadShared(synth->masterVolume); }
    int request() { return std::atomic_ref<int>(midi->programRequest).load(); }
    std::vector<unsigned char> bytes() const
    {
        std::vector<unsigned char> b(sizeof(Synth));
        std::memcpy(b.data(), synth.get(), sizeof(Synth));
        return b;
    }
};

}  // namespace

TEST_F(ProgramChangeTest, TheDecoderOnlyRecordsItAndTheFrameLoadsThatPatch)
{
    const std::vector<unsigned char> before = bytes();
    midiHandleMessage(midi.get(), programChange(5, 3));
    EXPECT_EQ(request(), 4);
    EXPECT_TRUE(bytes() == before) << "the MIDI side changed the sound";
    EXPECT_STREQ(ui->currentPatch, "");

    loop();
    EXPECT_EQ(request(), 0) << "the frame took the request";
    EXPECT_FLOAT_EQ(volume(), 0.3f);
    EXPECT_STREQ(ui->currentPatch, "Charlie");
    EXPECT_STREQ(ui->nameInput, "Charlie");
    loop();
    EXPECT_EQ(textIn(836, 195), "Charlie") << "the master panel names it";

    // A later request replaces one not taken yet.
    midiHandleMessage(midi.get(), programChange(0, 3));
    midiHandleMessage(midi.get(), programChange(0, 1));
    loop();
    EXPECT_FLOAT_EQ(volume(), 0.1f);
    EXPECT_STREQ(ui->currentPatch, "Alpha");

    // The bank is counted depth first as the browser lists it: the folder
    // "0 Folder" with its patch comes before the top folder's own patches.
    midiHandleMessage(midi.get(), programChange(0, 0));
    loop();
    EXPECT_FLOAT_EQ(volume(), 0.9f);
    EXPECT_STREQ(ui->currentPatch, "Inside");
    EXPECT_STREQ(ui->currentPatchFolder, "0 Folder");
}

TEST_F(ProgramChangeTest, APositionPastTheLastPatchChangesNothing)
{
    midiHandleMessage(midi.get(), programChange(0, 2));
    loop();
    ASSERT_STREQ(ui->currentPatch, "Bravo");
    const std::vector<unsigned char> before = bytes();
    for (unsigned int program : {4u, 5u, 127u}) {
        midiHandleMessage(midi.get(), programChange(0, program));
        loop();
        EXPECT_TRUE(bytes() == before) << "program " << program;
        EXPECT_STREQ(ui->currentPatch, "Bravo");
    }
}

TEST_F(ProgramChangeTest, TheListingIsTheDisksNowAndTheOpenBrowsersSelectionFollows)
{
    // The browser open, scrolled as it is, its listing older than the disk.
    for (int i = 1; i <= 8; ++i) ASSERT_NO_FATAL_FAILURE(makePatch("patches/P" + std::to_string(i) + ".json", 0.5f));
    uiOpenPatchMenu(ui.get());
    loop();
    ASSERT_NO_FATAL_FAILURE(makePatch("patches/Aardvark.json", 0.05f));
    ui->listScroll = 1;
    midiHandleMessage(midi.get(), programChange(0, 1));
    loop();
    EXPECT_FLOAT_EQ(volume(), 0.05f);
    EXPECT_STREQ(ui->currentPatch, "Aardvark");
    EXPECT_EQ(ui->selectedRow, 1) << "after the folder row";
    EXPECT_EQ(ui->listScroll, 1);
    EXPECT_TRUE(ui->patchMenuOpen);

    // Typing in the name field ends, as a click on a row ends it.
    clickAt(400, 114);
    ASSERT_EQ(ui->textFocusId, 900);
    midiHandleMessage(midi.get(), programChange(0, 4));
    loop();
    EXPECT_STREQ(ui->currentPatch, "Charlie");
    EXPECT_EQ(ui->textFocusId, -1);
    EXPECT_EQ(ui->selectedRow, 4);

    // The "* Favs" tab shows no Alpha: the selection names no row.
    ui->listTab = 1;
    midiHandleMessage(midi.get(), programChange(0, 2));
    loop();
    EXPECT_STREQ(ui->currentPatch, "Alpha");
    EXPECT_EQ(ui->selectedRow, -1);

    // A patch of a folder the browser does not show: no row is selected.
    ui->listTab = 0;
    midiHandleMessage(midi.get(), programChange(0, 0));
    loop();
    EXPECT_STREQ(ui->currentPatch, "Inside");
    EXPECT_EQ(ui->selectedRow, -1);
    EXPECT_STREQ(ui->library.currentFolder, "") << "the browser's folder changed";
}
