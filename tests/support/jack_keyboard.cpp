#include "jack_keyboard.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "audio_stream.h"
#include "process.h"
#include "x_window.h"

namespace fs = std::filesystem;

std::string readWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int connectionsOf(const std::string& portName)
{
    jack_port_t* port = jack_port_by_name(PrivateJack::client(), portName.c_str());
    return port ? jack_port_connected(port) : -1;
}

int findListed(const MidiServicePort* ports, int count, const std::string& name)
{
    int found = -1;
    for (int i = 0; i < count; ++i) {
        if (name == ports[i].name) {
            if (found >= 0) return -2;  // listed twice
            found = i;
        }
    }
    return found;
}

std::string namesOf(const MidiServicePort* ports, int count)
{
    std::string names = std::to_string(count) + " listed:";
    for (int i = 0; i < count; ++i) names += std::string(" \"") + ports[i].name + "\"";
    return names;
}

void startWithRememberedKeyboard(TestKeyboard& keys, ProgramRun& program, VirtualScreen& screen,
                                 unsigned long* window)
{
    ASSERT_TRUE(keys.start());
    MidiServicePort ports[16];
    const int count = midiServiceListInputs(ports, 16);
    const int listed = findListed(ports, count, keys.name());
    ASSERT_GE(listed, 0) << namesOf(ports, count);
    fs::create_directory(program.folder() / "config");
    std::ofstream(program.folder() / "config" / "last_device.txt") << ports[listed].name << "\n";

    ASSERT_TRUE(screen.start()) << "Xvfb could not start";
    XWindowProbe probe(screen.display());
    ASSERT_TRUE(probe.connected());
    ASSERT_TRUE(program.start(screen.display()));
    *window = probe.waitForWindow("Quavermill", 20000);
    ASSERT_NE(*window, 0u) << "no window titled Quavermill appeared";
    ASSERT_TRUE(waitUntil([&] { return connectionsOf(keys.name()) == 1; }, 10000))
        << "the program did not connect the remembered keyboard";
}

void endWithEscape(ProgramRun& program, const VirtualScreen& screen, unsigned long window)
{
    int status = -1;
    runAndCapture({"xdotool", "windowfocus", "--sync", std::to_string(window), "key", "Escape"},
                  {{"DISPLAY", screen.display()}});
    ASSERT_TRUE(program.waitForExit(10000, &status)) << "Escape did not end the program";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ownOutput(readWholeFile((program.folder() / "output.log").string())), "") << "the program printed something";
}
