// The Debian package as `cpack -G DEB` makes it from the build: its name and
// control fields, dependencies that name every library the programs link and
// that apt resolves on this system, its file list, and the copy `dpkg -x`
// unpacks into a throw-away root passing every check of an installation and
// starting from its menu entry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "installed_tree.h"
#include "midi_file_builder.h"
#include "process.h"
#include "temp_dir.h"
#include "test_files.h"
#include "virtual_screen.h"

namespace fs = std::filesystem;

namespace {

const std::string kVersion = QUAVERMILL_VERSION;

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The package and its unpacked copy, for the whole suite. Under CTest a
// fixture makes the package once for all the tests (QUAVERMILL_DEB_DIR names
// its folder); run alone, the suite makes its own.
class Package : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        work_ = new TempDir;
        const char* made = std::getenv("QUAVERMILL_DEB_DIR");
        fs::path folder = made && *made ? fs::path(made) : work_->path() / "out";
        status_ = 0;
        if (!made || !*made) {
            status_ = runWithOutput({"cpack", "--config", QUAVERMILL_BUILD_DIR "/CPackConfig.cmake", "-G", "DEB", "-B",
                                     folder.string()},
                                    &log_, {}, work_->path().string());
        }
        deb_ = folder / ("quavermill_" + kVersion + "_amd64.deb");
        if (status_ == 0 && fs::is_regular_file(deb_)) {
            std::string out;
            unpacked_ = runWithOutput({"dpkg", "-x", deb_.string(), (work_->path() / "root").string()}, &out) == 0;
            log_ += out;
        }
    }
    static void TearDownTestSuite()
    {
        delete work_;
        work_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_EQ(status_, 0) << "cpack failed:\n" << log_;
        ASSERT_TRUE(fs::is_regular_file(deb_)) << "no " << deb_.filename() << " among "
                                                << ::testing::PrintToString(filesIn(deb_.parent_path())) << "\n"
                                                << log_;
        ASSERT_TRUE(unpacked_) << log_;
    }

    static std::string field(const std::string& name)
    {
        std::string value;
        runWithOutput({"dpkg-deb", "--field", deb_.string(), name}, &value);
        while (!value.empty() && value.back() == '\n') value.pop_back();
        return value;
    }
    static fs::path root() { return work_->path() / "root"; }

    static inline TempDir* work_ = nullptr;
    static inline int status_ = -1;
    static inline std::string log_;
    static inline fs::path deb_;
    static inline bool unpacked_ = false;
};

// The package that installed a file, as dpkg knows it ("libsndfile1"). The
// loader's path may be the one dpkg recorded or, with /usr merged into the
// root, its twin with or without /usr, or the file a link leads to.
std::string ownerOf(const fs::path& file)
{
    std::vector<std::string> candidates;
    std::error_code ec;
    for (const std::string& path : {file.string(), fs::canonical(file, ec).string()}) {
        if (path.empty()) continue;
        candidates.push_back(path);
        candidates.push_back(path.rfind("/usr/", 0) == 0 ? path.substr(4) : "/usr" + path);
    }
    for (const std::string& path : candidates) {
        std::string owner;
        if (runWithOutput({"dpkg-query", "--search", path}, &owner) == 0) return owner.substr(0, owner.find_first_of(":,"));
    }
    return "(no package holds " + file.string() + ")";
}

// The packages the libraries an ELF file links come from, as dpkg knows
// them ("libsndfile1"), from its NEEDED entries and where the loader finds
// them on this system.
std::set<std::string> packagesLinkedBy(const fs::path& elf)
{
    std::string dynamic, resolved;
    runWithOutput({"readelf", "--dynamic", elf.string()}, &dynamic);
    runWithOutput({"ldd", elf.string()}, &resolved);
    std::set<std::string> packages;
    const std::regex needed(R"(\(NEEDED\)\s+Shared library: \[([^\]]+)\])");
    for (std::sregex_iterator it(dynamic.begin(), dynamic.end(), needed), end; it != end; ++it) {
        const std::string library = (*it)[1];
        const std::regex where("\\s" + std::regex_replace(library, std::regex(R"([.+])"), R"(\$&)") +
                               R"( => (\S+))");
        std::smatch found;
        if (!std::regex_search(resolved, found, where)) {
            packages.insert("(" + library + " not found)");
            continue;
        }
        packages.insert(ownerOf(found[1].str()));
    }
    return packages;
}

}  // namespace

TEST_F(Package, NameVersionAndControlFields)
{
    EXPECT_EQ(field("Package"), "quavermill");
    EXPECT_EQ(field("Version"), kVersion);
    EXPECT_EQ(field("Architecture"), "amd64");
    EXPECT_EQ(field("Section"), "sound");
    EXPECT_EQ(field("Homepage"), "https://quavermill.example.org");
    EXPECT_FALSE(field("Maintainer").empty());
    EXPECT_FALSE(field("Description").empty());
    // A pre-release sorts before its release, so that the release upgrades it.
    const std::size_t tilde = kVersion.find('~');
    if (tilde != std::string::npos) {
        std::string out;
        EXPECT_EQ(runWithOutput({"dpkg", "--compare-versions", kVersion, "lt", kVersion.substr(0, tilde)}, &out), 0)
            << kVersion << " does not sort before " << kVersion.substr(0, tilde);
    }
}

TEST_F(Package, DependsOnEveryLibraryItLinksAndAptResolvesThem)
{
    // Each alternative of each dependency, without its version.
    std::set<std::string> depends;
    const std::regex name(R"(([a-z0-9][a-z0-9+.-]+)(\s*\([^)]*\))?)");
    const std::string field = Package::field("Depends");
    for (std::sregex_iterator it(field.begin(), field.end(), name), end; it != end; ++it) depends.insert((*it)[1]);
    for (const char* elf : {"usr/bin/quavermill", "usr/bin/quavermill-render", "usr/lib/lv2/quavermill.lv2/quavermill.so",
                            "usr/lib/lv2/quavermill.lv2/quavermill_ui.so"}) {
        SCOPED_TRACE(elf);
        const std::set<std::string> linked = packagesLinkedBy(root() / elf);
        EXPECT_FALSE(linked.empty());
        for (const std::string& package : linked) {
            EXPECT_TRUE(depends.count(package)) << "Depends: " << field << "\nnames no " << package;
        }
    }

    // What apt would do to install it here: nothing is broken or missing.
    // Planned as a reinstall, so that the plan unpacks this package whether
    // or not this machine has a copy of it installed already ("Inst
    // quavermill [installed version] (this version ...)" then).
    std::string plan;
    EXPECT_EQ(runWithOutput({"apt-get", "--simulate", "--no-install-recommends", "--reinstall", "--allow-downgrades",
                             "install", deb_.string()},
                            &plan),
              0)
        << plan;
    bool unpacks = false;
    for (const std::string& line : linesOf(plan)) {
        unpacks |= line.rfind("Inst quavermill ", 0) == 0 && line.find("(" + kVersion + " ") != std::string::npos;
    }
    EXPECT_TRUE(unpacks) << plan;
}

TEST_F(Package, HoldsTheInstallationUnderUsrOwnedByRoot)
{
    std::string listing;
    ASSERT_EQ(runWithOutput({"dpkg-deb", "--contents", deb_.string()}, &listing), 0) << listing;
    std::set<std::string> files;
    for (const std::string& line : linesOf(listing)) {
        // "-rw-r--r-- root/root  1284 2026-12-25 13:06 ./usr/share/..."
        std::istringstream fields(line);
        std::string mode, owner, size, date, time;
        fields >> mode >> owner >> size >> date >> time;
        std::string path;
        std::getline(fields, path);
        path = path.substr(path.find_first_not_of(' '));
        EXPECT_EQ(owner, "root/root") << path;
        if (mode[0] == 'd') {
            EXPECT_EQ(mode, "drwxr-xr-x") << path;
            continue;
        }
        ASSERT_EQ(path.rfind("./usr/", 0), 0u) << path;
        files.insert(path.substr(6));
        EXPECT_EQ(mode, path.find("/bin/") != std::string::npos ? "-rwxr-xr-x" : "-rw-r--r--") << path;
    }
    EXPECT_EQ(files, expectedInstalledFiles());
}

TEST_F(Package, UnpackedCopyPassesEveryCheckOfAnInstallation)
{
    expectWholeInstallation(root() / "usr");
}

TEST_F(Package, UnpackedCopyStartsFromItsMenuEntryAndRendersWithItsBank)
{
    VirtualScreen screen;
    ASSERT_TRUE(screen.start()) << "Xvfb could not start";
    TempDir dataHome;
    expectStartsFromTheMenuWithItsBank(root() / "usr", dataHome.path(), screen);

    // One note of A4 through a factory sound of the package.
    TempDir work;
    TrackBuilder track;
    track.event(0, {0x90, 69, 100}).event(480, {0x80, 69, 0}).end();
    putFile(work.path() / "a4.mid", midiFile(0, 480, {track}));
    std::string out;
    ASSERT_EQ(runWithOutput({(root() / "usr/bin/quavermill-render").string(),
                             "--patch=" + (root() / "usr/share/quavermill/patches/Keys/Electric Piano.json").string(),
                             (work.path() / "a4.mid").string(), (work.path() / "a4.wav").string()},
                            &out),
              0)
        << out;
    std::string rate, channels, bits;
    runWithOutput({"soxi", "-r", (work.path() / "a4.wav").string()}, &rate);
    runWithOutput({"soxi", "-c", (work.path() / "a4.wav").string()}, &channels);
    runWithOutput({"soxi", "-b", (work.path() / "a4.wav").string()}, &bits);
    EXPECT_EQ(rate + channels + bits, "48000\n1\n16\n");
    std::string stat;
    runWithOutput({"sox", (work.path() / "a4.wav").string(), "-n", "stat"}, &stat);
    std::smatch peak;
    ASSERT_TRUE(std::regex_search(stat, peak, std::regex(R"(Maximum amplitude:\s+([0-9.]+))"))) << stat;
    EXPECT_GT(std::stod(peak[1]), 0.05) << "the note was not heard";
}
