// The patch library on real folders: what a listing holds and in which order,
// its limits, walking into and out of folders, and the favourites file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "patch/patch_file.h"
#include "patch/patch_library.h"
#include "patch/patch_path.h"
#include "patch_test_util.h"
#include "synth/synth.h"

namespace {

using namespace patchtest;

std::unique_ptr<UiContext> makeUi()
{
    std::unique_ptr<UiContext> ui(new UiContext{});
    ui->textFocusId = -1;
    ui->selectedRow = -1;
    return ui;
}

std::vector<std::string> names(const char (*list)[kPatchNameSize], int count)
{
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.emplace_back(list[i]);
    return out;
}

std::vector<std::string> patchesOf(const UiContext& ui) { return names(ui.patchNames, ui.patchCount); }
std::vector<std::string> foldersOf(const UiContext& ui) { return names(ui.folderNames, ui.folderCount); }
std::vector<std::string> favoritesOf(const UiContext& ui) { return names(ui.favorites, ui.favoriteCount); }

using Names = std::vector<std::string>;

class PatchLibrary : public InTempDir {};

TEST_F(PatchLibrary, ListsPatchesAndFoldersSortedByteWise)
{
    for (const char* f : {"b.json", "A.json", "c.txt", ".hidden.json", ".json", "a.JSON", "Lead.json.tmp", "Zap.json",
                          "9 lives.json", "favorites.txt"})
        putFile(fs::path("patches") / f, "{}\n");
    for (const char* d : {"Pads", ".git", "x.json", "bass"}) fs::create_directories(fs::path("patches") / d);
    fs::create_symlink("nowhere.json", "patches/dead.json");  // its attributes cannot be read
    fs::create_symlink("Pads", "patches/Link");               // a link to a folder is a folder

    auto ui = makeUi();
    ui->listScroll = 7;
    ui->selectedRow = 3;
    EXPECT_EQ(patchRescan(ui.get()), 4);
    EXPECT_EQ(patchesOf(*ui), (Names{"9 lives", "A", "Zap", "b"}));
    EXPECT_EQ(foldersOf(*ui), (Names{"Link", "Pads", "bass", "x.json"}));
    EXPECT_EQ(ui->listScroll, 0);
    EXPECT_EQ(ui->selectedRow, -1);

    EXPECT_LT(cmpStrings("Zap", "bass"), 0);
    EXPECT_LT(cmpStrings("9", "A"), 0);
    EXPECT_EQ(cmpStrings("Pad 1", "Pad 1"), 0);
    EXPECT_GT(cmpStrings("pad 1", "Pad 1"), 0);
}

TEST_F(PatchLibrary, ListingKeepsItsLimits)
{
    std::set<std::string> created;
    for (int i = 0; i < 300; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "p%03d", (i * 7919) % 1000);
        created.insert(name);
        putFile(fs::path("patches") / (std::string(name) + ".json"), "");
    }
    ASSERT_EQ(created.size(), 300u);
    for (int i = 0; i < 70; ++i) fs::create_directories("patches/f" + std::to_string(i));

    auto ui = makeUi();
    ASSERT_EQ(patchRescan(ui.get()), 256);
    const Names listed = patchesOf(*ui);
    EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end()));
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()).size(), 256u) << "a name was listed twice";
    for (const std::string& n : listed) EXPECT_TRUE(created.count(n)) << n;
    EXPECT_EQ(ui->folderCount, 64);
    const Names folders = foldersOf(*ui);
    EXPECT_TRUE(std::is_sorted(folders.begin(), folders.end()));

    // Smaller capacities as a caller may pass them.
    char few[3][kPatchNameSize];
    char one[1][kPatchNameSize];
    int folderCount = -1;
    EXPECT_EQ(patchScanDir("", few, 3, one, 1, &folderCount), 3);
    EXPECT_EQ(folderCount, 1);
}

TEST_F(PatchLibrary, LongNamesAreCutAndTheirPatchDoesNotLoad)
{
    const std::string longName(70, 'L');
    putFile("patches/" + longName + ".json", "\"osc0_gain\": 2");
    fs::create_directories("patches/" + std::string(70, 'F'));

    auto ui = makeUi();
    ASSERT_EQ(patchRescan(ui.get()), 1);
    EXPECT_EQ(patchesOf(*ui), (Names{longName.substr(0, 63)}));
    EXPECT_EQ(foldersOf(*ui), (Names{std::string(63, 'F')}));

    std::unique_ptr<Synth> s(new Synth{});
    synthInit(s.get(), 48000.0f);
    char path[kPatchPathSize];
    ASSERT_EQ(patchBuildPath(path, sizeof path, ui->currentFolder, ui->patchNames[0]), 1);
    EXPECT_EQ(patchLoad(s.get(), path), 0);
    EXPECT_EQ(s->voices[0].osc[0].gain, 4.0f);

    // The cut folder name names no folder: entering it makes no new one.
    EXPECT_EQ(patchEnterFolder(ui.get(), ui->folderNames[0]), 0);
    EXPECT_STREQ(ui->currentFolder, "");
    EXPECT_FALSE(fs::exists("patches/" + std::string(63, 'F')));
}

TEST_F(PatchLibrary, ScanCreatesTheFolderItLists)
{
    int folders = -1;
    char patches[4][kPatchNameSize];
    char sub[4][kPatchNameSize];
    EXPECT_EQ(patchScanDir(nullptr, patches, 4, sub, 4, &folders), 0);
    EXPECT_EQ(folders, 0);
    EXPECT_TRUE(fs::is_directory("patches"));

    // Only the last level is made.
    EXPECT_EQ(patchScanDir("A/B", patches, 4, sub, 4, &folders), 0);
    EXPECT_FALSE(fs::exists("patches/A"));
    // A path out of patches/ is not listed and not made.
    putFile("outside/x.json", "");
    folders = -1;
    EXPECT_EQ(patchScanDir("../outside", patches, 4, sub, 4, &folders), 0);
    EXPECT_EQ(folders, 0);
    EXPECT_EQ(patchScanDir("../made", patches, 4, sub, 4, &folders), 0);
    EXPECT_FALSE(fs::exists("made"));

    // The current folder deleted behind the program's back comes back empty.
    putFile("patches/Bass/Low.json", "");
    auto ui = makeUi();
    ASSERT_EQ(patchEnterFolder(ui.get(), "Bass"), 1);
    EXPECT_EQ(patchesOf(*ui), (Names{"Low"}));
    fs::remove_all("patches/Bass");
    EXPECT_EQ(patchRescan(ui.get()), 0);
    EXPECT_EQ(ui->folderCount, 0);
    EXPECT_TRUE(fs::is_directory("patches/Bass"));
}

TEST_F(PatchLibrary, EnteringAndLeavingFolders)
{
    putFile("patches/Top.json", "");
    putFile("patches/Bass/Low.json", "");
    putFile("patches/Bass/Sub/Deep.json", "");
    putFile("patches/Bass/Sub/Deeper.json", "");

    auto ui = makeUi();
    patchRescan(ui.get());
    std::strcpy(ui->currentPatch, "Top");

    ASSERT_EQ(patchEnterFolder(ui.get(), "Bass"), 1);
    EXPECT_STREQ(ui->currentFolder, "Bass");
    EXPECT_STREQ(ui->currentPatch, "");
    EXPECT_EQ(patchesOf(*ui), (Names{"Low"}));
    EXPECT_EQ(foldersOf(*ui), (Names{"Sub"}));

    std::strcpy(ui->currentPatch, "Low");
    ui->listScroll = 4;
    ui->selectedRow = 2;
    ASSERT_EQ(patchEnterFolder(ui.get(), "Sub"), 1);
    EXPECT_STREQ(ui->currentFolder, "Bass/Sub");
    EXPECT_STREQ(ui->currentPatch, "");
    EXPECT_EQ(patchesOf(*ui), (Names{"Deep", "Deeper"}));
    EXPECT_EQ(ui->folderCount, 0);
    EXPECT_EQ(ui->listScroll, 0);
    EXPECT_EQ(ui->selectedRow, -1);

    // Names that are not one existing folder below change nothing.
    std::strcpy(ui->currentPatch, "Deep");
    for (const char* bad : {"", ".", "..", "Missing", "Sub/Deep", "../Sub", "/tmp"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(patchEnterFolder(ui.get(), bad), 0);
        EXPECT_STREQ(ui->currentFolder, "Bass/Sub");
        EXPECT_STREQ(ui->currentPatch, "Deep");
    }

    ASSERT_EQ(patchLeaveFolder(ui.get()), 1);
    EXPECT_STREQ(ui->currentFolder, "Bass");
    EXPECT_STREQ(ui->currentPatch, "");
    EXPECT_EQ(patchesOf(*ui), (Names{"Low"}));
    ASSERT_EQ(patchLeaveFolder(ui.get()), 1);
    EXPECT_STREQ(ui->currentFolder, "");
    EXPECT_EQ(patchesOf(*ui), (Names{"Top"}));
    EXPECT_EQ(foldersOf(*ui), (Names{"Bass"}));
    EXPECT_EQ(patchLeaveFolder(ui.get()), 0);
    EXPECT_STREQ(ui->currentFolder, "");
}

TEST_F(PatchLibrary, FolderPathKeepsTo255Characters)
{
    // Folders of 63 characters: four levels make 4 x 63 + 3 = 255.
    const std::string level(63, 'd');
    fs::create_directories("patches/" + level + "/" + level + "/" + level + "/" + level + "/" + level);
    auto ui = makeUi();
    for (int i = 0; i < 4; ++i) ASSERT_EQ(patchEnterFolder(ui.get(), level.c_str()), 1) << i;
    EXPECT_EQ(std::strlen(ui->currentFolder), 255u);
    std::strcpy(ui->currentPatch, "Kept");
    EXPECT_EQ(patchEnterFolder(ui.get(), level.c_str()), 0);
    EXPECT_EQ(std::strlen(ui->currentFolder), 255u);
    EXPECT_STREQ(ui->currentPatch, "Kept");
}

TEST_F(PatchLibrary, FavouritesFileReadsTheSameNamesWhateverItsLineEnds)
{
    const std::string n63(63, 'x');
    const std::string n62(62, 'y');
    struct Case {
        const char* what;
        std::string content;
        Names names;
    };
    const Case cases[] = {
        {"LF", "Pad 1\nBass\n", {"Pad 1", "Bass"}},
        {"CR LF", "Pad 1\r\nBass\r\n", {"Pad 1", "Bass"}},
        {"no final line break", "Pad 1\nBass", {"Pad 1", "Bass"}},
        {"no final line break, CR LF", "Pad 1\r\nBass", {"Pad 1", "Bass"}},
        {"blank lines", "\n\nPad 1\n\n\nBass\n\n", {"Pad 1", "Bass"}},
        {"blank CR LF lines", "\r\n\r\nPad 1\r\n\r\nBass\r\n\r\n", {"Pad 1", "Bass"}},
        {"duplicates stay", "a\na\n", {"a", "a"}},
        {"63 characters, CR LF", n63 + "\r\nB\r\n", {n63, "B"}},
        {"62 characters, CR LF", n62 + "\r\nB\r\n", {n62, "B"}},
        {"CRs before the line end", "Pad 1\r\r\nBass\r\r\r\n\r\r\n", {"Pad 1", "Bass"}},
        {"a longer line is split", std::string(70, 'z') + "\n", {std::string(63, 'z'), std::string(7, 'z')}},
        {"empty file", "", {}},
        {"only line ends", "\n\r\n\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        putFile(kFavoritesPath, c.content);
        auto ui = makeUi();
        ui->favoriteCount = patchLoadFavs(ui->favorites, kMaxFavorites);
        EXPECT_EQ(favoritesOf(*ui), c.names);
    }

    // No more than the capacity, and nothing past it touched.
    putFile(kFavoritesPath, "a\nb\nc\nd\ne\n");
    char list[4][kPatchNameSize];
    std::strcpy(list[3], "guard");
    EXPECT_EQ(patchLoadFavs(list, 3), 3);
    EXPECT_EQ(names(list, 3), (Names{"a", "b", "c"}));
    EXPECT_STREQ(list[3], "guard");

    fs::remove(kFavoritesPath);
    EXPECT_EQ(patchLoadFavs(list, 3), 0);
}

TEST_F(PatchLibrary, TogglingAFavouriteRewritesTheWholeFile)
{
    // A name listed twice: one toggle removes the first copy only.
    putFile(kFavoritesPath, "Lead\r\nPad\r\n\r\nLead");
    auto ui = makeUi();
    ui->favoriteCount = patchLoadFavs(ui->favorites, kMaxFavorites);
    ASSERT_EQ(favoritesOf(*ui), (Names{"Lead", "Pad", "Lead"}));

    EXPECT_EQ(patchToggleFavorite(ui.get(), "Lead"), 1);
    EXPECT_EQ(favoritesOf(*ui), (Names{"Pad", "Lead"}));
    EXPECT_TRUE(patchIsFavorite(ui.get(), "Lead"));
    EXPECT_EQ(readFile(kFavoritesPath), "Pad\nLead\n");

    EXPECT_EQ(patchToggleFavorite(ui.get(), "Bass 2"), 1);
    EXPECT_EQ(patchToggleFavorite(ui.get(), "Pad"), 1);
    EXPECT_EQ(favoritesOf(*ui), (Names{"Lead", "Bass 2"}));
    EXPECT_FALSE(patchIsFavorite(ui.get(), "Pad"));
    EXPECT_FALSE(patchIsFavorite(ui.get(), "lead"));
    EXPECT_EQ(readFile(kFavoritesPath), "Lead\nBass 2\n");
    EXPECT_EQ(filesIn("patches"), std::set<std::string>{"favorites.txt"});

    EXPECT_EQ(patchToggleFavorite(ui.get(), "Lead"), 1);
    EXPECT_EQ(patchToggleFavorite(ui.get(), "Bass 2"), 1);
    EXPECT_EQ(ui->favoriteCount, 0);
    EXPECT_EQ(readFile(kFavoritesPath), "");
}

TEST_F(PatchLibrary, AFullFavouritesListTakesNoMoreButIsRewritten)
{
    std::string file;
    for (int i = 0; i < kMaxFavorites; ++i) file += "fav " + std::to_string(i) + "\r\n";
    putFile(kFavoritesPath, file);
    auto ui = makeUi();
    ui->favoriteCount = patchLoadFavs(ui->favorites, kMaxFavorites);
    ASSERT_EQ(ui->favoriteCount, kMaxFavorites);

    EXPECT_EQ(patchToggleFavorite(ui.get(), "One Too Many"), 1);
    EXPECT_EQ(ui->favoriteCount, kMaxFavorites);
    EXPECT_FALSE(patchIsFavorite(ui.get(), "One Too Many"));
    EXPECT_TRUE(patchIsFavorite(ui.get(), "fav 255"));
    EXPECT_EQ(readFile(kFavoritesPath), replaceAll(file, "\r\n", "\n")) << "the file was not rewritten";

    auto again = makeUi();
    again->favoriteCount = patchLoadFavs(again->favorites, kMaxFavorites);
    EXPECT_EQ(favoritesOf(*again), favoritesOf(*ui));
}

TEST_F(PatchLibrary, FailedWritesKeepTheOldFavouritesFile)
{
    putFile(kFavoritesPath, "Keep\r\n");
    const int result = inChildWithFileLimit(100, [] {
        auto ui = makeUi();
        ui->favoriteCount = patchLoadFavs(ui->favorites, kMaxFavorites);
        for (int i = 1; i <= 40; ++i) std::snprintf(ui->favorites[i], kPatchNameSize, "A name of some length %d", i);
        ui->favoriteCount = 41;
        // About a kilobyte to write.
        const int written = patchToggleFavorite(ui.get(), "Last");
        return ui->favoriteCount + written * 100;
    });
    EXPECT_EQ(result, 42) << "a failed write was reported as success, or the list in memory lost the change";
    EXPECT_EQ(readFile(kFavoritesPath), "Keep\r\n");
    EXPECT_EQ(filesIn("patches"), std::set<std::string>{"favorites.txt"});

    // A save that cannot make the folder fails too, and leaves what stood there.
    fs::remove_all("patches");
    putFile("patches", "a plain file\n");
    const char list[1][kPatchNameSize] = {"Pad"};
    EXPECT_EQ(patchSaveFavs(list, 1), 0);
    EXPECT_EQ(readFile("patches"), "a plain file\n");
}

}  // namespace
