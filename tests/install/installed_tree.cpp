/*
 * Checks an installed tree against three references: the source folder for the factory bank, the
 * build folder for the LV2 descriptions, and macros for the version, date and application id.
 * expectWholeInstallation compares the file list first and then runs the helpers for icons,
 * metadata, validators and manual pages. The helpers report through gtest, so a failed ASSERT ends
 * just the helper it stands in and its caller goes on. menuEntryProgram reads the command out of
 * the installed menu entry, and both the metadata check and the start-up check go through it.
 * Paths in the file sets are relative to the prefix or to the patches folder, so sets from
 * different roots compare directly.
 */
#include "installed_tree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>
#include <sstream>
#include <vector>

#include "platform/image.h"
#include "process.h"
#include "program_run.h"
#include "test_files.h"
#include "virtual_screen.h"
#include "window_user.h"
#include "x_window.h"

namespace fs = std::filesystem;

namespace {

const fs::path kSource = QUAVERMILL_SOURCE_DIR;
const fs::path kBuild = QUAVERMILL_BUILD_DIR;
const std::string kAppId = QUAVERMILL_APP_ID;
// Feeds both the expected file list and the decoding check, so a size added here must also be
// installed or both fail.
constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

std::string iconPath(int size)
{
    const std::string n = std::to_string(size);
    return "share/icons/hicolor/" + n + "x" + n + "/apps/" + kAppId + ".png";
}

// All three execute bits must be set: mode 0755 passes, while 0744 leaves 0100 after the mask and
// fails. stat follows links, so a link to a regular file is judged by its target.
bool executable(const fs::path& path)
{
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) == 0111;
}

// The value of the key's line in a desktop entry, or empty.
std::string desktopValue(const std::string& entry, const std::string& key)
{
    std::istringstream lines(entry);
    for (std::string line; std::getline(lines, line);) {
        // The key must start the line and be followed directly by "=", so "Icon" does not match a
        // translated "Icon[de]=" line. The first match wins, whichever group it stands in.
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    }
    return {};
}

// The long options ("--patch") a text names: a program's help, or the text of
// a manual page with its escaped hyphens plain again.
std::set<std::string> longOptions(std::string text)
{
    // Manual page source may write an option as \-\-patch, which the pattern below would miss
    // without this step.
    text = std::regex_replace(text, std::regex(R"(\\-)"), "-");
    std::set<std::string> options;
    // A match stops at the first character that is not a lower-case letter or hyphen, so
    // "--patch=FILE" counts as "--patch". Repeated mentions collapse in the set.
    const std::regex option("--[a-z][a-z-]*");
    for (std::sregex_iterator it(text.begin(), text.end(), option), end; it != end; ++it) options.insert(it->str());
    return options;
}

void expectManualPage(const fs::path& prefix, const std::string& program)
{
    SCOPED_TRACE(program + "(1)");
    const fs::path page = prefix / "share/man/man1" / (program + ".1.gz");
    // The check Debian's lintian makes: man formats it without a word on
    // standard error.
    std::string warnings;
    // The page's path arrives as $0 instead of being pasted into the script, so spaces in it need
    // no escaping. The formatted page goes to /dev/null, which leaves only the complaints to
    // capture. Locale and width are fixed so that the result does not depend on the caller's
    // environment.
    const int shown = runWithOutput({"sh", "-c", "man --warnings -E UTF-8 -l -Tutf8 -Z \"$0\" >/dev/null", page.string()},
                                    &warnings, {{"LC_ALL", "C.UTF-8"}, {"MANROFFSEQ", ""}, {"MANWIDTH", "80"}});
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(warnings, "");

    std::string source;
    ASSERT_EQ(runWithOutput({"zcat", page.string()}, &source), 0);
    EXPECT_NE(source.find("\"Quavermill " QUAVERMILL_VERSION "\""), std::string::npos) << "no version in .TH";
    EXPECT_NE(source.find(QUAVERMILL_RELEASE_DATE), std::string::npos) << "no date in .TH";
    // Any @ at all fails, so the page's text cannot hold one for another purpose, such as a mail
    // address.
    EXPECT_EQ(source.find('@'), std::string::npos) << "a placeholder was left";

    // The program says the version its manual page names.
    std::string version;
    ASSERT_EQ(runWithOutput({(prefix / "bin" / program).string(), "--version"}, &version), 0) << version;
    EXPECT_EQ(version, program + " " QUAVERMILL_VERSION "\n");

    std::string help;
    ASSERT_EQ(runWithOutput({(prefix / "bin" / program).string(), "--help"}, &help), 0) << help;
    const std::set<std::string> helpOptions = longOptions(help), pageOptions = longOptions(source);
    // With no options found the loop below would pass without checking anything.
    ASSERT_FALSE(helpOptions.empty()) << help;
    // One direction only: the page may name options that the help leaves out.
    for (const std::string& option : helpOptions) {
        EXPECT_TRUE(pageOptions.count(option)) << "the manual page does not describe " << option;
    }
}

void expectIcons(const fs::path& prefix)
{
    for (int size : kIconSizes) {
        SCOPED_TRACE(iconPath(size));
        const std::string bytes = readFile(prefix / iconPath(size));
        DecodedImage image;
        ASSERT_EQ(platformDecodePng(reinterpret_cast<const unsigned char*>(bytes.data()),
                                    static_cast<unsigned int>(bytes.size()), &image),
                  1);
        EXPECT_EQ(image.width, size);
        EXPECT_EQ(image.height, size);
        // Drawn on a transparent ground: the corner is clear, the hub is not.
        EXPECT_EQ(image.rgba[3], 0);
        // Four bytes per pixel, row by row, with alpha last. For size 16 the centre is pixel 8 of
        // row 8: (8 * 16 + 8) * 4 = 544, and its alpha is byte 547.
        const std::size_t centre = (static_cast<std::size_t>(size / 2) * size + size / 2) * 4;
        EXPECT_EQ(image.rgba[centre + 3], 255);
    }
}

void expectValidators(const fs::path& prefix)
{
    const fs::path desktop = prefix / "share/applications" / (kAppId + ".desktop");
    const fs::path metainfo = prefix / "share/metainfo" / (kAppId + ".metainfo.xml");
    std::string out;
    EXPECT_EQ(runWithOutput({"desktop-file-validate", desktop.string()}, &out), 0) << out;
    // The validator can print warnings and still exit with 0, so its silence is checked
    // separately.
    EXPECT_EQ(out, "") << "desktop-file-validate has remarks";
    EXPECT_EQ(runWithOutput({"appstreamcli", "validate", "--no-net", "--pedantic", metainfo.string()}, &out), 0)
        << out;
    // The whole tree, with the menu entry and the icon the metadata names.
    if (prefix.filename() == "usr") {
        // validate-tree wants the root above usr, hence the parent. A prefix written with a
        // trailing slash has an empty filename and would skip this check.
        EXPECT_EQ(runWithOutput({"appstreamcli", "validate-tree", "--no-net", prefix.parent_path().string()}, &out), 0)
            << out;
    }
}

void expectMetadata(const fs::path& prefix)
{
    const std::string entry = readFile(prefix / "share/applications" / (kAppId + ".desktop"));
    EXPECT_EQ(desktopValue(entry, "Icon"), kAppId);
    const fs::path program = menuEntryProgram(prefix);
    EXPECT_EQ(program, prefix / "bin" / "quavermill") << "the menu entry starts " << desktopValue(entry, "Exec");

    const std::string metainfo = readFile(prefix / "share/metainfo" / (kAppId + ".metainfo.xml"));
    EXPECT_NE(metainfo.find("<id>" + kAppId + "</id>"), std::string::npos);
    EXPECT_NE(metainfo.find("<launchable type=\"desktop-id\">" + kAppId + ".desktop</launchable>"), std::string::npos);
    // The tag is left open at the end of the search text, so anything may follow the date, but
    // version must come directly before date.
    EXPECT_NE(metainfo.find("<release version=\"" QUAVERMILL_VERSION "\" date=\"" QUAVERMILL_RELEASE_DATE "\""),
              std::string::npos)
        << "the release is not this version's";
    EXPECT_NE(metainfo.find(">https://quavermill.example.org/docs/screenshot.png</image>"), std::string::npos);
    EXPECT_EQ(metainfo.find('@'), std::string::npos) << "a placeholder was left";
}

}  // namespace

std::set<std::string> factoryBankFiles() { return filesBelow(kSource / "assets" / "patches"); }

bool holdsTheFactoryBank(const fs::path& patches)
{
    const std::set<std::string> bank = factoryBankFiles();
    // An empty source bank counts as a failure, otherwise two empty folders would match. Comparing
    // the names first catches missing and extra patches before any contents are read.
    if (bank.empty() || filesBelow(patches) != bank) return false;
    for (const std::string& patch : bank) {
        if (readFile(patches / patch) != readFile(kSource / "assets" / "patches" / patch)) return false;
    }
    return true;
}

std::set<std::string> expectedInstalledFiles()
{
    std::set<std::string> files = {
        "bin/quavermill",
        "bin/quavermill-render",
        "lib/lv2/quavermill.lv2/manifest.ttl",
        "lib/lv2/quavermill.lv2/presets.ttl",
        "lib/lv2/quavermill.lv2/quavermill.ttl",
        "lib/lv2/quavermill.lv2/quavermill.so",
        "lib/lv2/quavermill.lv2/quavermill_ui.so",
        "share/applications/" + kAppId + ".desktop",
        "share/metainfo/" + kAppId + ".metainfo.xml",
        "share/man/man1/quavermill.1.gz",
        "share/man/man1/quavermill-render.1.gz",
    };
    for (int size : kIconSizes) files.insert(iconPath(size));
    for (const std::string& patch : factoryBankFiles()) files.insert("share/quavermill/patches/" + patch);
    return files;
}

bool cmakeInstall(const fs::path& prefix, std::string* log)
{
    return runWithOutput({"cmake", "--install", kBuild.string(), "--prefix", prefix.string()}, log) == 0;
}

fs::path menuEntryProgram(const fs::path& prefix)
{
    const std::string entry = readFile(prefix / "share/applications" / (kAppId + ".desktop"));
    std::string command = desktopValue(entry, "Exec");
    // "quavermill %F" becomes "quavermill". Without a space, find gives npos and the whole value
    // is kept.
    command = command.substr(0, command.find(' '));
    // Joining an empty command to the prefix would give the bin folder itself, which looks like a
    // valid answer.
    if (command.empty()) return {};
    // A bare name is looked up on the PATH, where the prefix's bin/ stands.
    return command.find('/') == std::string::npos ? prefix / "bin" / command : fs::path(command);
}

void expectWholeInstallation(const fs::path& prefix)
{
    EXPECT_EQ(filesBelow(prefix), expectedInstalledFiles());
    EXPECT_TRUE(executable(prefix / "bin/quavermill"));
    EXPECT_TRUE(executable(prefix / "bin/quavermill-render"));
    EXPECT_TRUE(holdsTheFactoryBank(prefix / "share/quavermill/patches")) << "the bank differs from the source's";
    for (const char* ttl : {"manifest.ttl", "presets.ttl", "quavermill.ttl"}) {
        EXPECT_EQ(readFile(prefix / "lib/lv2/quavermill.lv2" / ttl), readFile(kBuild / "lv2/quavermill.lv2" / ttl))
            << ttl;
    }
    expectIcons(prefix);
    expectMetadata(prefix);
    expectValidators(prefix);
    expectManualPage(prefix, "quavermill");
    expectManualPage(prefix, "quavermill-render");
}

void expectStartsFromTheMenuWithItsBank(const fs::path& prefix, const fs::path& dataHome,
                                       const VirtualScreen& screen)
{
    const fs::path program = menuEntryProgram(prefix);
    ASSERT_FALSE(program.empty());
    // Taken from the tree as it is, not from expectedInstalledFiles, because earlier runs may have
    // left files such as bin/config there.
    const std::set<std::string> before = filesBelow(prefix);
    ProgramRun run(program);
    XWindowProbe probe(screen.display());
    ASSERT_TRUE(probe.connected());
    // dataHome need not exist yet; the program has to create the missing levels itself.
    ASSERT_TRUE(run.start(screen.display(), {{"XDG_DATA_HOME", dataHome.string()}}));
    const unsigned long window = probe.waitForWindow("Quavermill", 20000);
    ASSERT_NE(window, 0u) << "no window titled Quavermill appeared:\n" << run.output();
    // Checked once, without waiting, so the copy must be complete by the time the window appears.
    EXPECT_TRUE(holdsTheFactoryBank(dataHome / "quavermill" / "patches")) << "the bank was not copied in";

    WindowUser(screen.display(), window).key("Escape");
    int status = -1;
    ASSERT_TRUE(run.waitForExit(10000, &status)) << "Escape did not end the program";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(run.ownOutput(), "");
    // The sound of the run is kept in the data folder, nothing beside the program.
    EXPECT_TRUE(fs::is_regular_file(dataHome / "quavermill" / "config" / "last_sound.json"));
    // This compares names, not contents: a new or removed file shows, a file rewritten in place
    // does not.
    EXPECT_EQ(filesBelow(prefix), before);
}
