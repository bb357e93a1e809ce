// The README's table of the sound parameters is the one quavermill-param-table
// writes from the parameter tables, so a new or changed parameter shows there.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "process.h"
#include "temp_dir.h"
#include "test_files.h"

namespace {

TEST(ParamTable, TheReadmeHoldsWhatTheParameterTablesGive)
{
    const std::string readme = readFile(README);
    ASSERT_FALSE(readme.empty()) << README;
    const std::string table = runAndCapture({PARAM_TABLE});
    ASSERT_FALSE(table.empty());
    EXPECT_NE(readme.find(table), std::string::npos)
        << "README.md's parameter table differs from the parameter tables; rewrite it with\n"
           "  build/quavermill-param-table --readme README.md\n"
           "The tables give:\n"
        << table;

    // Rewriting the README's table changes nothing else, and nothing at all
    // while it is up to date.
    TempDir dir;
    const std::filesystem::path copy = dir.path() / "README.md";
    putFile(copy, readme);
    std::string output;
    ASSERT_EQ(runWithOutput({PARAM_TABLE, "--readme", copy.string()}, &output), 0) << output;
    EXPECT_TRUE(readFile(copy) == readme)
        << "build/quavermill-param-table --readme README.md changes README.md:\n" << readFile(copy);
}

}  // namespace
