// `cmake --install` into a temporary prefix, and the installed program as a
// user starts it: its files and their validators, the factory bank copied
// into a fresh data folder, saves landing there and never in the installed
// tree, a second install and a newer bank that never overwrite a changed
// patch, the build-folder and portable copies working beside their
// executable as before, and an unusable data folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "installed_tree.h"
#include "process.h"
#include "program_run.h"
#include "temp_dir.h"
#include "test_files.h"
#include "ui/palette.h"
#include "virtual_screen.h"
#include "wait_until.h"
#include "window_text.h"
#include "window_user.h"
#include "x_window.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPatchesLamp[2] = {996, 191};
constexpr int kNameField[2] = {400, 114};

// The factory patch a test changes, and one it deletes.
const std::string kChanged = "Bass/Sub Bass.json";
const std::string kDeleted = "Lead/Square Lead.json";

// One installation per test that needs it, in a fresh temporary root (the
// prefix is ROOT/usr, so that the tree validates as a system's would), and
// one virtual screen for the whole suite.
class Installed : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        screen_ = new VirtualScreen;
        if (!screen_->start()) {
            delete screen_;
            screen_ = nullptr;
        }
    }
    static void TearDownTestSuite()
    {
        delete screen_;
        screen_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(screen_, nullptr) << "Xvfb could not start";
        std::string log;
        ASSERT_TRUE(cmakeInstall(prefix, &log)) << log;
    }
    const VirtualScreen& screen() const { return *screen_; }

    // Starts a program, waits for its window and returns it (0 when none).
    unsigned long start(ProgramRun& program, const EnvOverrides& env)
    {
        probe = std::make_unique<XWindowProbe>(screen().display());
        if (!probe->connected() || !program.start(screen().display(), env)) return 0;
        const unsigned long window = probe->waitForWindow("Quavermill", 20000);
        // Clicks go to a window that has drawn its first frame (the
        // background at its corner): before that it may still be settling
        // on the screen, and a click may miss it.
        if (window) waitUntil([&] { return probe->pixel(window, 2, 2) == rgbOf(palette::kBackground); }, 10000);
        return window;
    }
    // Ends it with Escape (the browser, if open, first); true when it ended with status 0.
    bool endWithEscape(ProgramRun& program, unsigned long window, bool boxOpen = false)
    {
        WindowUser user(screen().display(), window);
        if (boxOpen) user.key("Escape");
        user.key("Escape");
        int status = -1;
        return program.waitForExit(10000, &status) && status == 0;
    }
    // Saves the sound under name in the patch browser's top folder, and closes it.
    void saveAs(unsigned long window, const std::string& name)
    {
        WindowUser user(screen().display(), window);
        WindowText text(*probe, window);
        user.click(kPatchesLamp[0], kPatchesLamp[1]);
        ASSERT_TRUE(text.waitFor("Patches", 306, 86, palette::kText)) << "the browser did not open";
        user.click(kNameField[0], kNameField[1]);
        user.type(name);
        ASSERT_TRUE(text.waitFor(name, 310, 108, palette::kText)) << "the name was not typed";
        user.key("Return");
    }

    TempDir root;
    const fs::path prefix = root.path() / "usr";
    TempDir dataHome;
    std::unique_ptr<XWindowProbe> probe;

private:
    static inline VirtualScreen* screen_ = nullptr;
};

}  // namespace

TEST_F(Installed, EveryFileIsThereAndValidates)
{
    expectWholeInstallation(prefix);
}

TEST_F(Installed, StartsFromTheMenuWithTheBankInAFreshDataFolder)
{
    // Levels that do not exist yet.
    expectStartsFromTheMenuWithItsBank(prefix, dataHome.path() / "a" / "b", screen());
}

TEST_F(Installed, SavesLandInTheDataFolderAndTheInstalledTreeStaysAsItWas)
{
    const std::set<std::string> installed = filesBelow(prefix);
    const fs::path data = dataHome.path() / "quavermill";
    ProgramRun program(menuEntryProgram(prefix));
    const unsigned long window = start(program, {{"XDG_DATA_HOME", dataHome.path().string()}});
    ASSERT_NE(window, 0u) << program.output();
    ASSERT_NO_FATAL_FAILURE(saveAs(window, "First Day"));
    EXPECT_TRUE(waitUntil([&] { return fs::is_regular_file(data / "patches" / "First Day.json"); }, 5000))
        << "the patch was not saved in the data folder";
    ASSERT_TRUE(endWithEscape(program, window, true)) << program.output();
    EXPECT_EQ(program.ownOutput(), "");

    EXPECT_TRUE(fs::is_regular_file(data / "config" / "last_sound.json"));
    EXPECT_EQ(filesBelow(prefix), installed) << "something was written into the installed tree";
    EXPECT_TRUE(holdsTheFactoryBank(prefix / "share/quavermill/patches"));
}

TEST_F(Installed, ASecondInstallAndANewerBankNeverOverwriteAChangedPatch)
{
    const fs::path patches = dataHome.path() / "quavermill" / "patches";
    const fs::path bank = prefix / "share/quavermill/patches";
    const std::string mine = "{\n  \"osc0_octave\": -2,\n  \"master_volume\": 0.25\n}\n";
    // Starts the installed program, lets it come up and ends it.
    const auto run = [&](const char* when) {
        SCOPED_TRACE(when);
        ProgramRun program(menuEntryProgram(prefix));
        const unsigned long window = start(program, {{"XDG_DATA_HOME", dataHome.path().string()}});
        ASSERT_NE(window, 0u) << program.output();
        ASSERT_TRUE(endWithEscape(program, window)) << program.output();
    };

    ASSERT_NO_FATAL_FAILURE(run("first start"));
    ASSERT_TRUE(holdsTheFactoryBank(patches));
    putFile(patches / kChanged, mine);
    fs::remove(patches / kDeleted);

    // A newer version's bank: the same sound changed, and one more.
    const std::string newer = readFile(bank / kChanged) + "\n";
    putFile(bank / kChanged, newer);
    putFile(bank / "Pad/Newer Pad.json", readFile(bank / "Pad/Warm Pad.json"));
    ASSERT_NO_FATAL_FAILURE(run("after the newer bank"));
    EXPECT_EQ(readFile(patches / kChanged), mine) << "the newer bank overwrote the user's change";
    EXPECT_EQ(readFile(patches / kDeleted), readFile(bank / kDeleted)) << "the deleted factory patch is not back";
    EXPECT_EQ(readFile(patches / "Pad/Newer Pad.json"), readFile(bank / "Pad/Newer Pad.json"));

    // Installed again over it: the bank as built, the user's sound as it was.
    std::string log;
    ASSERT_TRUE(cmakeInstall(prefix, &log)) << log;
    ASSERT_NE(readFile(bank / kChanged), newer) << "the second install did not replace the installed bank";
    ASSERT_NO_FATAL_FAILURE(run("after the second install"));
    EXPECT_EQ(readFile(patches / kChanged), mine) << "the second install overwrote the user's change";
}

// Copies that are not installed work beside their executable, as before,
// and leave the data folder alone: the build's own program in a folder of
// its own, and a portable copy of the installed program (a folder with the
// program and its own patches/).
TEST_F(Installed, BuildFolderAndPortableCopiesWorkBesideTheirExecutable)
{
    TempDir portableRoot;
    const fs::path portable = portableRoot.path() / "Quavermill";
    fs::create_directories(portable / "patches");
    fs::copy_file(prefix / "bin/quavermill", portable / "quavermill");

    struct Case {
        const char* what;
        std::unique_ptr<ProgramRun> program;
        fs::path folder;
    };
    auto buildCopy = std::make_unique<ProgramRun>();
    const fs::path buildFolder = buildCopy->folder();
    Case cases[] = {
        {"the build's program in a folder of its own", std::move(buildCopy), buildFolder},
        {"a portable copy of the installed program", std::make_unique<ProgramRun>(portable / "quavermill"), portable},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        const unsigned long window = start(*c.program, {{"XDG_DATA_HOME", dataHome.path().string()}});
        ASSERT_NE(window, 0u) << c.program->output();
        ASSERT_NO_FATAL_FAILURE(saveAs(window, "Beside"));
        EXPECT_TRUE(waitUntil([&] { return fs::is_regular_file(c.folder / "patches" / "Beside.json"); }, 5000));
        ASSERT_TRUE(endWithEscape(*c.program, window, true)) << c.program->output();
        EXPECT_EQ(c.program->ownOutput(), "");
        EXPECT_TRUE(fs::is_regular_file(c.folder / "config" / "last_sound.json"));
        EXPECT_TRUE(filesIn(dataHome.path()).empty()) << "the data folder was touched";
    }
}

TEST_F(Installed, AnUnusableDataFolderIsToldOnceAndTheProgramWorksBesideItsExecutable)
{
    const fs::path bin = prefix / "bin";
    putFile(dataHome.path() / "file", "not a folder\n");
    struct Case {
        const char* what;
        EnvOverrides env;
        std::vector<std::string> unset;
        std::string message;
    };
    const Case cases[] = {
        {"a file where the folder should be",
         {{"XDG_DATA_HOME", (dataHome.path() / "file").string()}},
         {},
         "Quavermill: cannot use the data folder " + (dataHome.path() / "file" / "quavermill").string() + " (" +
             (dataHome.path() / "file").string() + ": Not a directory); working in " + bin.string() + " instead\n"},
        {"neither XDG_DATA_HOME nor HOME",
         {},
         {"XDG_DATA_HOME", "HOME"},
         "Quavermill: cannot use the data folder (neither XDG_DATA_HOME nor HOME names a folder); working in " +
             bin.string() + " instead\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(bin / "config");
        ProgramRun program(menuEntryProgram(prefix));
        program.unsetVariables(c.unset);
        const unsigned long window = start(program, c.env);
        ASSERT_NE(window, 0u) << "no window: " << program.output();
        ASSERT_TRUE(endWithEscape(program, window)) << program.output();
        EXPECT_EQ(program.ownOutput(), c.message);
        EXPECT_TRUE(fs::is_regular_file(bin / "config" / "last_sound.json")) << "it did not work beside its executable";
        EXPECT_EQ(readFile(dataHome.path() / "file"), "not a folder\n");
    }
    // What those runs left beside the program does not keep the next one,
    // with a usable data folder, from working there.
    ASSERT_TRUE(fs::is_directory(bin / "config"));
    expectStartsFromTheMenuWithItsBank(prefix, dataHome.path() / "usable", screen());
}
