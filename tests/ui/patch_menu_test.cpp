// The patch browser driven by scripted frames of the whole frame loop, on real
// patch files in a fresh working folder: saving with and without the
// overwrite question, typing, the arrow keys loading and scrolling, folders,
// favourites, the wheel, the reset question, and what a closed browser does.
#include <cmath>
#include <set>

#include "menu_fixture.h"
#include "patch/patch_library.h"
#include "patch_format/patch_file.h"
#include "ui/palette.h"
#include "unprivileged_child.h"

namespace fs = std::filesystem;

namespace {

// The browser as the frame loop places it: (300, 80), 420 wide.
constexpr float kFieldX = 400, kFieldY = 114;  // inside the name field
constexpr float kSaveX = 680, kSaveY = 114;
constexpr float kYesX = 644, kNoX = 692;  // the overwrite question's buttons, on the name row
constexpr float kTitleX = 306, kTitleY = 86;
constexpr float kNameTextX = 310, kNameTextY = 108;
constexpr float kListTop = 157;
constexpr float kStarX = 706;
constexpr float kCloseBoxX = 706, kCloseBoxY = 90;
constexpr float kStatusX = 310, kStatusY = 124;  // the status line, in place of the separator under the name row

float rowTop(int visibleRow) { return kListTop + 16.0f * static_cast<float>(visibleRow); }
float rowTextY(int visibleRow) { return rowTop(visibleRow) + 2; }
// Top of the bottom bar's buttons: under the list's eight rows, however many show.
constexpr float kBarTop = kListTop + 16.0f * 8 + 13;
// The five buttons there: Rescan, Init, Random, A/B, Close.
constexpr float kBarButtonWidth = (420.0f - 28) / 5;
constexpr float barButtonLeft(int k) { return 306.0f + static_cast<float>(k) * (kBarButtonWidth + 4); }

class PatchMenuTest : public MenuTest {
protected:
    // The master panel's "Patches" lamp.
    void openBrowser() { clickAt(988 + 8, 183 + 8); }
    void clickRow(int visibleRow) { clickAt(400, rowTop(visibleRow) + 7); }
    void clickStar(int visibleRow) { clickAt(kStarX, rowTop(visibleRow) + 7); }
    // Rescan (0), Init (1), Random (2), A/B (3) or Close (4).
    void clickBarButton(int button) { clickAt(barButtonLeft(button) + 30, kBarTop + 8); }

    // Writes a patch whose master volume tells it apart.
    void makePatch(const std::string& relativePath, float volume)
    {
        Synth s{};
        synthInit(&s, 48000.0f);
        s.masterVolume = volume;
        const fs::path path = fs::path("patches") / (relativePath + ".json");
        fs::create_directories(path.parent_path());
        ASSERT_EQ(patchSave(&s, path.string().c_str()), 1);
    }
    static float volumeOf(const std::string& relativePath)
    {
        Synth s{};
        synthInit(&s, 48000.0f);
        s.masterVolume = -1;
        patchLoad(&s, ("patches/" + relativePath + ".json").c_str());
        return s.masterVolume;
    }
    float volume() const { return loadShared(synth->masterVolume); }

    // Types into the focused field, 30 characters a frame.
    void typeLong(const std::string& text)
    {
        for (std::size_t i = 0; i < text.size(); i += 30) typeText(text.substr(i, 30));
    }
    void focusAndType(const std::string& text)
    {
        clickAt(kFieldX, kFieldY);
        ASSERT_EQ(ui->textFocusId, 900);
        typeLong(text);
    }
    void clearField()
    {
        while (ui->nameInput[0]) {
            in.nextFrame().backspace();
            loop();
        }
    }

    std::vector<std::string> rowTexts()
    {
        std::vector<std::string> rows;
        for (int r = 0; r < 8; ++r) {
            const std::string t = boxText(kNameTextX, rowTextY(r));
            if (!t.empty()) rows.push_back(t);
        }
        return rows;
    }
};

std::string twentyName(int i)
{
    char name[8];
    std::snprintf(name, sizeof name, "P%02d", i);
    return name;
}

}  // namespace

TEST_F(PatchMenuTest, SavingIntoAnEmptyFolderWritesThePatchAndShowsItAsCurrent)
{
    openBrowser();
    ASSERT_TRUE(fs::is_directory("patches")) << "opening did not create patches/";
    EXPECT_EQ(boxText(kTitleX, kTitleY), "Patches");
    EXPECT_EQ(boxText(306, kListTop + 2), "(No patches found.)");

    // Unfocused, typing and Enter do nothing; Save with an empty field neither.
    typeText("x");
    pressEnter();
    clickAt(kSaveX, kSaveY);
    EXPECT_STREQ(ui->nameInput, "");
    EXPECT_TRUE(fs::is_empty("patches"));

    focusAndType("Pad 1");
    EXPECT_TRUE(outlined({306, 106, 344, 16}, palette::kFocusBlue));
    in.nextFrame().time(20.0);  // the caret shows in the first half of every second
    loop();
    EXPECT_EQ(boxText(kNameTextX, kNameTextY), "Pad 1|");
    in.nextFrame().time(20.5);
    loop();
    EXPECT_EQ(boxText(kNameTextX, kNameTextY), "Pad 1");

    pressEnter();
    ASSERT_TRUE(fs::exists("patches/Pad 1.json"));
    ASSERT_EQ(patchSave(synth.get(), "reference.json"), 1);
    EXPECT_EQ(readFile("patches/Pad 1.json"), readFile("reference.json"));
    EXPECT_STREQ(ui->currentPatch, "Pad 1");
    EXPECT_EQ(ui->textFocusId, 900) << "saving took the focus away";
    loop();
    EXPECT_EQ(boxText(kNameTextX, rowTextY(0)), "Pad 1");
    EXPECT_EQ(boxColor(kNameTextX, rowTextY(0)), palette::kLampGreen);
    EXPECT_TRUE(outlined({306, rowTop(0), 390, 14}, palette::kLampGreen));
    EXPECT_EQ(textIn(836, 195), "Pad 1");  // the master panel's patch line
    EXPECT_EQ(colorOf(836, 195), palette::kLampGreen);
}

TEST_F(PatchMenuTest, OverwriteQuestionGuardsAnExistingNameAndComparesBytes)
{
    makePatch("Pad 1", 0.5f);
    makePatch("Other", 0.25f);
    openBrowser();
    focusAndType("Pad 1");
    synth->masterVolume = 0.9f;

    pressEnter();
    EXPECT_EQ(ui->confirmOverwrite, 1);
    EXPECT_EQ(ui->textFocusId, -1);
    loop();  // the question shows from the next frame on
    EXPECT_EQ(boxText(kNameTextX, kNameTextY), "Overwrite 'Pad 1'?");
    EXPECT_EQ(boxColor(kNameTextX, kNameTextY), palette::kAmber);
    EXPECT_FLOAT_EQ(volumeOf("Pad 1"), 0.5f) << "written before the answer";

    // The keys leave the list alone while the question is open.
    pressDown();
    EXPECT_EQ(ui->selectedRow, -1);

    clickAt(kNoX, kSaveY);
    EXPECT_EQ(ui->confirmOverwrite, 0);
    EXPECT_EQ(boxText(kNameTextX, kNameTextY), "Pad 1");
    EXPECT_FLOAT_EQ(volumeOf("Pad 1"), 0.5f);

    clickAt(kSaveX, kSaveY);
    ASSERT_EQ(ui->confirmOverwrite, 1);
    clickAt(kYesX, kSaveY);
    EXPECT_EQ(ui->confirmOverwrite, 0);
    EXPECT_FLOAT_EQ(volumeOf("Pad 1"), 0.9f);
    EXPECT_STREQ(ui->currentPatch, "Pad 1");
    EXPECT_EQ(boxColor(kNameTextX, rowTextY(1)), palette::kLampGreen);  // Other, then Pad 1

    // The rows stay live under the question: a patch clicked meanwhile
    // becomes the name that "Yes" saves under.
    clickAt(kSaveX, kSaveY);
    ASSERT_EQ(ui->confirmOverwrite, 1);
    clickRow(0);
    EXPECT_STREQ(ui->nameInput, "Other");
    EXPECT_FLOAT_EQ(volume(), 0.25f);
    EXPECT_EQ(boxText(kNameTextX, kNameTextY), "Overwrite 'Other'?");
    synth->masterVolume = 0.75f;
    clickAt(kYesX, kSaveY);
    EXPECT_FLOAT_EQ(volumeOf("Other"), 0.75f);
    EXPECT_FLOAT_EQ(volumeOf("Pad 1"), 0.9f);

    // "pad 1" is another name than "Pad 1": saved without a question.
    clickAt(kFieldX, kFieldY);
    clearField();
    typeText("pad 1");
    pressEnter();
    EXPECT_EQ(ui->confirmOverwrite, 0);
    EXPECT_TRUE(fs::exists("patches/pad 1.json"));
    ASSERT_EQ(ui->library.patchCount, 3);
    EXPECT_STREQ(ui->library.patchNames[1], "Pad 1");
    EXPECT_STREQ(ui->library.patchNames[2], "pad 1");
}

// The question looks at the disk when Enter or Save is pressed, not at the
// listing: a name the listing had no room for, a name with a folder in it, a
// file saved by another instance since the listing was read, and a symbolic
// link (even a dangling one) all count as taken. The file stays byte for byte
// as it was until "Yes".
TEST_F(PatchMenuTest, EveryFileOfTheNameOnDiskIsGuardedByTheQuestion)
{
    synth->masterVolume = 0.9f;
    ASSERT_EQ(patchSave(synth.get(), "reference.json"), 1);
    const std::string saved = readFile("reference.json");
    makePatch("Template", 0.3f);
    const std::string other = readFile("patches/Template.json");  // unlike what the browser saves
    fs::remove("patches/Template.json");

    const auto listingHolds = [&](const std::string& name) {
        for (int i = 0; i < ui->library.patchCount; ++i) {
            if (name == ui->library.patchNames[i]) return true;
        }
        return false;
    };
    const auto expectGuarded = [&](const std::string& typed, const fs::path& file) {
        SCOPED_TRACE(typed);
        ASSERT_FALSE(listingHolds(typed));
        const std::string before = readFile(file);
        const bool wasLink = fs::is_symlink(file);
        clickAt(kFieldX, kFieldY);
        clearField();
        typeLong(typed);
        pressEnter();
        EXPECT_EQ(ui->confirmOverwrite, 1) << "replaced without the question";
        loop();
        EXPECT_EQ(boxText(kNameTextX, kNameTextY), "Overwrite '" + typed + "'?");
        EXPECT_EQ(readFile(file), before) << "written before the answer";
        EXPECT_EQ(fs::is_symlink(file), wasLink);

        clickAt(kYesX, kSaveY);
        EXPECT_EQ(ui->confirmOverwrite, 0);
        EXPECT_EQ(readFile(file), saved);
        EXPECT_EQ(ui->currentPatch, typed);
    };

    for (int i = 0; i < 300; ++i) putFile("patches/Crowd/p" + std::to_string(1000 + i) + ".json", other);
    putFile("patches/Bass/Sub Bass.json", other);
    fs::create_symlink("nowhere.json", "patches/Link.json");
    openBrowser();  // "> Bass", "> Crowd"

    // In a folder of 300 patches, one of the 44 the listing has no room for.
    clickRow(1);
    ASSERT_STREQ(ui->library.currentFolder, "Crowd");
    ASSERT_EQ(ui->library.patchCount, kMaxPatches);
    std::string beyond;
    for (int i = 0; i < 300 && beyond.empty(); ++i) {
        const std::string name = "p" + std::to_string(1000 + i);
        if (!listingHolds(name)) beyond = name;
    }
    expectGuarded(beyond, "patches/Crowd/" + beyond + ".json");

    clickRow(0);  // ".."
    ASSERT_STREQ(ui->library.currentFolder, "");
    expectGuarded("Bass/Sub Bass", "patches/Bass/Sub Bass.json");
    expectGuarded("Link", "patches/Link.json");
    putFile("patches/Later.json", other);  // saved by a second instance after the last listing
    expectGuarded("Later", "patches/Later.json");

    // Save asks as Enter does.
    putFile("patches/Later 2.json", other);
    clickAt(kFieldX, kFieldY);
    clearField();
    typeText("Later 2");
    clickAt(kSaveX, kSaveY);
    EXPECT_EQ(ui->confirmOverwrite, 1);
    EXPECT_EQ(readFile("patches/Later 2.json"), other);
}

TEST_F(PatchMenuTest, NameFieldKeepsPrintableAsciiUpTo63CharactersAndBackspaceTakesOne)
{
    openBrowser();
    const std::string sixtyThree(63, 'a');
    focusAndType(sixtyThree.substr(0, 62) + "\t\xC3\xA9\x7F~");  // tab, e-acute and DEL are dropped
    EXPECT_EQ(std::string(ui->nameInput), sixtyThree.substr(0, 62) + "~");
    typeText("bc");  // the 64th character and beyond
    EXPECT_EQ(std::string(ui->nameInput), sixtyThree.substr(0, 62) + "~");

    in.nextFrame().backspace().hold();  // held: one character per press
    loop();
    in.nextFrame();
    loop();
    loop();
    EXPECT_EQ(std::string(ui->nameInput), sixtyThree.substr(0, 62));
    typeText(" Z");
    EXPECT_EQ(std::string(ui->nameInput), sixtyThree.substr(0, 62) + " ");
}

TEST_F(PatchMenuTest, ArrowKeysLoadEachPatchTheyMoveOntoAndScrollTheList)
{
    for (int i = 0; i < 20; ++i) makePatch(twentyName(i), 0.1f + 0.01f * static_cast<float>(i));
    openBrowser();
    EXPECT_EQ(rowTexts().size(), 8u);
    EXPECT_TRUE(filled({716, kListTop, 3, 128}, palette::kScrollTrack)) << "no scroll bar";
    EXPECT_TRUE(filled({306, kBarTop, 78, 16}, palette::kButtonFill)) << "bottom bar not at y 298";

    pressDown();
    EXPECT_EQ(ui->selectedRow, 0);
    EXPECT_STREQ(ui->currentPatch, "P00");
    EXPECT_STREQ(ui->nameInput, "P00");
    EXPECT_NEAR(volume(), 0.10f, 1e-6);

    for (int i = 1; i <= 8; ++i) pressDown();
    EXPECT_EQ(ui->selectedRow, 8);
    EXPECT_STREQ(ui->currentPatch, "P08");
    EXPECT_NEAR(volume(), 0.18f, 1e-6);
    EXPECT_EQ(ui->listScroll, 1);
    EXPECT_EQ(boxText(kNameTextX, rowTextY(0)), "P01");
    EXPECT_EQ(boxText(kNameTextX, rowTextY(7)), "P08");
    EXPECT_EQ(boxColor(kNameTextX, rowTextY(7)), palette::kLampGreen);

    // Down and Up in one frame cancel out.
    synth->masterVolume = 0.5f;
    in.nextFrame().arrowDown().arrowUp();
    loop();
    EXPECT_EQ(ui->selectedRow, 8);
    EXPECT_FLOAT_EQ(volume(), 0.5f) << "loaded without a move";

    for (int i = 0; i < 8; ++i) pressUp();
    EXPECT_EQ(ui->selectedRow, 0);
    EXPECT_EQ(ui->listScroll, 0);
    EXPECT_STREQ(ui->currentPatch, "P00");
    synth->masterVolume = 0.5f;
    pressUp();  // nowhere to go above the first row
    EXPECT_EQ(ui->selectedRow, 0);
    EXPECT_FLOAT_EQ(volume(), 0.5f);
}

TEST_F(PatchMenuTest, ReopeningSelectsTheCurrentPatchAndScrollsToItWithoutLoading)
{
    for (int i = 0; i < 20; ++i) makePatch(twentyName(i), 0.1f + 0.01f * static_cast<float>(i));
    openBrowser();
    pressUp();  // nothing selected: Up goes to the last row
    EXPECT_EQ(ui->selectedRow, 19);
    EXPECT_STREQ(ui->currentPatch, "P19");
    EXPECT_EQ(ui->listScroll, 12);
    for (int i = 0; i < 7; ++i) pressUp();
    EXPECT_STREQ(ui->currentPatch, "P12");

    clickBarButton(4);  // Close
    ASSERT_EQ(ui->patchMenuOpen, 0);
    synth->masterVolume = 0.77f;
    openBrowser();
    EXPECT_EQ(ui->selectedRow, 12);
    EXPECT_EQ(ui->listScroll, 5);
    EXPECT_FLOAT_EQ(volume(), 0.77f) << "reopening loaded the patch again";
    EXPECT_EQ(boxText(kNameTextX, rowTextY(7)), "P12");
    pressDown();
    EXPECT_STREQ(ui->currentPatch, "P13");
}

TEST_F(PatchMenuTest, FoldersOpenWithEnterOrAClickAndDotDotGoesUp)
{
    makePatch("Bass/Sub/Deep", 0.3f);
    makePatch("Bass/Lead", 0.4f);
    makePatch("Top", 0.5f);
    openBrowser();
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{"> Bass", "Top"}));
    EXPECT_EQ(boxColor(kNameTextX, rowTextY(0)), palette::kSkyBlue);
    clickRow(1);
    EXPECT_STREQ(ui->currentPatch, "Top");
    EXPECT_EQ(ui->selectedRow, 1);

    pressUp();  // onto the folder: nothing loads
    EXPECT_EQ(ui->selectedRow, 0);
    EXPECT_TRUE(outlined({306, rowTop(0), 408, 14}, palette::kSkyBlue)) << "the selected folder row is not lit";
    pressEnter();  // the folder changes; its rows show from the next frame on
    loop();
    EXPECT_STREQ(ui->library.currentFolder, "Bass");
    EXPECT_STREQ(ui->currentPatch, "Top") << "the sound still comes from Top";
    EXPECT_STREQ(ui->currentPatchFolder, "");
    EXPECT_EQ(boxText(kTitleX, kTitleY), "Patches / Bass");
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{"..", "> Sub", "Lead"}));

    pressDown();
    pressDown();
    pressEnter();
    loop();
    EXPECT_EQ(boxText(kTitleX, kTitleY), "Patches / Bass/Sub");
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{"..", "Deep"}));

    pressDown();  // ".."
    pressEnter();
    loop();
    EXPECT_EQ(boxText(kTitleX, kTitleY), "Patches / Bass");
    clickRow(0);
    EXPECT_STREQ(ui->library.currentFolder, "");
    EXPECT_EQ(boxText(kTitleX, kTitleY), "Patches");
    EXPECT_FLOAT_EQ(volume(), 0.5f) << "walking the folders loaded a patch";
}

TEST_F(PatchMenuTest, ChangingFolderKeepsTheCurrentPatchAndForgetsTheSelectionAndTheScroll)
{
    for (int i = 0; i < 20; ++i) makePatch(twentyName(i), 0.5f);
    for (int i = 0; i < 10; ++i) makePatch("Pads/" + twentyName(i), 0.5f);
    makePatch("Bass/Lead", 0.4f);
    fs::create_directory("patches/Gone");
    openBrowser();  // "> Bass", "> Gone", "> Pads", P00 .. P19
    for (int i = 0; i < 12; ++i) pressDown();
    ASSERT_STREQ(ui->currentPatch, "P08");
    ASSERT_EQ(ui->listScroll, 4);

    // A folder deleted behind the browser's back is not entered: the listing
    // is read again and the current patch stays.
    fs::remove("patches/Gone");
    for (int i = 0; i < 10; ++i) pressUp();
    ASSERT_EQ(ui->selectedRow, 1);
    ASSERT_EQ(ui->listScroll, 1);
    ASSERT_STREQ(ui->currentPatch, "P00");
    pressEnter();
    EXPECT_STREQ(ui->library.currentFolder, "");
    EXPECT_STREQ(ui->currentPatch, "P00");
    EXPECT_EQ(ui->library.folderCount, 2);
    EXPECT_EQ(ui->selectedRow, -1);
    EXPECT_EQ(ui->listScroll, 0);

    // Entering from a scrolled list: "> Bass", "> Pads", P00 .. P19 now;
    // the keys start from P00.
    for (int i = 0; i < 10; ++i) pressDown();
    for (int i = 0; i < 11; ++i) pressUp();
    ASSERT_EQ(ui->selectedRow, 1);
    ASSERT_EQ(ui->listScroll, 1);
    pressEnter();
    EXPECT_STREQ(ui->library.currentFolder, "Pads");
    EXPECT_STREQ(ui->currentPatch, "P00") << "the sound still comes from the top folder's P00";
    EXPECT_STREQ(ui->currentPatchFolder, "");
    EXPECT_EQ(ui->selectedRow, -1);
    EXPECT_EQ(ui->listScroll, 0);

    // Leaving a folder whose patch was current.
    clickRow(0);  // ".."
    clickRow(0);  // "> Bass"
    clickRow(1);
    ASSERT_STREQ(ui->currentPatch, "Lead");
    clickRow(0);  // ".."
    EXPECT_STREQ(ui->library.currentFolder, "");
    EXPECT_STREQ(ui->currentPatch, "Lead") << "the name of the sound was lost";
    EXPECT_STREQ(ui->currentPatchFolder, "Bass");
    EXPECT_EQ(ui->selectedRow, -1);
    loop();
    EXPECT_EQ(textIn(836, 195), "Lead") << "the master panel lost the name";
}

TEST_F(PatchMenuTest, StarsMarkFavouritesAndTheFavsTabShowsFoldersAndFavouritesOnly)
{
    putFile("patches/favorites.txt", "Zed\r\n\r\nC\n");
    uiInit(ui.get(), midi.get(), &camera, &painter);  // start-up reads the favourites
    fontId = ui->font.texture.id;
    tilesId = ui->tiles.id;
    ASSERT_EQ(ui->library.favoriteCount, 2);
    EXPECT_STREQ(ui->library.favorites[1], "C");

    makePatch("A", 0.1f);
    makePatch("B", 0.2f);
    makePatch("C", 0.3f);
    fs::create_directory("patches/Pads");
    openBrowser();
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{"> Pads", "A", "B", "C"}));
    EXPECT_EQ(boxColor(706 - 4, rowTextY(3)), palette::kYellow) << "C's star";
    EXPECT_EQ(boxColor(706 - 4, rowTextY(2)), palette::kTextDim) << "B's star";

    clickStar(2);
    EXPECT_EQ(readFile("patches/favorites.txt"), "Zed\nC\nB\n");
    EXPECT_STREQ(ui->currentPatch, "") << "a star click loaded the patch";

    clickAt(600, 143);  // "* Favs"
    EXPECT_EQ(ui->listTab, 1);
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{"> Pads", "B", "C"}));
    EXPECT_EQ(boxColor(589, 137), palette::kYellow) << "the tab's label";

    pressUp();  // last row: C
    EXPECT_EQ(ui->selectedRow, 2);
    EXPECT_STREQ(ui->currentPatch, "C");
    clickStar(2);  // unmark C in the favourites view
    EXPECT_EQ(readFile("patches/favorites.txt"), "Zed\nB\n");
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{"> Pads", "B"}));
    EXPECT_EQ(ui->selectedRow, -1) << "the selection names a row that is gone";
    pressUp();
    EXPECT_EQ(ui->selectedRow, 1);
    EXPECT_STREQ(ui->currentPatch, "B");

    // No folder and no favourite: the message, and the bar where it always is.
    clickStar(1);
    fs::remove("patches/Pads");
    clickBarButton(0);  // Rescan
    EXPECT_EQ(rowTexts(), std::vector<std::string>{});
    EXPECT_EQ(boxText(306, kListTop + 2), "(No patches found.)");
    EXPECT_TRUE(filled({306, kBarTop, 78, 16}, palette::kButtonFill));

    clickAt(400, 143);  // "All"
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(PatchMenuTest, InitQuestionNeverAnswersTheClickThatOpensItAndYesResets)
{
    makePatch("A", 0.3f);
    makePatch("B", 0.4f);
    openBrowser();
    clickRow(0);
    ASSERT_STREQ(ui->currentPatch, "A");
    EXPECT_TRUE(filled({388, kBarTop, 78, 16}, palette::kInitFill)) << "Init not under the eight rows";

    // The click on "Init" is not taken as an answer in the frame after.
    clickAt(428, 306);
    EXPECT_EQ(ui->confirmInit, 1);
    EXPECT_FLOAT_EQ(volume(), 0.3f) << "the click on Init reset the sound";
    EXPECT_STREQ(ui->currentPatch, "A");
    EXPECT_EQ(boxText(318, 177), "Clear to init?");
    EXPECT_EQ(boxText(318, 189), "Unsaved changes will be lost.");

    // Rows, tabs and keys are off meanwhile.
    clickRow(1);
    pressDown();
    clickAt(600, 143);
    EXPECT_STREQ(ui->currentPatch, "A");
    EXPECT_EQ(ui->listTab, 0);

    clickAt(600, 215);  // "No"
    EXPECT_EQ(ui->confirmInit, 0);
    EXPECT_FLOAT_EQ(volume(), 0.3f);

    clickAt(428, 306);
    clickAt(460, 215);  // "Yes", one frame later
    EXPECT_EQ(ui->confirmInit, 0);
    EXPECT_FLOAT_EQ(volume(), 0.8f);
    EXPECT_STREQ(ui->currentPatch, "");
    EXPECT_STREQ(ui->nameInput, "");
    EXPECT_EQ(ui->library.patchCount, 2) << "the listing changed";
    EXPECT_EQ(textIn(836, 195), "No patch");
}

// A click in the name field selects the whole name: the first key typed
// replaces it, Backspace clears it; a second click keeps it selected.
TEST_F(PatchMenuTest, AClickInTheNameFieldSelectsTheNameAndTypingReplacesIt)
{
    makePatch("Warm Pad", 0.3f);
    openBrowser();
    clickRow(0);
    ASSERT_STREQ(ui->nameInput, "Warm Pad");
    clickAt(kFieldX, kFieldY);
    EXPECT_TRUE(filled({309, 107, 66, 14}, (Color{0, 121, 241, 255}))) << "the selection is not shown";
    typeText("Lead");
    EXPECT_STREQ(ui->nameInput, "Lead");
    typeText(" 2");
    EXPECT_STREQ(ui->nameInput, "Lead 2") << "typing after the first key appends";
    clickAt(kFieldX, kFieldY);
    in.nextFrame().backspace();
    loop();
    EXPECT_STREQ(ui->nameInput, "");
}

TEST_F(PatchMenuTest, WheelScrollsOnlyOverTheListAndNeverPastItsEnds)
{
    for (int i = 0; i < 20; ++i) makePatch(twentyName(i), 0.5f);
    openBrowser();
    const auto wheelAt = [&](float x, float y, float steps) {
        in.nextFrame().mouseAt(x, y).wheel(steps);
        loop();
        return ui->listScroll;
    };
    EXPECT_EQ(wheelAt(400, 200, -3.7f), 3);  // towards the user: down the list, whole steps
    EXPECT_TRUE(filled({716, 176, 3, 51}, palette::kBorderLight)) << "thumb at 157 + 128 x 3 / 20";
    EXPECT_EQ(wheelAt(400, 200, -30), 12);
    EXPECT_EQ(wheelAt(100, kListTop, 5), 7) << "the wheel works at any x within the list's height";
    EXPECT_EQ(wheelAt(400, kListTop + 128.5f, -2), 7);
    EXPECT_EQ(wheelAt(400, kListTop - 1, -2), 7);
    EXPECT_EQ(wheelAt(400, 200, 40), 0);

    // The selected row stays in view.
    pressDown();
    EXPECT_EQ(wheelAt(400, 200, -3), 0);
}

TEST_F(PatchMenuTest, NamesThatWouldLeavePatchesSaveNothingAndSlashesReachFolders)
{
    makePatch("Bass/Lead", 0.4f);
    openBrowser();
    for (const char* name : {"..", "../Evil", "Bass/../../Evil", "/tmp/Evil", "Nope/Evil"}) {
        SCOPED_TRACE(name);
        clickAt(kFieldX, kFieldY);
        clearField();
        typeText(name);
        pressEnter();
        EXPECT_STREQ(ui->currentPatch, "");
        EXPECT_STREQ(ui->nameInput, name) << "a failed save keeps the typed name";
    }
    std::set<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
        if (e.is_regular_file()) files.insert(fs::relative(e.path(), dir.path()).string());
    }
    EXPECT_EQ(files, std::set<std::string>{"patches/Bass/Lead.json"});
    EXPECT_FALSE(fs::exists(dir.path().parent_path() / "Evil.json"));

    clearField();
    typeText("Bass/Lead 2");
    pressEnter();
    EXPECT_TRUE(fs::exists("patches/Bass/Lead 2.json"));
    EXPECT_STREQ(ui->currentPatch, "Bass/Lead 2");
}

// A save or a star click that does not take says why: on the status line
// and in one line on the error stream. Those the file permissions stop run
// in a child without the superuser's rights.
TEST_F(PatchMenuTest, ASaveOrAStarThatDoesNotTakeSaysWhyOnTheStatusLineAndTheErrorStream)
{
    makePatch("A", 0.3f);
    auto separatorDrawn = [&] {
        for (const PaintCall& c : painter.of(PaintCall::Kind::Line)) {
            if (c.from.y == 128 && c.to.y == 128) return true;
        }
        return false;
    };
    auto save = [&](const std::string& name) {
        clickAt(kFieldX, kFieldY);
        if (ui->textFocusId != kNameFieldId) return;  // the status line tells
        clearField();
        typeText(name);
        pressEnter();
    };
    auto status = [&] { return boxText(kStatusX, kStatusY); };
    const auto allFiles = [&] {
        std::set<std::string> files;
        for (const auto& e : fs::recursive_directory_iterator("patches")) files.insert(e.path().string());
        return files;
    };
    openBrowser();
    ASSERT_TRUE(separatorDrawn());
    const std::set<std::string> before = allFiles();

    struct Case {
        const char* name;
        std::string shown;
        std::string told;
    };
    const std::string refused = "Not saved: an empty, \".\" or \"..\" part in the name";
    const Case cases[] = {
        {"./X", refused, "Quavermill: not saved: the name \"./X\" has an empty, \".\" or \"..\" part\n"},
        {"A//B", refused, "Quavermill: not saved: the name \"A//B\" has an empty, \".\" or \"..\" part\n"},
        {"A/../B", refused, "Quavermill: not saved: the name \"A/../B\" has an empty, \".\" or \"..\" part\n"},
        {"Nope/B", "Not saved: No such file or directory",
         "Quavermill: cannot save patches/Nope/B.json: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        save(c.name);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.told);
        EXPECT_EQ(status(), c.shown);
        EXPECT_EQ(boxColor(kStatusX, kStatusY), palette::kAmber);
        EXPECT_FALSE(separatorDrawn()) << "the status line stands in its place";
        EXPECT_EQ(allFiles(), before);
    }
    save("B");
    EXPECT_TRUE(fs::exists("patches/B.json"));
    EXPECT_EQ(status(), "") << "a save that takes clears it";
    EXPECT_TRUE(separatorDrawn());

    // A full list takes no star.
    std::string full;
    for (int i = 0; i < kMaxFavorites; ++i) full += "fav " + std::to_string(i) + "\n";
    putFile(kFavoritesPath, full);
    patchLibraryInit(&ui->library);
    patchRescan(&ui->library);
    testing::internal::CaptureStderr();
    clickStar(0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Quavermill: the star on \"A\" is not kept: the list holds 256 favourites already\n");
    EXPECT_EQ(status(), "Star not kept: 256 favourites already");

    // What the permissions stop: a save into a folder that may not be
    // written, or beside a patches/ that cannot be made; a star whose file
    // may not be written, or read.
    struct Unprivileged {
        const char* what;
        std::function<void()> prepare;
        std::function<void()> act;
        const char* shown;
        std::string told;
    };
    const auto mode = [](const char* path, fs::perms perms) { fs::permissions(path, perms); };
    const fs::perms readOnly = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                               fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
    const std::vector<Unprivileged> unprivileged = {
        {"patches/ read-only", [&] { mode("patches", readOnly); }, [&] { save("C"); }, "Not saved: Permission denied",
         "Quavermill: cannot save patches/C.json: Permission denied\n"},
        {"no patches/ in a read-only folder",
         [&] {
             fs::remove_all("patches");
             mode(".", readOnly);
         },
         [&] { save("C"); }, "Not saved: Permission denied",
         "Quavermill: cannot save patches/C.json: Permission denied\n"},
        {"favourites in a read-only folder",
         [&] {
             putFile(kFavoritesPath, "B\n");
             mode("patches", readOnly);
         },
         [&] { clickStar(0); }, "Star not kept: Permission denied",
         "Quavermill: the star on \"A\" is not kept: cannot write patches/favorites.txt: Permission denied\n"},
        {"favourites unreadable",
         [&] {
             putFile(kFavoritesPath, "B\n");
             mode(kFavoritesPath, fs::perms::none);
         },
         [&] { clickStar(0); }, "Star not kept: favorites.txt not read whole",
         "Quavermill: the star on \"A\" is not kept: patches/favorites.txt could not be read whole "
         "(Permission denied) and is left as it is\n"},
    };
    for (const Unprivileged& c : unprivileged) {
        SCOPED_TRACE(c.what);
        mode(".", fs::perms::all);
        fs::remove_all("patches");
        makePatch("A", 0.3f);
        mode("patches", fs::perms::all);
        c.prepare();
        testing::internal::CaptureStderr();
        const int result = inChildWithoutPrivileges([&] {
            patchLibraryInit(&ui->library);  // as this user reads the favourites
            uiOpenPatchMenu(ui.get());
            c.act();
            if (status() != c.shown) return 1;
            return fs::exists("patches/C.json") ? 2 : 0;
        });
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.told);
        EXPECT_EQ(result, 0) << "1: another status line; 2: saved";
        mode(".", fs::perms::all);
    }
}

TEST_F(PatchMenuTest, ClosedBrowserDrawsNothingAndTakesNoInputAndClosingKeepsItsPlace)
{
    makePatch("A", 0.3f);
    makePatch("Bass/B", 0.3f);
    openBrowser();
    clickAt(600, 143);  // "* Favs"
    focusAndType("Keep");
    in.nextFrame().mouseAt(kCloseBoxX, kCloseBoxY).press();
    loop();
    EXPECT_EQ(ui->patchMenuOpen, 0);
    EXPECT_EQ(ui->textFocusId, -1);
    EXPECT_EQ(boxText(kTitleX, kTitleY), "Patches") << "the closing frame drew no title bar";
    EXPECT_EQ(boxText(kNameTextX, kNameTextY), "") << "the closing frame drew the rest of the window";

    in.nextFrame().release().type("xyz").enter().arrowDown();
    loop();
    EXPECT_EQ(painter.calls.size(), boxesFrom) << "a closed browser drew";
    EXPECT_STREQ(ui->nameInput, "Keep");
    EXPECT_FALSE(fs::exists("patches/Keep.json"));

    openBrowser();
    EXPECT_EQ(ui->listTab, 1);
    EXPECT_EQ(boxText(kNameTextX, kNameTextY), "Keep");
    EXPECT_EQ(ui->textFocusId, -1);
}
