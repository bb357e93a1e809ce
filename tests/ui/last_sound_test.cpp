// The last sound on real files in a fresh working folder: what shutdown
// writes (a patch file as the browser saves it, and the patch's name beside
// it), what start-up makes of it, and the files it must shrug off.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "patch/last_sound.h"
#include "patch_format/patch_file.h"
#include "synth/params.h"
#include "synth/shared_value.h"
#include "synth/synth.h"
#include "test_files.h"
#include "ui/patch_menu.h"
#include "unprivileged_child.h"

namespace fs = std::filesystem;

namespace {

class LastSound : public InTempDir {
protected:
    void SetUp() override
    {
        InTempDir::SetUp();
        synthInit(synth.get(), 48000.0f);
        synthInit(initial.get(), 48000.0f);
    }
    // The sound as the patch writer puts it in a file.
    static std::string soundText(const Synth* s)
    {
        EXPECT_EQ(patchSave(s, "patches/compare.json"), 1);
        return readFile("patches/compare.json");
    }

    std::unique_ptr<Synth> synth = std::make_unique<Synth>();
    std::unique_ptr<Synth> initial = std::make_unique<Synth>();
    std::unique_ptr<UiContext> ui = std::make_unique<UiContext>();
};

}  // namespace

TEST_F(LastSound, WhatShutdownWritesStartUpGivesBack)
{
    storeShared(synth->voices[0].filter.cutoff, 1234.5f);
    storeShared(synth->lfo[1].rate, 7.25f);
    storeShared(synth->velocitySensitivity, 0.4f);
    uiSetCurrentPatch(ui.get(), "Lead 1");
    ASSERT_EQ(uiSaveLastSound(ui.get(), synth.get()), 1);
    EXPECT_EQ(readFile(kLastSoundPath), soundText(synth.get())) << "not the browser's patch file";
    EXPECT_EQ(readFile(kLastSoundNamePath), "Lead 1\n");

    std::unique_ptr<UiContext> next = std::make_unique<UiContext>();
    ASSERT_EQ(uiLoadLastSound(next.get(), initial.get()), 1);
    EXPECT_EQ(soundText(initial.get()), soundText(synth.get()));
    EXPECT_STREQ(next->currentPatch, "Lead 1");
    EXPECT_STREQ(next->nameInput, "Lead 1");

    // No current patch: an empty line, read back as none.
    ui->currentPatch[0] = '\0';
    ASSERT_EQ(uiSaveLastSound(ui.get(), synth.get()), 1);
    EXPECT_EQ(readFile(kLastSoundNamePath), "\n");
    uiSetCurrentPatch(next.get(), "stale");
    ASSERT_EQ(uiLoadLastSound(next.get(), initial.get()), 1);
    EXPECT_STREQ(next->currentPatch, "");
}

// The name line holds the patch's folder too, and start-up opens the
// browser's listing there; a line of an older version (a bare name) is a
// patch of the top folder, and a folder that is gone leaves the listing at
// the top.
TEST_F(LastSound, ThePatchsFolderIsKeptAndTheListingOpensThere)
{
    fs::create_directories("patches/Keys/Organs");
    ui->library.currentFolder[0] = '\0';
    ASSERT_EQ(patchEnterFolder(&ui->library, "Keys"), 1);
    ASSERT_EQ(patchEnterFolder(&ui->library, "Organs"), 1);
    uiSetCurrentPatch(ui.get(), "Drawbar");
    ASSERT_EQ(patchLeaveFolder(&ui->library), 1);  // the browser walked on: the patch's folder counts
    ASSERT_EQ(uiSaveLastSound(ui.get(), synth.get()), 1);
    EXPECT_EQ(readFile(kLastSoundNamePath), "Keys/Organs/Drawbar\n");

    struct Case {
        const char* line;
        const char* name;
        const char* folder;
    };
    for (const Case& c : {Case{"Keys/Organs/Drawbar\n", "Drawbar", "Keys/Organs"}, Case{"Lead 1\n", "Lead 1", ""},
                          Case{"Gone/Lead 2\n", "Gone/Lead 2", ""}}) {
        SCOPED_TRACE(c.line);
        putFile(kLastSoundNamePath, c.line);
        std::unique_ptr<UiContext> next = std::make_unique<UiContext>();
        ASSERT_EQ(uiLoadLastSound(next.get(), initial.get()), 1);
        EXPECT_STREQ(next->currentPatch, c.name);
        EXPECT_STREQ(next->currentPatchFolder, c.folder);
        EXPECT_STREQ(next->library.currentFolder, c.folder);
    }
}

TEST_F(LastSound, AMissingDamagedOrHugeFileLeavesTheInitialSound)
{
    const std::string initialText = soundText(initial.get());
    struct Case {
        const char* what;
        std::string content;  // empty: no file
        bool folder;
    };
    const Case cases[] = {
        {"no file", "", false},
        {"junk", std::string("\x01\xff{\"\0garbage\"::: ]]", 20) + std::string(4000, 'x'), false},
        {"another program's JSON", "{\"volume\": 0.1, \"cutoff\": 5}\n", false},
        {"2 MB of a patch's first line", "{\n" + std::string(2 * 1024 * 1024, ' '), false},
        {"a folder", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all("config");
        if (c.folder) fs::create_directories(kLastSoundPath);
        if (!c.content.empty()) putFile(kLastSoundPath, c.content);
        putFile(kLastSoundNamePath, "Lead 1\n");
        std::unique_ptr<Synth> s = std::make_unique<Synth>();
        synthInit(s.get(), 48000.0f);
        std::unique_ptr<UiContext> fresh = std::make_unique<UiContext>();
        EXPECT_EQ(uiLoadLastSound(fresh.get(), s.get()), 0);
        EXPECT_EQ(soundText(s.get()), initialText);
        EXPECT_STREQ(fresh->currentPatch, "") << "a name beside no sound";
    }
}

TEST_F(LastSound, SavingCreatesConfigAndAFailedSaveKeepsTheOldFiles)
{
    ASSERT_FALSE(fs::exists("config"));
    uiSetCurrentPatch(ui.get(), "Pad");
    ASSERT_EQ(uiSaveLastSound(ui.get(), synth.get()), 1);
    const std::string saved = readFile(kLastSoundPath);
    ASSERT_FALSE(saved.empty());

    // A folder where the name file goes: the sound is still written, the
    // folder left alone, and the save reports the failure.
    fs::remove(kLastSoundNamePath);
    fs::create_directories(kLastSoundNamePath);
    storeShared(synth->masterVolume, 0.5f);
    testing::internal::CaptureStderr();
    EXPECT_EQ(uiSaveLastSound(ui.get(), synth.get()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Quavermill: the sound is not kept for the next start: cannot write config/last_sound_name.txt: "
              "Is a directory\n");
    EXPECT_TRUE(fs::is_directory(kLastSoundNamePath));
    EXPECT_NE(readFile(kLastSoundPath), saved);
    std::unique_ptr<UiContext> next = std::make_unique<UiContext>();
    EXPECT_EQ(uiLoadLastSound(next.get(), initial.get()), 1);
    EXPECT_FLOAT_EQ(initial->masterVolume, 0.5f);
    EXPECT_STREQ(next->currentPatch, "");
}

// Where nothing may be written (an installed copy whose data folder and
// executable's folder are both closed to the user), the sound is not kept,
// and shutdown says so once, with the path and the reason. The child runs
// without the superuser's rights, which would write anyway.
TEST_F(LastSound, ASoundThatCannotBeKeptIsToldOnce)
{
    const fs::perms readOnly = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                               fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
    struct Case {
        const char* what;
        bool configThere;
    };
    for (const Case& c : {Case{"config/ read-only", true}, Case{"no config/ in a read-only folder", false}}) {
        SCOPED_TRACE(c.what);
        fs::permissions(".", fs::perms::all);
        fs::remove_all("config");
        if (c.configThere) {
            fs::create_directory("config");
            fs::permissions("config", readOnly);
        } else {
            fs::permissions(".", readOnly);
        }
        testing::internal::CaptureStderr();
        const int result = inChildWithoutPrivileges([&] { return uiSaveLastSound(ui.get(), synth.get()); });
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Quavermill: the sound is not kept for the next start: cannot write config/last_sound.json: "
                  "Permission denied\n");
        EXPECT_EQ(result, 0);
        EXPECT_FALSE(fs::exists(kLastSoundPath));
        fs::permissions(".", fs::perms::all);
    }
}
