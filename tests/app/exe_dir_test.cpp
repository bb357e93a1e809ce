#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/exe_dir.h"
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
