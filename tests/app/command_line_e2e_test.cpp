// The real program's command line: help, version and wrong options end it
// before it opens anything, and --buffer reaches SDL's sound device.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "audio_capture.h"
#include "process.h"
#include "program_run.h"
#include "temp_dir.h"
#include "test_files.h"
#include "virtual_screen.h"
#include "wait_until.h"
#include "x_window.h"

namespace fs = std::filesystem;

namespace {

struct Finished {
    int status = -1;
    std::string out, err;
};

// Runs the program to its end with args and no display, its standard output
// and standard error kept apart.
Finished runToEnd(const std::vector<std::string>& args)
{
    ProgramRun program;
    TempDir dir;
    const fs::path out = dir.path() / "out.txt", err = dir.path() / "err.txt";
    std::vector<std::string> argv = {"env",  "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "sh", "-c",
                                     "exec \"$0\" \"$@\" >\"$OUT_FILE\" 2>\"$ERR_FILE\"", program.executable().string()};
    argv.insert(argv.end(), args.begin(), args.end());
    Finished f;
    runAndCapture(argv, {{"OUT_FILE", out.string()}, {"ERR_FILE", err.string()}}, &f.status);
    f.out = readFile(out);
    f.err = readFile(err);
    return f;
}

TEST(ProgramCommandLine, HelpVersionAndWrongOptionsEndItAtOnce)
{
    const Finished help = runToEnd({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: quavermill", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("--buffer=FRAMES"), std::string::npos);
    EXPECT_EQ(help.err, "");

    const Finished version = runToEnd({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("quavermill ", 0), 0u) << version.out;
    EXPECT_EQ(version.err, "");

    for (const std::vector<std::string>& wrong : std::vector<std::vector<std::string>>{
             {"--buffer=32"}, {"--buffer=8192"}, {"--audio=oss"}, {"--fullscreen"}}) {
        SCOPED_TRACE(wrong[0]);
        const Finished f = runToEnd(wrong);
        EXPECT_EQ(f.status, 2);
        EXPECT_EQ(f.out, "");
        EXPECT_EQ(f.err.rfind("quavermill: ", 0), 0u) << f.err;
        EXPECT_EQ(f.err.find('\n'), f.err.size() - 1) << "not one line: " << f.err;
    }
}

// The voluntary context switches of the program's SDL audio thread: it
// sleeps once for every buffer it plays. -1 when the thread is not found.
long audioThreadWakes(pid_t pid)
{
    std::error_code ec;
    for (const fs::directory_entry& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        if (readFile(task.path() / "comm").rfind("SDLAudio", 0) != 0) continue;
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
        }
    }
    return -1;
}

// SDL's disk driver plays one buffer, then sleeps for as long as it lasts;
// the stream it writes shows how many frames it played meanwhile. (The file
// itself grows in the C library's blocks of 4096 bytes, whatever the
// buffer.)
TEST(ProgramCommandLine, BufferSizeReachesTheSoundDevice)
{
    VirtualScreen screen;
    ASSERT_TRUE(screen.start()) << "Xvfb could not start";
    XWindowProbe probe(screen.display());
    struct Case {
        std::vector<std::string> args;
        double frames;
    };
    for (const Case& c : {Case{{}, 1024}, Case{{"--buffer=256"}, 256}}) {
        SCOPED_TRACE(c.args.empty() ? "default" : c.args[0]);
        ProgramRun program;
        program.setArguments(c.args);
        ASSERT_TRUE(program.start(screen.display()));
        const unsigned long window = probe.waitForWindow("Quavermill", 20000);
        ASSERT_NE(window, 0u) << program.output();
        // From the stream's start, over two seconds of it.
        waitUntil([&] { return audioThreadWakes(program.pid()) >= 0 && samplesWritten(program.audioFile()) > 0; },
                  10000);
        const long wakes0 = audioThreadWakes(program.pid());
        const std::size_t samples0 = samplesWritten(program.audioFile());
        waitUntil([&] { return samplesWritten(program.audioFile()) >= samples0 + 96000; }, 30000);
        const long wakes1 = audioThreadWakes(program.pid());
        const std::size_t samples1 = samplesWritten(program.audioFile());
        ASSERT_GE(wakes0, 0) << "no SDL audio thread";
        ASSERT_GT(wakes1, wakes0);
        const double perWake = static_cast<double>(samples1 - samples0) / static_cast<double>(wakes1 - wakes0);
        std::cout << "frames played per wake of the audio thread: " << perWake << "\n";
        EXPECT_NEAR(perWake, c.frames, c.frames * 0.2);

        probe.requestClose(window);
        int status = -1;
        ASSERT_TRUE(program.waitForExit(10000, &status));
        EXPECT_EQ(status, 0);
        EXPECT_EQ(program.ownOutput(), "");
    }
}

}  // namespace
