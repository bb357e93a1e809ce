// The pieces of the start-up's choice of working folder, on real folders:
// which copy counts as installed, the data folder the environment names, its
// creation level by level, and the factory bank copied into it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "app/working_folder.h"
#include "patch/factory_bank.h"
#include "temp_dir.h"
#include "test_files.h"
#include "unprivileged_child.h"

namespace fs = std::filesystem;

namespace {

// Builds small folder trees in temporary folders and checks what four functions make of them.
// dataFolderPath is checked on strings alone, installedBankFolder on what exists,
// prepareDataFolder on what it creates, and patchCopyFactoryBank on what it copies and counts. An
// empty string means "no such folder" from the first two but success from prepareDataFolder, whose
// other answers are the problem in words. The bank tests share a fixture that writes a fresh bank
// for each test and leaves the target missing, so a test must put its edits or obstacles in place
// before the copy() whose counts it checks.
mode_t modeOf(const fs::path& path)
{
    struct stat st{};
    stat(path.c_str(), &st);
    // The mask drops the file type and keeps the permission, set-id and sticky bits, so a stray
    // one of these fails a comparison too. When stat fails, the zeroed struct gives 0, which
    // matches none of the modes expected below.
    return st.st_mode & 07777;
}

}  // namespace

TEST(DataFolderPath, XdgDataHomeWhenAbsoluteElseHomeElseNone)
{
    struct Case {
        const char* xdg;
        const char* home;
        std::string folder;
    };
    // Null stands for an unset variable and gives the same result as an empty one. Trailing
    // slashes are dropped before the rest is joined on, yet the root keeps its own: "/data/u//"
    // gives "/data/u/quavermill", and "/" gives "/quavermill" with a single slash.
    const Case cases[] = {
        {"/data/u", "/home/u", "/data/u/quavermill"},
        {"/data/u//", "/home/u", "/data/u/quavermill"},
        {"", "/home/u", "/home/u/.local/share/quavermill"},
        {"data/u", "/home/u", "/home/u/.local/share/quavermill"},  // relative: not valid there
        {nullptr, "/home/u/", "/home/u/.local/share/quavermill"},
        {nullptr, "/", "/.local/share/quavermill"},
        {"/", nullptr, "/quavermill"},
        {nullptr, nullptr, ""},
        {"", "", ""},
        {"data", "home/u", ""},
    };
    for (const Case& c : cases) {
        // A std::string cannot be built from a null pointer, hence the "(unset)" text, which also
        // tells the null cases from the empty ones in a failure.
        SCOPED_TRACE(std::string("XDG_DATA_HOME=") + (c.xdg ? c.xdg : "(unset)") + " HOME=" +
                     (c.home ? c.home : "(unset)"));
        EXPECT_EQ(dataFolderPath(c.xdg, c.home), c.folder);
    }
}

TEST(InstalledBankFolder, OnlyACopyWithShareQuavermillBesideItsFolder)
{
    TempDir root;
    const fs::path usr = root.path() / "usr";
    const fs::path bank = usr / "share" / "quavermill" / "patches";
    fs::create_directories(usr / "bin");
    fs::create_directories(bank);
    EXPECT_EQ(installedBankFolder((usr / "bin").string()), bank.string());
    // With a slash at the end, the plain parent of the path would be usr/bin itself, and the
    // search would look for share inside bin instead of beside it.
    EXPECT_EQ(installedBankFolder((usr / "bin").string() + "/"), bank.string());
    EXPECT_EQ(installedBankFolder("usr/bin"), "") << "a relative folder says nothing";
    // What a run that had to work beside the program left there changes nothing.
    fs::create_directories(usr / "bin" / "patches");
    fs::create_directories(usr / "bin" / "config");
    EXPECT_EQ(installedBankFolder((usr / "bin").string()), bank.string());

    // A build folder or a portable copy: nothing of ours beside it.
    fs::create_directories(root.path() / "build" / "patches");
    EXPECT_EQ(installedBankFolder((root.path() / "build").string()), "");
    fs::create_directories(root.path() / "share");
    // The right name is not enough: share/quavermill is now beside build, but as a regular file,
    // so the copy still does not count as installed.
    putFile(root.path() / "share" / "quavermill", "not a folder");
    EXPECT_EQ(installedBankFolder((root.path() / "build").string()), "");
}

TEST(PrepareDataFolder, CreatesEveryMissingLevelPrivateAndLeavesTheOthers)
{
    TempDir root;
    fs::create_directory(root.path() / "home");
    // Set outright so that the umask has no say, and different from 0700 so that the check further
    // down can tell an untouched level from a created one.
    chmod((root.path() / "home").c_str(), 0755);
    const fs::path data = root.path() / "home" / ".local" / "share" / "quavermill";
    EXPECT_EQ(prepareDataFolder(data.string()), "");
    EXPECT_TRUE(fs::is_directory(data));
    for (const fs::path& level : {root.path() / "home" / ".local", root.path() / "home" / ".local" / "share", data}) {
        EXPECT_EQ(modeOf(level), 0700u) << level;
    }
    EXPECT_EQ(modeOf(root.path() / "home"), 0755u);
    // Again: nothing to do.
    EXPECT_EQ(prepareDataFolder(data.string()), "");

    // A link to a folder on the way is followed, as the user meant it.
    fs::create_directory(root.path() / "elsewhere");
    fs::create_symlink(root.path() / "elsewhere", root.path() / "linked");
    EXPECT_EQ(prepareDataFolder((root.path() / "linked" / "quavermill").string()), "");
    EXPECT_TRUE(fs::is_directory(root.path() / "elsewhere" / "quavermill"));
}

TEST(PrepareDataFolder, SomethingElseOnTheWayIsReportedAndNothingIsCreatedPastIt)
{
    TempDir root;
    const fs::path r = root.path();
    putFile(r / "file", "x");
    // The target does not exist, so this entry is neither a usable folder nor a free name.
    // Creating through it would make "nowhere", which is checked after the loop.
    fs::create_symlink(r / "nowhere", r / "dangling");
    ASSERT_EQ(mkfifo((r / "pipe").c_str(), 0600), 0);
    struct Case {
        fs::path folder;
        std::string problem;
    };
    // The path in the message is the entry that blocks the way, not the folder asked for:
    // file/quavermill and file alone both name "file".
    const Case cases[] = {
        {r / "file" / "quavermill", (r / "file").string() + ": Not a directory"},
        {r / "file", (r / "file").string() + ": Not a directory"},
        {r / "dangling" / "quavermill", (r / "dangling").string() + ": Not a directory"},
        {r / "pipe", (r / "pipe").string() + ": Not a directory"},  // looked at, never opened
        {"relative/quavermill", "not an absolute path"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(prepareDataFolder(c.folder.string()), c.problem);
    }
    // symlink_status does not follow links, so even a dangling link left at this name would count
    // as existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(r / "nowhere")));
    EXPECT_EQ(filesIn(r), (std::set<std::string>{"file", "dangling", "pipe"}));
}

TEST(PrepareDataFolder, AFolderTheUserMayNotWriteIsReported)
{
    TempDir root;
    const fs::path shut = root.path() / "shut";
    // Both levels are made while shut is still writable; after the chmod below, an ordinary owner
    // could not add the inner one.
    fs::create_directories(shut / "quavermill");
    // Everyone may pass through, nobody but the owner may write.
    chmod(root.path().c_str(), 0755);
    chmod(shut.c_str(), 0555);
    chmod((shut / "quavermill").c_str(), 0555);
    // Permission bits do not hold root back, so the calls run without privileges. Their outcome
    // comes back as one number, which the expectations below take apart.
    const int result = inChildWithoutPrivileges([&] {
        const std::string inside = prepareDataFolder((shut / "quavermill").string());
        const std::string below = prepareDataFolder((shut / "new" / "quavermill").string());
        // A refused final folder gives the bare reason, while a level that cannot be created is
        // named in front of it, as the next line expects.
        const bool insideRefused = inside == "Permission denied";
        const bool belowRefused = below == (shut / "new").string() + ": Permission denied";
        // One bit for each wrong answer: 0 when both were refused as expected, 1 or 2 when one was
        // not, 3 when neither was. Negative values stay free for a child that kept its rights.
        return (insideRefused ? 0 : 1) | (belowRefused ? 0 : 2);
    });
    // Removing entries from a folder needs write permission on it, so the modes are restored
    // before the ASSERT below can leave the test early.
    chmod(shut.c_str(), 0755);
    chmod((shut / "quavermill").c_str(), 0755);
    ASSERT_GE(result, 0) << "the child could not give up its rights";
    EXPECT_EQ(result & 1, 0) << "a folder that may not be written was taken";
    EXPECT_EQ(result & 2, 0) << "a folder that may not be created was not reported";
    EXPECT_FALSE(fs::exists(shut / "new"));
}

namespace {

// A bank like the factory's, with what a bank may hold besides patches.
class FactoryBank : public ::testing::Test {
protected:
    // The five patches lie at the top, one folder down and two folders down; the counts in the
    // tests start from this five. Nothing is written under dataDir, so the copy has to make the
    // target folders itself.
    void SetUp() override
    {
        putFile(bank / "Bass" / "Deep.json", "{\n  \"osc0_octave\": -2\n}\n");
        putFile(bank / "Bass" / "Round.json", "{\n  \"osc0_waveform\": 0\n}\n");
        putFile(bank / "Lead" / "Bright.json", "{\n  \"filter_cutoff\": 9000\n}\n");
        putFile(bank / "Top.json", "{\n  \"master_volume\": 0.5\n}\n");
        putFile(bank / "FX" / "Far" / "Away.json", "{\n  \"lfo0_rate\": 3\n}\n");
        // Not patches: another kind of file, hidden entries, a bare ".json".
        putFile(bank / "README.txt", "notes\n");
        putFile(bank / ".hidden.json", "{}\n");
        putFile(bank / ".cache" / "Old.json", "{}\n");
        putFile(bank / "Lead" / ".json", "{}\n");
    }

    // The patches the bank holds, path by path, with their bytes.
    std::map<std::string, std::string> bankPatches() const
    {
        std::map<std::string, std::string> patches;
        // This list must match the patches written in SetUp. The bytes are read at the time of the
        // call, so a later change to the bank shows in the next result.
        for (const char* p : {"Bass/Deep.json", "Bass/Round.json", "Lead/Bright.json", "Top.json", "FX/Far/Away.json"}) {
            patches[p] = readFile(bank / p);
        }
        return patches;
    }

    // Each patch of the bank adds to one count: copied when it was brought over, present when its
    // name was already taken, failed when it could not be brought.
    FactoryBankCopy copy() { return patchCopyFactoryBank(bank.c_str(), patches.c_str()); }

    // Members are initialised in the order they are declared, so these two must stay above the
    // paths built from them.
    TempDir bankDir, dataDir;
    const fs::path bank = bankDir.path() / "share" / "quavermill" / "patches";
    const fs::path patches = dataDir.path() / "quavermill" / "patches";
};

}  // namespace

TEST_F(FactoryBank, FirstCopyBringsEveryPatchAndNothingElse)
{
    const FactoryBankCopy first = copy();
    EXPECT_EQ(first.copied, 5);
    EXPECT_EQ(first.present, 0);
    EXPECT_EQ(first.failed, 0);
    std::set<std::string> expected;
    for (const auto& [path, bytes] : bankPatches()) {
        expected.insert(path);
        EXPECT_EQ(readFile(patches / path), bytes) << path;
    }
    // Comparing the whole set of names catches extras, such as the README or a hidden entry, that
    // the counts alone might not reveal.
    EXPECT_EQ(filesBelow(patches), expected);
}

TEST_F(FactoryBank, LaterCopiesNeverReplaceAChangedPatchAndBringBackADeletedOne)
{
    copy();
    // Taken before the bank is edited below, since bankPatches reads the files as they are when
    // called.
    const std::map<std::string, std::string> factory = bankPatches();
    const std::set<std::string> bankFiles = filesBelow(bank);
    putFile(patches / "Bass" / "Deep.json", "{\n  \"osc0_octave\": -1\n}\n");  // the user's change
    fs::remove(patches / "Lead" / "Bright.json");                              // and a deletion
    putFile(patches / "Lead" / "Mine.json", "{\n  \"osc0_gain\": 1\n}\n");     // and a sound of their own

    // A newer version: one sound changed, one added.
    putFile(bank / "Bass" / "Deep.json", "{\n  \"osc0_octave\": -3\n}\n");
    putFile(bank / "Pad" / "Wide.json", "{\n  \"osc1_detune\": 12\n}\n");
    const FactoryBankCopy again = copy();
    EXPECT_EQ(again.copied, 2);  // Bright back, Wide new
    // The bank now has six patches. Deep, Round, Top and Away are already there, and with the two
    // copied that makes six; Mine has no counterpart in the bank and is not counted. Deep differs
    // on both sides, and the user's -1 wins over the new -3.
    EXPECT_EQ(again.present, 4);
    EXPECT_EQ(again.failed, 0);
    EXPECT_EQ(readFile(patches / "Bass" / "Deep.json"), "{\n  \"osc0_octave\": -1\n}\n");
    EXPECT_EQ(readFile(patches / "Lead" / "Bright.json"), factory.at("Lead/Bright.json"));
    EXPECT_EQ(readFile(patches / "Lead" / "Mine.json"), "{\n  \"osc0_gain\": 1\n}\n");
    EXPECT_EQ(readFile(patches / "Pad" / "Wide.json"), readFile(bank / "Pad" / "Wide.json"));

    // The bank was only read.
    std::set<std::string> newerBank = bankFiles;
    newerBank.insert("Pad/Wide.json");
    EXPECT_EQ(filesBelow(bank), newerBank);
}

TEST_F(FactoryBank, WhateverHasAPatchsNameStaysAndAFileForAFolderKeepsItsPatchesOut)
{
    fs::create_directories(patches / "Bass");
    // A dangling link looks missing to a check that follows links, and writing through it would
    // create nowhere.json.
    fs::create_symlink(patches / "nowhere.json", patches / "Bass" / "Deep.json");
    ASSERT_EQ(mkfifo((patches / "Top.json").c_str(), 0600), 0);  // a pipe is never opened
    fs::create_directories(patches / "Bass" / "Round.json");
    putFile(patches / "Lead", "a file where the folder would be\n");

    const FactoryBankCopy result = copy();
    EXPECT_EQ(result.copied, 1);  // FX/Far/Away.json
    // The link at Deep, the pipe at Top and the folder at Round each hold a patch's name, whatever
    // their kind. With one copied and one failed, the bank's five are accounted for.
    EXPECT_EQ(result.present, 3);
    EXPECT_EQ(result.failed, 1);  // Lead/Bright.json
    EXPECT_TRUE(fs::is_symlink(patches / "Bass" / "Deep.json"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(patches / "nowhere.json"))) << "the link was followed";
    EXPECT_TRUE(fs::is_fifo(patches / "Top.json"));
    EXPECT_TRUE(fs::is_directory(patches / "Bass" / "Round.json"));
    EXPECT_EQ(readFile(patches / "Lead"), "a file where the folder would be\n");
    EXPECT_EQ(readFile(patches / "FX" / "Far" / "Away.json"), readFile(bank / "FX" / "Far" / "Away.json"));
}

TEST_F(FactoryBank, PipesHugeFilesAndFolderLinksInTheBankAreLeftOut)
{
    // The name ends in .json, so the pipe is taken for a patch and counted as failed, unlike the
    // README, which is passed over without a count.
    ASSERT_EQ(mkfifo((bank / "Lead" / "Pipe.json").c_str(), 0600), 0);
    putFile(bank / "Lead" / "Huge.json", std::string(2 * 1024 * 1024, ' '));
    // Following this link would lead round the same folders again and again.
    fs::create_directory_symlink(bank, bank / "Loop");  // a link back to the top
    const FactoryBankCopy result = copy();
    EXPECT_EQ(result.copied, 5);
    // Pipe and Huge. The folder link is skipped without being counted, and the five real patches
    // still arrive.
    EXPECT_EQ(result.failed, 2);
    EXPECT_FALSE(fs::exists(fs::symlink_status(patches / "Lead" / "Pipe.json")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(patches / "Lead" / "Huge.json")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(patches / "Loop")));

    // No bank at all: nothing, and nothing made.
    fs::remove_all(dataDir.path() / "quavermill");
    const FactoryBankCopy none = patchCopyFactoryBank((bankDir.path() / "missing").c_str(), patches.c_str());
    EXPECT_EQ(none.copied + none.present + none.failed, 0);
    EXPECT_FALSE(fs::exists(patches));
}
