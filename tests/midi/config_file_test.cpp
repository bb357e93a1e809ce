// The remembered input (config/last_device.txt) and the writer that replaces
// files whole or not at all, on real files in a fresh folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "config/last_device.h"
#include "file_size_limit.h"
#include "files/atomic_file.h"
#include "test_files.h"

namespace fs = std::filesystem;

namespace {

// Files are relative to the working directory: each test runs in a fresh one.
class ConfigFiles : public InTempDir {};

TEST_F(ConfigFiles, LoadReadsTheFirstLineWithEitherLineEnd)
{
    struct Case {
        const char* what;
        std::string content;
        // Capacity passed to the loader, terminator included, so it must not exceed the 128 bytes
        // of the real buffer. With size 8, "ABCDEFGHIJ" is cut to the seven characters "ABCDEFG"
        // and still counts as loaded, result 1.
        int size;
        int result;
        const char* name;
    };
    const Case cases[] = {
        {"LF", "USB Keys:USB Keys MIDI 1\n", 128, 1, "USB Keys:USB Keys MIDI 1"},
        {"CR LF", "USB Keys:USB Keys MIDI 1\r\n", 128, 1, "USB Keys:USB Keys MIDI 1"},
        {"no final line end", "Test Keyboard:Test Keys", 128, 1, "Test Keyboard:Test Keys"},
        {"first of several lines", "First\r\nSecond\r\n", 128, 1, "First"},
        {"empty line", "\n", 128, 0, ""},
        {"empty CR LF line", "\r\n", 128, 0, ""},
        {"empty file", "", 128, 0, ""},
        {"longer than the buffer", "ABCDEFGHIJ\n", 8, 1, "ABCDEFG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        putFile("config/last_device.txt", c.content);
        char buffer[128];
        // Without a zero byte beforehand, the string comparison passes only if the loader writes
        // the terminator itself, even for the empty cases that return 0.
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(configLoadLastDevice(buffer, c.size), c.result);
        EXPECT_STREQ(buffer, c.name);
    }
}

TEST_F(ConfigFiles, LoadWithoutFileGivesNothing)
{
    char buffer[128] = "stale";
    EXPECT_EQ(configLoadLastDevice(buffer, sizeof buffer), 0);
    // The first load had no folder at all; this one finds the folder but no file in it. Both must
    // give 0.
    fs::create_directory("config");
    EXPECT_EQ(configLoadLastDevice(buffer, sizeof buffer), 0);
}

TEST_F(ConfigFiles, SaveCreatesTheFolderAndReplacesTheOldName)
{
    // The longer name goes first so that bytes left over from it would show up in the exact
    // comparison after the shorter one is saved.
    ASSERT_EQ(configSaveLastDevice("A much longer name than the next one"), 1);
    ASSERT_EQ(configSaveLastDevice("USB Keys:USB Keys MIDI 1"), 1);
    EXPECT_EQ(readFile("config/last_device.txt"), "USB Keys:USB Keys MIDI 1\n");
    EXPECT_EQ(filesIn("config"), std::set<std::string>{"last_device.txt"}) << "a temporary file was left behind";

    char buffer[128];
    ASSERT_EQ(configLoadLastDevice(buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "USB Keys:USB Keys MIDI 1");
}

TEST_F(ConfigFiles, FailedSaveKeepsTheOldFile)
{
    putFile("config/last_device.txt", "Old Keys\r\n");
    {
        FileSizeLimit fullDisk(4);
        // The name is well past the four bytes, so the write cannot complete and the save must
        // report 0.
        EXPECT_EQ(configSaveLastDevice("A keyboard with a name longer than four bytes"), 0);
    }
    EXPECT_EQ(readFile("config/last_device.txt"), "Old Keys\r\n");
    EXPECT_EQ(filesIn("config"), std::set<std::string>{"last_device.txt"});

    if (geteuid() != 0) {  // the superuser writes into read-only folders anyway
        // Without write permission on the folder no new file can be created in it, although the
        // old file itself stays writable. A save that wrote over the old file in place would
        // succeed here.
        chmod("config", 0555);
        EXPECT_EQ(configSaveLastDevice("New Keys"), 0);
        // Reached even when the check above fails, because EXPECT does not end the test; the
        // folder becomes writable again either way.
        chmod("config", 0755);
        EXPECT_EQ(readFile("config/last_device.txt"), "Old Keys\r\n");
    }
}

TEST_F(ConfigFiles, SaveFailsWhenConfigIsNotAFolder)
{
    putFile("config", "a plain file\n");
    EXPECT_EQ(configSaveLastDevice("USB Keys"), 0);
    EXPECT_EQ(readFile("config"), "a plain file\n");
}

TEST_F(ConfigFiles, WriterThatFailsHalfwayLeavesTheOldFileAlone)
{
    putFile("data.txt", "old content\n");
    // Returns 0 after output has already been written, which tells the writer to discard it.
    const auto halfThenFail = [](std::FILE* file, void*) {
        std::fputs("partial", file);
        return 0;
    };
    EXPECT_EQ(configWriteFileAtomicallyWith("data.txt", halfThenFail, nullptr), 0);
    EXPECT_EQ(readFile("data.txt"), "old content\n");

    // The third argument of the call arrives as user, so "gain" and 0.5 become "gain 0.500000".
    const auto whole = [](std::FILE* file, void* user) {
        return std::fprintf(file, "%s %.6f\n", static_cast<const char*>(user), 0.5) > 0 ? 1 : 0;
    };
    char label[] = "gain";
    EXPECT_EQ(configWriteFileAtomicallyWith("data.txt", whole, label), 1);
    EXPECT_EQ(readFile("data.txt"), "gain 0.500000\n");
    // Zero length is valid content: the file is replaced by an empty one.
    EXPECT_EQ(configWriteFileAtomically("data.txt", "", 0), 1);
    EXPECT_EQ(readFile("data.txt"), "");
    EXPECT_EQ(filesIn("."), std::set<std::string>{"data.txt"});
}

}  // namespace
