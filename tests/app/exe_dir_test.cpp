#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/exe_dir.h"
#include "process.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Restores the working directory the test started in.
class WorkingDirGuard {
public:
    WorkingDirGuard() : saved_(fs::current_path()) {}
    ~WorkingDirGuard() { fs::current_path(saved_); }

private:
    fs::path saved_;
};

}  // namespace

TEST(ExeDir, StartedElsewhereRelativePathsResolveBesideTheExecutable)
{
    WorkingDirGuard guard;
    TempDir elsewhere;
    fs::current_path(elsewhere.path());

    EXPECT_EQ(chdirToExeDir(), 0);
    const fs::path exe = fs::read_symlink("/proc/self/exe");
    EXPECT_EQ(fs::current_path(), exe.parent_path());
    // A relative name now finds the file beside the executable.
    EXPECT_TRUE(fs::exists(exe.filename()));
}

TEST(ExeDir, CutsAtTheLastSeparator)
{
    WorkingDirGuard guard;
    TempDir root;
    const fs::path inner = root.path() / "a b" / "bin";
    fs::create_directories(inner);

    EXPECT_EQ(chdirToDirOf((inner / "quavermill").c_str()), 0);
    EXPECT_EQ(fs::current_path(), inner);

    // A backslash is part of a file name here, not a separator.
    const fs::path odd = root.path() / "back\\slash";
    fs::create_directories(odd);
    EXPECT_EQ(chdirToDirOf((odd / "prog").c_str()), 0);
    EXPECT_EQ(fs::current_path(), odd);
}

TEST(ExeDir, PathWithoutSeparatorLeavesTheWorkingDirectory)
{
    WorkingDirGuard guard;
    TempDir start;
    fs::current_path(start.path());
    EXPECT_EQ(chdirToDirOf("quavermill"), 0);
    EXPECT_EQ(fs::current_path(), start.path());
}

TEST(ExeDir, MissingFolderReportsFailureAndStays)
{
    WorkingDirGuard guard;
    TempDir start;
    fs::current_path(start.path());
    EXPECT_NE(chdirToDirOf((start.path() / "gone" / "quavermill").c_str()), 0);
    EXPECT_EQ(fs::current_path(), start.path());
}

TEST(ExeDir, ReadlinkResultThatFillsTheBufferCountsAsNotObtained)
{
    struct Case {
        ssize_t n;
        int result;
    };
    constexpr std::size_t kSize = 16;
    const Case cases[] = {
        {-1, 0},                                // readlink failed
        {0, 0},                                 // nothing read
        {5, 1},                                 // a whole path
        {static_cast<ssize_t>(kSize) - 1, 1},   // the longest that fits with its NUL
        {static_cast<ssize_t>(kSize), 0},       // filled the buffer: maybe cut
    };
    for (const Case& c : cases) {
        char buffer[kSize];
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(exePathFromReadlink(buffer, sizeof buffer, c.n), c.result) << "n = " << c.n;
        if (c.result) {
            EXPECT_EQ(std::strlen(buffer), static_cast<std::size_t>(c.n));
        }
    }
}

TEST(ExeDir, OverlongPathLeavesTheWorkingDirectory)
{
    WorkingDirGuard guard;
    TempDir start;
    fs::current_path(start.path());
    // Cut at 1023 bytes it would still have separators and name an ancestor.
    std::string longPath;
    while (longPath.size() < 1500) longPath += "/" + std::string(99, 'd');
    longPath = "/tmp" + longPath + "/quavermill";
    EXPECT_EQ(chdirToDirOf(longPath.c_str()), 0);
    EXPECT_EQ(fs::current_path(), start.path());
}

namespace {

// Copies the probe so that its full path is exactly `length` bytes long: long
// folder names, then a short file name. Returns the probe's path.
fs::path placeProbe(const fs::path& base, std::size_t length)
{
    const std::string file = "/probe";
    std::string folders;
    std::size_t remaining = length - base.string().size() - file.size();
    while (remaining > 0) {
        // Each folder part is "/" and at least one character.
        std::size_t part = remaining < 200 ? remaining : 200;
        if (remaining - part == 1) --part;
        folders += "/" + std::string(part - 1, 'd');
        remaining -= part;
    }
    const fs::path folder = base.string() + folders;
    fs::create_directories(folder);
    const fs::path probe = folder.string() + file;
    fs::copy_file(EXE_DIR_PROBE, probe);
    return probe;
}

}  // namespace

TEST(ExeDir, RealExecutableWithAPathTooLongForTheBufferStaysWhereItStarted)
{
    struct Case {
        std::size_t length;
        bool landsBeside;
    };
    const Case cases[] = {{1023, true}, {1024, false}, {1500, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        TempDir base;
        TempDir start;
        const fs::path probe = placeProbe(base.path(), c.length);
        ASSERT_EQ(probe.string().size(), c.length);

        const fs::path log = start.path() / "probe.log";
        const pid_t pid = spawnProcess({probe.string()}, {}, start.path().string(), log.string());
        int status = -1;
        ASSERT_TRUE(waitForExit(pid, 10000, &status));
        ASSERT_EQ(status, 0);
        std::ifstream in(log);
        int result = -1;
        std::string cwd;
        in >> result;
        in.ignore();
        std::getline(in, cwd);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(fs::path(cwd), c.landsBeside ? probe.parent_path() : start.path());
    }
}
