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

#include "patch/patch_library.h"
#include "patch/patch_path.h"
#include "patch_format/patch_file.h"
#include "patch_test_util.h"
#include "synth/synth.h"
#include "unprivileged_child.h"

namespace {

using namespace patchtest;

// A library at the top folder with nothing listed and no favourites.
std::unique_ptr<PatchLibrary> makeLibrary() { return std::make_unique<PatchLibrary>(); }

// Reads just the first count rows, so a partly filled array can be passed. Each of those rows must
// end in a zero byte.
std::vector<std::string> names(const char (*list)[kPatchNameSize], int count)
{
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.emplace_back(list[i]);
    return out;
}

std::vector<std::string> patchesOf(const PatchLibrary& lib) { return names(lib.patchNames, lib.patchCount); }
std::vector<std::string> foldersOf(const PatchLibrary& lib) { return names(lib.folderNames, lib.folderCount); }
std::vector<std::string> favoritesOf(const PatchLibrary& lib) { return names(lib.favorites, lib.favoriteCount); }

using Names = std::vector<std::string>;

// The names of the favourites file, one a line.
Names favoritesFileNames()
{
    // Splits at line feeds alone and strips nothing: a carriage return stays on its name and a
    // blank line gives an empty one, so a comparison with clean names also proves how the file was
    // normalized.
    Names out;
    const std::string text = readFile(kFavoritesPath);
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        // On a last line without a line feed, end is npos; the oversized count then makes substr
        // stop at the end of the text.
        out.push_back(text.substr(at, end - at));
        // Stepping past the line feed ends the loop when it was the last byte, so "a\n" gives one
        // name and no empty second one.
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
}

// From here on the plain name PatchLibrary means this fixture and no longer the library's type.
// Helpers that spell the type must therefore stand above this line, and the tests get their
// objects through makeLibrary and auto.
class PatchLibrary : public InTempDir {};

TEST_F(PatchLibrary, ListsPatchesAndFoldersSortedByteWise)
{
    // Four of these ten are patches. The others fail on a leading dot, an empty name before the
    // suffix, a suffix in capitals, or another ending.
    for (const char* f : {"b.json", "A.json", "c.txt", ".hidden.json", ".json", "a.JSON", "Lead.json.tmp", "Zap.json",
                          "9 lives.json", "favorites.txt"})
        putFile(fs::path("patches") / f, "{}\n");
    // The folder x.json has a patch's suffix but must appear among the folders, with its name
    // uncut; .git is skipped for its leading dot.
    for (const char* d : {"Pads", ".git", "x.json", "bass"}) fs::create_directories(fs::path("patches") / d);
    // The link has a valid patch name, so what keeps it out of the list is its missing target and
    // not its spelling.
    fs::create_symlink("nowhere.json", "patches/dead.json");  // its attributes cannot be read
    fs::create_symlink("Pads", "patches/Link");               // a link to a folder is a folder

    auto lib = makeLibrary();
    // The result counts patches alone; the four folders are reported through folderCount.
    EXPECT_EQ(patchRescan(lib.get()), 4);
    // Byte order puts digits before capitals and capitals before small letters: '9' is 57, 'A' 65,
    // 'Z' 90, 'b' 98.
    EXPECT_EQ(patchesOf(*lib), (Names{"9 lives", "A", "Zap", "b"}));
    EXPECT_EQ(foldersOf(*lib), (Names{"Link", "Pads", "bass", "x.json"}));

    // The comparison used for sorting, checked directly: 'Z' (90) comes before 'b' (98), which an
    // order that ignores case would turn round.
    EXPECT_LT(cmpStrings("Zap", "bass"), 0);
    EXPECT_LT(cmpStrings("9", "A"), 0);
    EXPECT_EQ(cmpStrings("Pad 1", "Pad 1"), 0);
    EXPECT_GT(cmpStrings("pad 1", "Pad 1"), 0);
}

// The whole bank in the browser's order, depth first: a folder's sub-folders
// with all they hold, then its own patches; program changes count along it.
TEST_F(PatchLibrary, TheBankIsWalkedDepthFirstInListingOrder)
{
    // The files are made out of order, and Pads holds nothing that counts as a patch, so neither
    // it nor Empty may add an entry to the walk.
    for (const char* f : {"Top.json", "Keys/Organ.json", "Keys/EPiano.json", "Keys/Old/Clav.json", "Bass/Sub.json",
                          "Pads/.hidden.json", "Pads/notes.txt"})
        putFile(fs::path("patches") / f, "{}\n");
    fs::create_directories("patches/Empty");

    Names walked;
    // The callback gets the folder relative to the root, with an empty string for the top, and
    // returns true to go on.
    patchWalkBank("patches", [&](const char* folder, const char* name) {
        walked.push_back(std::string(folder) + "|" + name);
        return true;
    });
    // Bass comes before Keys; within Keys the sub-folder Old goes first, then EPiano before Organ;
    // the top folder's own patch is last.
    EXPECT_EQ(walked, (Names{"Bass|Sub", "Keys/Old|Clav", "Keys|EPiano", "Keys|Organ", "|Top"}));

    char folder[kFolderPathSize];
    char name[kPatchNameSize];
    // Entries count from 0 in walk order: 0 is Bass|Sub, 1 is Keys/Old|Clav, 2 is Keys|EPiano.
    ASSERT_EQ(patchBankEntry(2, folder, name), 1);
    EXPECT_STREQ(folder, "Keys");
    EXPECT_STREQ(name, "EPiano");
    // Five patches make 0 to 4 the valid numbers, so 5 is the first one past the end.
    EXPECT_EQ(patchBankEntry(5, folder, name), 0);
    EXPECT_EQ(patchBankEntry(-1, folder, name), 0);

    // The walk stops when asked to.
    int visits = 0;
    patchWalkBank("patches", [&](const char*, const char*) { return ++visits < 2; });
    // The second visit is Clav in Keys/Old, two levels down. The false returned there has to end
    // the walk in Keys and at the top as well, or more visits would be counted.
    EXPECT_EQ(visits, 2);
}

TEST_F(PatchLibrary, ListingKeepsItsLimits)
{
    std::set<std::string> created;
    for (int i = 0; i < 300; ++i) {
        char name[16];
        // 7919 shares no factor with 1000, so the 300 numbers all differ, and they come out
        // scattered: 0, 919, 838 and so on. The files are thus not created in sorted order.
        std::snprintf(name, sizeof name, "p%03d", (i * 7919) % 1000);
        created.insert(name);
        putFile(fs::path("patches") / (std::string(name) + ".json"), "");
    }
    // Guards the test's own setup: repeated names would leave fewer files than the limit check
    // below relies on.
    ASSERT_EQ(created.size(), 300u);
    for (int i = 0; i < 70; ++i) fs::create_directories("patches/f" + std::to_string(i));

    auto lib = makeLibrary();
    // Of 300 patches 256 are kept. Which ones is left open, so the checks below ask just for
    // sorted, distinct names that exist.
    ASSERT_EQ(patchRescan(lib.get()), 256);
    const Names listed = patchesOf(*lib);
    EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end()));
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()).size(), 256u) << "a name was listed twice";
    for (const std::string& n : listed) EXPECT_TRUE(created.count(n)) << n;
    // Folders have a limit of their own: 64 of the 70 are held, whatever the number of patches.
    EXPECT_EQ(lib->folderCount, 64);
    const Names folders = foldersOf(*lib);
    EXPECT_TRUE(std::is_sorted(folders.begin(), folders.end()));

    // Smaller capacities as a caller may pass them.
    char few[3][kPatchNameSize];
    char one[1][kPatchNameSize];
    int folderCount = -1;
    // Each list is cut to the capacity passed for it, and both counts give what was stored, not
    // what the folder holds. Starting folderCount at -1 shows that the call sets it.
    EXPECT_EQ(patchScanDir("", few, 3, one, 1, &folderCount), 3);
    EXPECT_EQ(folderCount, 1);
}

TEST_F(PatchLibrary, LongNamesAreCutAndTheirPatchDoesNotLoad)
{
    const std::string longName(70, 'L');
    // The content would set the gain of oscillator 0 to 2 if it were ever loaded, which makes a
    // wrong load visible below.
    putFile("patches/" + longName + ".json", "\"osc0_gain\": 2");
    fs::create_directories("patches/" + std::string(70, 'F'));

    auto lib = makeLibrary();
    ASSERT_EQ(patchRescan(lib.get()), 1);
    // A name has room for 63 characters and its ending zero. The 70 character name is still
    // listed, cut to that length.
    EXPECT_EQ(patchesOf(*lib), (Names{longName.substr(0, 63)}));
    EXPECT_EQ(foldersOf(*lib), (Names{std::string(63, 'F')}));

    std::unique_ptr<Synth> s(new Synth{});
    synthInit(s.get(), 48000.0f);
    char path[kPatchPathSize];
    // The path itself is well formed, so building it succeeds; the load fails because no file has
    // the cut name.
    ASSERT_EQ(patchBuildPath(path, sizeof path, lib->currentFolder, lib->patchNames[0]), 1);
    EXPECT_EQ(patchLoad(s.get(), path), 0);
    // 4 is the gain the synth has after synthInit, so the failed load changed nothing here.
    EXPECT_EQ(s->voices[0].osc[0].gain, 4.0f);

    // The cut folder name names no folder: entering it makes no new one.
    EXPECT_EQ(patchEnterFolder(lib.get(), lib->folderNames[0]), 0);
    EXPECT_STREQ(lib->currentFolder, "");
    EXPECT_FALSE(fs::exists("patches/" + std::string(63, 'F')));
}

TEST_F(PatchLibrary, ScanCreatesTheFolderItLists)
{
    int folders = -1;
    char patches[4][kPatchNameSize];
    char sub[4][kPatchNameSize];
    // A null folder means the top one. Nothing exists yet in the fresh working folder, so the scan
    // has to make patches/ and then finds it empty.
    EXPECT_EQ(patchScanDir(nullptr, patches, 4, sub, 4, &folders), 0);
    EXPECT_EQ(folders, 0);
    EXPECT_TRUE(fs::is_directory("patches"));

    // Only the last level is made.
    EXPECT_EQ(patchScanDir("A/B", patches, 4, sub, 4, &folders), 0);
    // B could not be made because its parent A is missing, and the scan did not make A either.
    EXPECT_FALSE(fs::exists("patches/A"));
    // A path out of patches/ is not listed and not made.
    putFile("outside/x.json", "");
    // Set back to -1 so that the 0 below proves a refused path still writes the count.
    folders = -1;
    // The folder exists and holds a patch, so a scan that followed the path would return 1.
    EXPECT_EQ(patchScanDir("../outside", patches, 4, sub, 4, &folders), 0);
    EXPECT_EQ(folders, 0);
    EXPECT_EQ(patchScanDir("../made", patches, 4, sub, 4, &folders), 0);
    EXPECT_FALSE(fs::exists("made"));

    // The current folder deleted behind the program's back comes back empty.
    putFile("patches/Bass/Low.json", "");
    auto lib = makeLibrary();
    ASSERT_EQ(patchEnterFolder(lib.get(), "Bass"), 1);
    EXPECT_EQ(patchesOf(*lib), (Names{"Low"}));
    fs::remove_all("patches/Bass");
    // currentFolder still says Bass, so the rescan makes that folder anew and replaces the old
    // listing with an empty one.
    EXPECT_EQ(patchRescan(lib.get()), 0);
    EXPECT_EQ(lib->folderCount, 0);
    EXPECT_TRUE(fs::is_directory("patches/Bass"));
}

TEST_F(PatchLibrary, EnteringAndLeavingFolders)
{
    putFile("patches/Top.json", "");
    putFile("patches/Bass/Low.json", "");
    putFile("patches/Bass/Sub/Deep.json", "");
    putFile("patches/Bass/Sub/Deeper.json", "");

    auto lib = makeLibrary();
    patchRescan(lib.get());

    // Entering also lists the new folder, so the checks below need no patchRescan in between.
    ASSERT_EQ(patchEnterFolder(lib.get(), "Bass"), 1);
    EXPECT_STREQ(lib->currentFolder, "Bass");
    EXPECT_EQ(patchesOf(*lib), (Names{"Low"}));
    EXPECT_EQ(foldersOf(*lib), (Names{"Sub"}));

    ASSERT_EQ(patchEnterFolder(lib.get(), "Sub"), 1);
    // currentFolder is a path relative to the root, its levels joined by a slash.
    EXPECT_STREQ(lib->currentFolder, "Bass/Sub");
    EXPECT_EQ(patchesOf(*lib), (Names{"Deep", "Deeper"}));
    EXPECT_EQ(lib->folderCount, 0);

    // Names that are not one existing folder below change nothing.
    for (const char* bad : {"", ".", "..", "Missing", "Sub/Deep", "../Sub", "/tmp"}) {
        SCOPED_TRACE(bad);
        // "../Sub" leads to a folder that really exists, but it is not a single name and so is
        // refused like the missing ones.
        EXPECT_EQ(patchEnterFolder(lib.get(), bad), 0);
        EXPECT_STREQ(lib->currentFolder, "Bass/Sub");
        // The listing must survive too: a refusal has to come before the names in memory are
        // overwritten.
        EXPECT_EQ(patchesOf(*lib), (Names{"Deep", "Deeper"}));
    }

    // Leaving drops the last level of currentFolder and lists the parent again.
    ASSERT_EQ(patchLeaveFolder(lib.get()), 1);
    EXPECT_STREQ(lib->currentFolder, "Bass");
    EXPECT_EQ(patchesOf(*lib), (Names{"Low"}));
    ASSERT_EQ(patchLeaveFolder(lib.get()), 1);
    EXPECT_STREQ(lib->currentFolder, "");
    EXPECT_EQ(patchesOf(*lib), (Names{"Top"}));
    EXPECT_EQ(foldersOf(*lib), (Names{"Bass"}));
    // At the top there is nothing to leave: the result is 0 and the folder stays the empty string.
    EXPECT_EQ(patchLeaveFolder(lib.get()), 0);
    EXPECT_STREQ(lib->currentFolder, "");
}

TEST_F(PatchLibrary, FolderPathKeepsTo255Characters)
{
    // Folders of 63 characters: four levels make 4 x 63 + 3 = 255.
    const std::string level(63, 'd');
    // Five levels exist on disk, one more than fits, so that the refused fifth step can be put
    // down to length and not to a missing folder.
    fs::create_directories("patches/" + level + "/" + level + "/" + level + "/" + level + "/" + level);
    auto lib = makeLibrary();
    for (int i = 0; i < 4; ++i) ASSERT_EQ(patchEnterFolder(lib.get(), level.c_str()), 1) << i;
    EXPECT_EQ(std::strlen(lib->currentFolder), 255u);
    // A fifth level would need 255 + 1 + 63 = 319 characters. It is refused, and the path keeps
    // its length instead of being cut.
    EXPECT_EQ(patchEnterFolder(lib.get(), level.c_str()), 0);
    EXPECT_EQ(std::strlen(lib->currentFolder), 255u);
}

TEST_F(PatchLibrary, FavouritesFileReadsTheSameNamesWhateverItsLineEnds)
{
    // 63 characters are the longest name that fits. With CR LF such a line has 64 bytes before its
    // line feed, so the carriage return must not count towards the length. The 62 character name
    // tests the step just below.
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
        {"a longer line is no name", std::string(64, 'z') + "\nB\n" + std::string(70, 'z') + "\r\n", {"B"}},
        {"empty file", "", {}},
        {"only line ends", "\n\r\n\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        putFile(kFavoritesPath, c.content);
        auto lib = makeLibrary();
        // patchLoadFavs fills the array and returns the count but knows nothing of the library, so
        // the caller has to store the count.
        lib->favoriteCount = patchLoadFavs(lib->favorites, kMaxFavorites);
        EXPECT_EQ(favoritesOf(*lib), c.names);
    }

    // No more than the capacity, and nothing past it touched.
    putFile(kFavoritesPath, "a\nb\nc\nd\ne\n");
    char list[4][kPatchNameSize];
    // The fourth row lies past the capacity of 3 passed below; its text shows whether the loader
    // writes beyond that.
    std::strcpy(list[3], "guard");
    EXPECT_EQ(patchLoadFavs(list, 3), 3);
    EXPECT_EQ(names(list, 3), (Names{"a", "b", "c"}));
    EXPECT_STREQ(list[3], "guard");

    fs::remove(kFavoritesPath);
    // A missing file counts as an empty list, not as an error a caller must tell apart.
    EXPECT_EQ(patchLoadFavs(list, 3), 0);
}

TEST_F(PatchLibrary, TogglingAFavouriteRewritesTheWholeFile)
{
    // A name listed twice: one toggle removes the first copy only.
    putFile(kFavoritesPath, "Lead\r\nPad\r\n\r\nLead");
    auto lib = makeLibrary();
    lib->favoriteCount = patchLoadFavs(lib->favorites, kMaxFavorites);
    ASSERT_EQ(favoritesOf(*lib), (Names{"Lead", "Pad", "Lead"}));

    // The result 1 says the file was written; it does not tell whether the name is now marked. For
    // that there is patchIsFavorite.
    EXPECT_EQ(patchToggleFavorite(lib.get(), "Lead"), 1);
    EXPECT_EQ(favoritesOf(*lib), (Names{"Pad", "Lead"}));
    // The second copy is still held, so the name remains a favourite after this toggle.
    EXPECT_TRUE(patchIsFavorite(lib.get(), "Lead"));
    EXPECT_EQ(readFile(kFavoritesPath), "Pad\nLead\n");

    // A new name goes to the end and a removed one closes the gap: Pad, Lead becomes Pad, Lead,
    // Bass 2 and then Lead, Bass 2.
    EXPECT_EQ(patchToggleFavorite(lib.get(), "Bass 2"), 1);
    EXPECT_EQ(patchToggleFavorite(lib.get(), "Pad"), 1);
    EXPECT_EQ(favoritesOf(*lib), (Names{"Lead", "Bass 2"}));
    EXPECT_FALSE(patchIsFavorite(lib.get(), "Pad"));
    // Names are compared with their case, so "lead" does not match the held "Lead".
    EXPECT_FALSE(patchIsFavorite(lib.get(), "lead"));
    EXPECT_EQ(readFile(kFavoritesPath), "Lead\nBass 2\n");
    // Nothing else may be left in the folder after the writes, such as a half-written copy.
    EXPECT_EQ(filesIn("patches"), std::set<std::string>{"favorites.txt"});

    EXPECT_EQ(patchToggleFavorite(lib.get(), "Lead"), 1);
    EXPECT_EQ(patchToggleFavorite(lib.get(), "Bass 2"), 1);
    EXPECT_EQ(lib->favoriteCount, 0);
    EXPECT_EQ(readFile(kFavoritesPath), "");
}

TEST_F(PatchLibrary, AFullFavouritesListTakesNoMoreButIsRewritten)
{
    std::string file;
    // CR LF line ends make a rewrite visible: the file holds the same names afterwards, but with
    // plain line feeds.
    for (int i = 0; i < kMaxFavorites; ++i) file += "fav " + std::to_string(i) + "\r\n";
    putFile(kFavoritesPath, file);
    auto lib = makeLibrary();
    lib->favoriteCount = patchLoadFavs(lib->favorites, kMaxFavorites);
    ASSERT_EQ(lib->favoriteCount, kMaxFavorites);

    // The result is 1 although the name found no room, because the file was written all the same.
    EXPECT_EQ(patchToggleFavorite(lib.get(), "One Too Many"), 1);
    EXPECT_EQ(lib->favoriteCount, kMaxFavorites);
    EXPECT_FALSE(patchIsFavorite(lib.get(), "One Too Many"));
    EXPECT_TRUE(patchIsFavorite(lib.get(), "fav 255"));
    EXPECT_EQ(readFile(kFavoritesPath), replaceAll(file, "\r\n", "\n")) << "the file was not rewritten";

    // A second library reads the rewritten file, so what was saved is checked through the loader
    // too.
    auto again = makeLibrary();
    again->favoriteCount = patchLoadFavs(again->favorites, kMaxFavorites);
    EXPECT_EQ(favoritesOf(*again), favoritesOf(*lib));
}

TEST_F(PatchLibrary, FavouritesPastTheHeldOnesAreWrittenBackAfterThem)
{
    Names all;
    std::string file;
    for (int i = 1; i <= 300; ++i) {
        all.push_back("fav " + std::to_string(i));
        // Odd names end in CR LF and even ones are followed by a blank line, also past the held
        // ones, so the names written back from there must be normalized as well.
        file += all.back() + (i % 2 ? "\r\n" : "\n\n");
    }
    putFile(kFavoritesPath, file);
    auto lib = makeLibrary();
    patchLibraryInit(lib.get());
    // patchLibraryInit reads the favourites itself, and memory takes the first kMaxFavorites of
    // the 300.
    ASSERT_EQ(favoritesOf(*lib), Names(all.begin(), all.begin() + kMaxFavorites));

    // A star the full list has no room for changes nothing and loses nothing.
    EXPECT_EQ(patchToggleFavorite(lib.get(), "Extra"), 1);
    EXPECT_FALSE(patchIsFavorite(lib.get(), "Extra"));
    // All 300 names are still there in their order, with no carriage return or blank line left.
    EXPECT_EQ(favoritesFileNames(), all);

    // Unmarking a held name: the first name past the held ones moves up.
    EXPECT_EQ(patchToggleFavorite(lib.get(), "fav 10"), 1);
    // The names start at "fav 1", so index 9 is "fav 10".
    all.erase(all.begin() + 9);
    EXPECT_EQ(favoritesFileNames(), all);
    EXPECT_EQ(favoritesOf(*lib), Names(all.begin(), all.begin() + kMaxFavorites));
    // This name stood just past the held ones. Removing one of the 256 freed the last place, and
    // the name took it without a new load.
    EXPECT_TRUE(patchIsFavorite(lib.get(), "fav 257"));

    // The next start holds what this one holds.
    auto again = makeLibrary();
    patchLibraryInit(again.get());
    EXPECT_EQ(favoritesOf(*again), favoritesOf(*lib));
}

TEST_F(PatchLibrary, ALineLongerThanANameMarksNothingAndIsWrittenBackAsItStands)
{
    // A long line among a full list of names: every name is held, none of
    // the line is, and a star writes the line back whole, after the names.
    const std::string longLine(17000, 'L');
    Names all;
    std::string file = "fav 0\n" + longLine + "\r\n";
    all.push_back("fav 0");
    for (int i = 1; i < kMaxFavorites; ++i) {
        all.push_back("fav " + std::to_string(i));
        // The long line stands second in the file, so the names after it are held only if reading
        // goes on past it.
        file += all.back() + "\n";
    }
    putFile(kFavoritesPath, file);
    auto lib = makeLibrary();
    patchLibraryInit(lib.get());
    EXPECT_EQ(favoritesOf(*lib), all);
    // The line is not cut to a name's length, unlike a long file name in a listing.
    EXPECT_FALSE(patchIsFavorite(lib.get(), longLine.substr(0, 63).c_str()));

    EXPECT_EQ(patchToggleFavorite(lib.get(), "fav 3"), 1);
    all.erase(all.begin() + 3);
    EXPECT_EQ(favoritesOf(*lib), all) << "the long line took no freed place";
    Names written = all;
    // The carriage return stays because the line is kept byte for byte, while the names around it
    // lose theirs. It has moved from second place to the end.
    written.push_back(longLine + "\r");
    EXPECT_EQ(favoritesFileNames(), written);

    auto again = makeLibrary();
    patchLibraryInit(again.get());
    EXPECT_EQ(favoritesOf(*again), all);
    // The list is one short of full, so this toggle adds the name again at the end of the held
    // ones.
    EXPECT_EQ(patchToggleFavorite(again.get(), "fav 3"), 1);
    EXPECT_TRUE(patchIsFavorite(again.get(), "fav 3"));
    // The new name goes before the last element, since the long line is written after the names.
    written.insert(written.end() - 1, "fav 3");
    EXPECT_EQ(favoritesFileNames(), written);
}

// A file that could not be read whole is never replaced: a star changes the
// mark in memory only. The child runs without the superuser's rights, so that
// the unreadable file is unreadable to it.
TEST_F(PatchLibrary, AFavouritesFileThatWasNotReadWholeIsNeverReplaced)
{
    std::string many;
    // Lines of about 30 bytes up to 100000 bytes make over 3000 names, many times what the list in
    // memory holds.
    for (int i = 0; many.size() < 100000; ++i) many += "A favourite of some length " + std::to_string(i) + "\n";
    struct Case {
        const char* what;
        std::string content;
        fs::perms mode;
        // The number is what memory holds even though the reading was incomplete: 0 for the
        // unreadable file, the full list for too many names.
        int held;             // names held after reading
        const char* toggled;  // a star on this name
        // Follows from held: a name that was read is unmarked by the star, while "Pad" of the
        // unreadable file was not held and so becomes marked.
        int marked;           // whether it is a favourite afterwards
    };
    const fs::perms readable = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    const Case cases[] = {
        {"unreadable", "Pad\nLead\n", fs::perms::none, 0, "Pad", 1},
        {"a zero byte in a name", std::string("Pad\0Keys\nLead\n", 14), readable, 2, "Lead", 0},
        {"more names than can be kept", many, readable, kMaxFavorites, "A favourite of some length 7", 0},
        {"a name past the reading's bound", "Pad\n" + std::string(1100000, '\n') + "Last\n", readable, 1, "Pad", 0},
    };
    // The child has fewer rights than the parent may have, so the working folder is opened to all.
    fs::permissions(".", fs::perms::all);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all("patches");
        // The order matters: the content is written first, then the folder is opened to all and
        // the file's own mode is set. With a writable folder, an unchanged file shows that the
        // library chose not to replace it.
        putFile(kFavoritesPath, c.content);
        fs::permissions("patches", fs::perms::all);
        fs::permissions(kFavoritesPath, c.mode);

        // The library is set up inside the child so that the file is read with the child's rights.
        // The number returned names the step that failed.
        const int result = inChildWithoutPrivileges([&] {
            auto lib = makeLibrary();
            patchLibraryInit(lib.get());
            if (lib->favoriteCount != c.held) return 1;
            // 0 means that nothing was written, yet the next check wants the mark in memory to
            // have changed.
            if (patchToggleFavorite(lib.get(), c.toggled) != 0) return 2;
            if (patchIsFavorite(lib.get(), c.toggled) != c.marked) return 3;
            // The refusal must last: the second star puts the mark back, and that may not be
            // written either.
            if (patchToggleFavorite(lib.get(), c.toggled) != 0) return 2;
            return 0;
        });
        EXPECT_EQ(result, 0) << "1: held another count; 2: reported as written; 3: the mark did not change";
        EXPECT_EQ(readFile(kFavoritesPath), c.content);
        EXPECT_EQ(filesIn("patches"), std::set<std::string>{"favorites.txt"});
        // The mode is compared besides the content, as a new file with the same text could carry
        // another one.
        EXPECT_EQ(fs::status(kFavoritesPath).permissions(), c.mode) << "replaced by another file";
    }

    // A missing file holds nothing to lose: the first star writes it.
    fs::remove_all("patches");
    auto lib = makeLibrary();
    patchLibraryInit(lib.get());
    EXPECT_EQ(patchToggleFavorite(lib.get(), "Pad"), 1);
    EXPECT_EQ(readFile(kFavoritesPath), "Pad\n");
}

TEST_F(PatchLibrary, FailedWritesKeepTheOldFavouritesFile)
{
    putFile(kFavoritesPath, "Keep\r\n");
    const int result = inChildWithFileLimit(100, [] {
        auto lib = makeLibrary();
        lib->favoriteCount = patchLoadFavs(lib->favorites, kMaxFavorites);
        // Entries 1 to 40 are filled directly in memory; entry 0 is still "Keep" from the file.
        // Together they are 41 names, far more text than the limit of 100 lets through.
        for (int i = 1; i <= 40; ++i) std::snprintf(lib->favorites[i], kPatchNameSize, "A name of some length %d", i);
        lib->favoriteCount = 41;
        // About a kilobyte to write.
        const int written = patchToggleFavorite(lib.get(), "Last");
        // Packs both answers into one number: 41 names and the new one with a failed write give 42
        // + 0 = 42. A reported success would give 142, a lost change 41.
        return lib->favoriteCount + written * 100;
    });
    EXPECT_EQ(result, 42) << "a failed write was reported as success, or the list in memory lost the change";
    // The old CR LF is still there, so the file was not touched by the failed write.
    EXPECT_EQ(readFile(kFavoritesPath), "Keep\r\n");
    EXPECT_EQ(filesIn("patches"), std::set<std::string>{"favorites.txt"});

    // A save that cannot make the folder fails too, and leaves what stood there.
    fs::remove_all("patches");
    // A plain file now bears the folder's name, so the folder can neither be found nor made.
    putFile("patches", "a plain file\n");
    const char list[1][kPatchNameSize] = {"Pad"};
    EXPECT_EQ(patchSaveFavs(list, 1), 0);
    EXPECT_EQ(readFile("patches"), "a plain file\n");
}

// A library set up on a tree of its own (the plugin's window, whose working
// folder is the host's) lists, walks, marks favourites and builds patch
// paths there, and leaves the working folder's patches/ alone.
TEST_F(PatchLibrary, ALibraryOnATreeOfItsOwnWorksThereOnly)
{
    // An absolute path, as a tree outside the working folder would be given.
    const fs::path tree = fs::absolute("elsewhere/patches");
    putFile(tree / "Keys" / "E Piano.json", "{}\n");
    putFile(tree / "Solo.json", "{}\n");
    putFile(tree / "favorites.txt", "Solo\n");
    // A patch in the working folder as well, so that a library reading the wrong tree would show
    // it.
    putFile("patches/Here.json", "{}\n");

    auto lib = makeLibrary();
    patchLibraryInit(lib.get(), tree.c_str());
    EXPECT_STREQ(patchLibraryRoot(lib.get()), tree.c_str());
    EXPECT_EQ(favoritesOf(*lib), (Names{"Solo"}));
    EXPECT_EQ(patchRescan(lib.get()), 1);
    EXPECT_EQ(patchesOf(*lib), (Names{"Solo"}));
    EXPECT_EQ(foldersOf(*lib), (Names{"Keys"}));
    ASSERT_EQ(patchEnterFolder(lib.get(), "Keys"), 1);
    EXPECT_EQ(patchesOf(*lib), (Names{"E Piano"}));
    // A favourite is stored by its bare name: "E Piano" from the folder Keys is written without
    // "Keys/".
    EXPECT_EQ(patchToggleFavorite(lib.get(), "E Piano"), 1);
    EXPECT_EQ(readFile(tree / "favorites.txt"), "Solo\nE Piano\n");

    char path[kPatchPathSize];
    // currentFolder is relative to the library's root, so the root has to be passed along. The
    // calls above that leave it out get paths under patches/.
    ASSERT_EQ(patchBuildPath(path, sizeof path, lib->currentFolder, "E Piano", patchLibraryRoot(lib.get())), 1);
    EXPECT_EQ(std::string(path), (tree / "Keys" / "E Piano.json").string());
    EXPECT_FALSE(fs::exists("patches/favorites.txt"));
    EXPECT_EQ(filesBelow("patches"), (std::set<std::string>{"Here.json"}));

    // A library never set up lists the working folder's patches/.
    auto plain = makeLibrary();
    // No patchLibraryInit here: the root falls back to the default, and the scan finds the working
    // folder's own patch.
    EXPECT_STREQ(patchLibraryRoot(plain.get()), kPatchesFolder);
    EXPECT_EQ(patchRescan(plain.get()), 1);
    EXPECT_EQ(patchesOf(*plain), (Names{"Here"}));
}

}  // namespace
