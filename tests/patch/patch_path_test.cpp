// Paths of patch files: formed from the current folder and a typed name, and
// never outside patches/.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "patch/patch_path.h"
#include "patch_format/patch_file.h"
#include "patch_test_util.h"
#include "synth/synth.h"

namespace {

using namespace patchtest;

TEST(PatchPath, FormsPathsInsidePatchesAndRefusesTheRest)
{
    struct Case {
        const char* folder;
        const char* name;
        const char* path;  // null: refused
    };
    // The folder and the name follow the same rule, part by part: an empty, "." or ".." part is
    // refused even where the whole would stay inside, as with "Bass/..". Dots that merely begin a
    // longer part, as in "..x", are allowed, and a name may hold slashes of its own.
    const Case cases[] = {
        {"", "Pad 1", "patches/Pad 1.json"},
        {nullptr, "Pad 1", "patches/Pad 1.json"},
        {"Bass", "Sub Lead", "patches/Bass/Sub Lead.json"},
        {"Bass/Sub", "Lead", "patches/Bass/Sub/Lead.json"},
        {"", "Bass/Lead", "patches/Bass/Lead.json"},
        {"Bass", "..x", "patches/Bass/..x.json"},
        {"", ".hidden", "patches/.hidden.json"},
        {"", "", nullptr},
        {"Bass", nullptr, nullptr},
        {"", "/etc/passwd", nullptr},
        {"", "..", nullptr},
        {"", ".", nullptr},
        {"", "../Lead", nullptr},
        {"Bass", "Sub/../../../Lead", nullptr},
        {"", "Bass/./Lead", nullptr},
        {"", "Bass//Lead", nullptr},
        {"", "Bass/", nullptr},
        {"", "..\\Lead", nullptr},
        {"..", "Lead", nullptr},
        {"../outside", "Lead", nullptr},
        {"/tmp", "Lead", nullptr},
        {"Bass/..", "Lead", nullptr},
        {"Bass//Sub", "Lead", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.folder ? c.folder : "(null)") + " + " + (c.name ? c.name : "(null)"));
        char path[kPatchPathSize];
        // Filled with x first, so that the empty string expected on a refusal must have been
        // written by the call.
        std::memset(path, 'x', sizeof path);
        EXPECT_EQ(patchBuildPath(path, sizeof path, c.folder, c.name), c.path ? 1 : 0);
        EXPECT_STREQ(path, c.path ? c.path : "");
    }
}

TEST(PatchPath, APathThatDoesNotFitIsRefusedNotCut)
{
    char path[24];
    // The 23 characters and the ending zero fill the 24 bytes exactly; one more digit needs 25.
    EXPECT_EQ(patchBuildPath(path, sizeof path, "", "0123456789"), 1);  // "patches/0123456789.json" is 23
    EXPECT_STREQ(path, "patches/0123456789.json");
    EXPECT_EQ(patchBuildPath(path, sizeof path, "", "01234567890"), 0);
    // The earlier path is gone: a refusal clears the buffer, so a caller that ignores the result
    // does not reuse an old path.
    EXPECT_STREQ(path, "");
}

class PatchPathFiles : public InTempDir {};

TEST_F(PatchPathFiles, ANameWithASlashSavesIntoAnExistingFolderBelow)
{
    std::unique_ptr<Synth> s(new Synth{});
    synthInit(s.get(), 48000.0f);
    // Both levels must exist before the save, since saving makes no sub-folders.
    fs::create_directories("patches/Bass/Sub");
    char path[kPatchPathSize];

    ASSERT_EQ(patchBuildPath(path, sizeof path, "Bass", "Sub/Low"), 1);
    EXPECT_EQ(patchSave(s.get(), path), 1);
    EXPECT_TRUE(fs::is_regular_file("patches/Bass/Sub/Low.json"));
    EXPECT_EQ(patchLoad(s.get(), path), 1);

    // Building a path is a matter of text and does not look at the disk, so a missing folder shows
    // up only when saving.
    ASSERT_EQ(patchBuildPath(path, sizeof path, "Bass", "Missing/Low"), 1);
    EXPECT_EQ(patchSave(s.get(), path), 0);
    EXPECT_FALSE(fs::exists("patches/Bass/Missing"));
}

}  // namespace
