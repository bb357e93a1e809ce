// The bounded reader every file is read through, on real files, folders,
// pipes and devices in a fresh folder for each test.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "file_size_limit.h"
#include "files/file_reader.h"
#include "test_files.h"

namespace fs = std::filesystem;

namespace {

// The tests put files, links and a pipe into the folder, call configReadFile with a path, a byte
// bound and at times a choice for longer files, and compare the status, error and bytes that come
// back. The first three cover the bound itself: exact sizes, a size too large to read, and a size
// that says too little. The last two cover paths that must be turned down, with the words
// configFileReadReason gives for them.
class FileReader : public InTempDir {};

// The bytes this process has read so far ("rchar" in /proc/self/io).
long long bytesReadSoFar()
{
    const std::string io = readFile("/proc/self/io");
    const std::size_t at = io.find("rchar: ");
    // The 7 skips "rchar: " itself, and stoll stops at the line's end, so "rchar: 5120" gives
    // 5120.
    return at == std::string::npos ? -1 : std::stoll(io.substr(at + 7));
}

TEST_F(FileReader, ReadsRegularFilesUpToTheBound)
{
    putFile("empty.txt", "");
    putFile("ten.txt", "0123456789");
    // The length of 6 is needed: without it the string would end at the zero byte and hold just
    // "a".
    putFile("binary.bin", std::string("a\0b\r\n\xff", 6));
    struct Case {
        const char* path;
        std::size_t bound;
        FileOverBound over;
        FileReadStatus status;
        std::string bytes;
    };
    // The bound is inclusive: ten bytes pass at 10, while at 9 they are refused whole or cut to
    // "012345678", depending on the choice.
    const Case cases[] = {
        {"empty.txt", 0, FileOverBound::Refuse, FileReadStatus::Read, ""},
        {"ten.txt", 10, FileOverBound::Refuse, FileReadStatus::Read, "0123456789"},
        {"ten.txt", 9, FileOverBound::Refuse, FileReadStatus::TooLarge, ""},
        {"ten.txt", 0, FileOverBound::Refuse, FileReadStatus::TooLarge, ""},
        {"ten.txt", 9, FileOverBound::KeepStart, FileReadStatus::Read, "012345678"},
        {"ten.txt", 10, FileOverBound::KeepStart, FileReadStatus::Read, "0123456789"},
        {"ten.txt", 1000, FileOverBound::KeepStart, FileReadStatus::Read, "0123456789"},
        {"binary.bin", 6, FileOverBound::Refuse, FileReadStatus::Read, std::string("a\0b\r\n\xff", 6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " bound " + std::to_string(c.bound));
        // Old content must be gone after a refusal too, so a caller can't take it for the file's
        // bytes.
        std::string bytes = "stale";
        const FileReadResult r = configReadFile(c.path, c.bound, &bytes, c.over);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.ok(), c.status == FileReadStatus::Read);
        EXPECT_EQ(bytes, c.bytes);
    }
}

TEST_F(FileReader, AHugeFileIsRefusedUnreadOrReadOnlyToTheBound)
{
    putFile("huge.txt", "start of a huge file");
    // The ull keeps the product in 64 bits; 4 GiB is 4294967296, more than an int holds. The added
    // length reads as zeros, so the first 20 bytes are still the text.
    fs::resize_file("huge.txt", 4ull * 1024 * 1024 * 1024);  // sparse: no disk space taken
    std::string bytes;
    // Refused on its size alone: next to nothing is read (the kernel counts
    // the bytes this process reads).
    const long long before = bytesReadSoFar();
    // No choice is passed here, so this also pins refusal as the default.
    EXPECT_EQ(configReadFile("huge.txt", 1024 * 1024, &bytes).status, FileReadStatus::TooLarge);
    // The allowance is needed because the first look at the counter is itself a read that counts
    // toward the difference.
    EXPECT_LT(bytesReadSoFar() - before, 4096);
    EXPECT_TRUE(bytes.empty());
    const FileReadResult r = configReadFile("huge.txt", 20, &bytes, FileOverBound::KeepStart);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(bytes, "start of a huge file");
}

TEST_F(FileReader, AFileLongerThanItsSizeSaysIsStillBounded)
{
    // The kernel's files give a size of 0 and then their text, as a file
    // that grows after the look would.
    std::string whole;
    ASSERT_TRUE(configReadFile("/proc/self/status", 1 << 20, &whole).ok());
    // The text must be well past the bound of 16 used below, or neither the refusal nor the cut
    // would be tested.
    ASSERT_GT(whole.size(), 64u);
    EXPECT_EQ(whole.rfind("Name:", 0), 0u);

    std::string bytes;
    // A size of 0 is within the bound, so the refusal has to come from counting what is really
    // read.
    EXPECT_EQ(configReadFile("/proc/self/status", 16, &bytes).status, FileReadStatus::TooLarge);
    EXPECT_TRUE(bytes.empty());
    ASSERT_TRUE(configReadFile("/proc/self/status", 16, &bytes, FileOverBound::KeepStart).ok());
    // Later lines, such as memory use, may differ between two reads; the start with the process
    // name stays the same.
    EXPECT_EQ(bytes, whole.substr(0, 16));
}

TEST_F(FileReader, WhatIsNotARegularFileIsRefusedWithoutWaiting)
{
    fs::create_directory("folder");
    // Nothing opens the pipe for writing, so an ordinary blocking open for reading would wait
    // forever.
    ASSERT_EQ(mkfifo("pipe", 0644), 0);
    fs::create_symlink("/dev/zero", "zero");
    fs::create_symlink("pipe", "link-to-pipe");
    fs::create_symlink("folder", "link-to-folder");
    putFile("file.txt", "x");
    fs::create_symlink("file.txt", "link-to-file");
    fs::create_symlink("nowhere", "dangling");

    struct Case {
        const char* path;
        FileReadStatus status;
        bool folder;
        int error;
        const char* reason;
    };
    // Links are judged by what they lead to. A path through a regular file, "file.txt/inside",
    // counts as missing like an absent name, and just the error number tells them apart. Where the
    // kind of file is the reason, the error stays 0.
    const Case cases[] = {
        {"folder", FileReadStatus::NotRegular, true, 0, "is a folder"},
        {"link-to-folder", FileReadStatus::NotRegular, true, 0, "is a folder"},
        {"pipe", FileReadStatus::NotRegular, false, 0, "not a regular file"},
        {"link-to-pipe", FileReadStatus::NotRegular, false, 0, "not a regular file"},
        {"zero", FileReadStatus::NotRegular, false, 0, "not a regular file"},
        {"/dev/null", FileReadStatus::NotRegular, false, 0, "not a regular file"},
        {"link-to-file", FileReadStatus::Read, false, 0, ""},
        {"missing.txt", FileReadStatus::Missing, false, ENOENT, "No such file or directory"},
        {"dangling", FileReadStatus::Missing, false, ENOENT, "No such file or directory"},
        {"nowhere/missing.txt", FileReadStatus::Missing, false, ENOENT, "No such file or directory"},
        {"file.txt/inside", FileReadStatus::Missing, false, ENOTDIR, "Not a directory"},
        {"", FileReadStatus::Missing, false, ENOENT, "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // In a child with an alarm: an open that waits for a pipe's writer,
        // or a read of a device that never ends, fails the case instead of
        // holding up the test.
        const int got = inChildWithFileLimit(RLIM_INFINITY, [&c] {
            // Set inside the child because a fork does not pass on a pending alarm; unhandled, its
            // signal ends the child after 5 seconds.
            alarm(5);
            std::string bytes;
            const FileReadResult r = configReadFile(c.path, 1024, &bytes);
            // A failed EXPECT in the child would not reach the parent's results, so the whole
            // comparison is folded into one number.
            const bool same = r.status == c.status && r.folder == c.folder && r.error == c.error &&
                              configFileReadReason(r) == c.reason && (r.ok() || bytes.empty());
            return same ? 1 : 2;
        });
        EXPECT_EQ(got, 1) << "(2: another result; -1: it hung or crashed)";
    }
}

TEST_F(FileReader, AFileItMayNotReadIsUnreadable)
{
    if (geteuid() == 0) GTEST_SKIP() << "the superuser reads any file";
    putFile("private.txt", "secret");
    // Mode 0 takes reading away from the owner as well, and must come after the content is
    // written.
    ASSERT_EQ(chmod("private.txt", 0), 0);
    std::string bytes;
    const FileReadResult r = configReadFile("private.txt", 1024, &bytes);
    // The file exists, so this must stay distinct from Missing.
    EXPECT_EQ(r.status, FileReadStatus::Unreadable);
    EXPECT_EQ(r.error, EACCES);
    EXPECT_EQ(configFileReadReason(r), "Permission denied");
    EXPECT_TRUE(bytes.empty());
}

}  // namespace
