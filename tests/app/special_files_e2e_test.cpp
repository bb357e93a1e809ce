// The real program started with a pipe or a link to /dev/zero at each of the
// paths it reads at start-up: the remembered input, the remembered input's
// controller mappings, the favourites and the last sound with its name. It
// must reach its first frame as
// always (a pipe would hold the open for ever, /dev/zero the read), and end
// as always. The remembered input is a stand-in keyboard over a private JACK
// server, so that its mapping file is read.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "config/cc_mappings.h"
#include "jack_keyboard.h"
#include "platform/midi_service.h"
#include "program_run.h"
#include "ui/palette.h"
#include "virtual_screen.h"
#include "x_window.h"

namespace fs = std::filesystem;

namespace {

constexpr long kBackground = rgbOf(palette::kBackground);

enum class Kind { Pipe, LinkToZero };

void putSpecialFile(const fs::path& path, Kind kind)
{
    fs::create_directories(path.parent_path());
    if (kind == Kind::Pipe) {
        ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << path;
    } else {
        fs::create_symlink("/dev/zero", path);
    }
}

TEST(SpecialFilesE2E, APipeOrDevZeroAtAStartUpPathDoesNotHoldUpTheFirstFrame)
{
    TestKeyboard keys("Special Keys", "Special Keyboard");
    ASSERT_TRUE(keys.start());
    MidiServicePort ports[16];
    const int count = midiServiceListInputs(ports, 16);
    const int listed = findListed(ports, count, keys.name());
    ASSERT_GE(listed, 0) << namesOf(ports, count);
    const std::string device = ports[listed].name;
    char safe[kSanitizedNameSize];
    configSanitizeName(device.c_str(), safe, sizeof safe);

    VirtualScreen screen;
    ASSERT_TRUE(screen.start()) << "Xvfb could not start";
    XWindowProbe probe(screen.display());
    ASSERT_TRUE(probe.connected());

    const std::string lastDevice = "config/last_device.txt";
    const std::string mappings = std::string("config/cc_") + safe + ".cfg";
    const std::string favourites = "patches/favorites.txt";
    const std::string lastSound = "config/last_sound.json";
    const std::string lastSoundName = "config/last_sound_name.txt";
    for (const std::string& path : {lastDevice, mappings, favourites, lastSound, lastSoundName}) {
        for (const Kind kind : {Kind::Pipe, Kind::LinkToZero}) {
            SCOPED_TRACE(path + (kind == Kind::Pipe ? " as a pipe" : " linked to /dev/zero"));
            ProgramRun program;
            ASSERT_NO_FATAL_FAILURE(putSpecialFile(program.folder() / path, kind));
            if (path != lastDevice) {
                fs::create_directories(program.folder() / "config");
                std::ofstream(program.folder() / lastDevice) << device << "\n";
            }
            // The name is read only beside a sound that was.
            if (path == lastSoundName) std::ofstream(program.folder() / lastSound) << "{\"master_volume\": 0.5}\n";
            ASSERT_TRUE(program.start(screen.display()));
            const unsigned long window = probe.waitForWindow("Quavermill", 20000);
            ASSERT_NE(window, 0u) << "no window titled Quavermill appeared";
            // The first frame paints the background; the window is black
            // until then.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (probe.pixel(window, 2, 2) != kBackground && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            EXPECT_EQ(probe.pixel(window, 2, 2), kBackground) << "no frame within 5 seconds";
            if (path != lastDevice) {
                EXPECT_TRUE(waitUntil([&] { return connectionsOf(keys.name()) == 1; }, 5000))
                    << "the remembered keyboard was not connected";
            }
            // What stands where the last sound is kept at exit is not
            // replaced, and the program says so.
            const bool keptAtExit = path == lastSound || path == lastSoundName;
            endWithEscape(program, screen, window,
                          keptAtExit ? "Quavermill: the sound is not kept for the next start: cannot write " + path +
                                           ": not a regular file\n"
                                     : "");
            EXPECT_EQ(fs::symlink_status(program.folder() / path).type(),
                      kind == Kind::Pipe ? fs::file_type::fifo : fs::file_type::symlink)
                << "the special file was replaced";
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    signal(SIGPIPE, SIG_IGN);  // a keyboard that went away must not end the test
    ::testing::AddGlobalTestEnvironment(new PrivateJack);
    return RUN_ALL_TESTS();
}
