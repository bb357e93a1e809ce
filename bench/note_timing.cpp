// quavermill_note_timing: how long a note takes from a MIDI keyboard to the
// sound, and how much that varies, measured on the real program.
//
// A private JACK server (dummy backend, period 1024 unless asked) and a JACK
// client of this tool that plays notes at random frames of the JACK periods,
// each silenced again by "all sound off" before the next: into the
// program's own port "Quavermill:MIDI In", or as the keyboard chosen in the
// MIDI menu (remembered from a last run, as a user's is). The program runs
// under a virtual screen, with its sound through SDL or through JACK:
// - SDL: the disk driver writes the stream into a FIFO; a reader thread here
//   takes it as it arrives and notes the time of every chunk. Each note's
//   onset (the first sample that is not zero after silence) is matched with
//   the time of the frame its note-on was written at, by JACK's timing loop
//   on CLOCK_MONOTONIC.
// - JACK: the tool's client records the program's out_L too, so the onset's
//   frame and the note-on's frame are counted on the server's clock.
//
// The time of a sample of the SDL stream: glibc buffers the disk driver's
// writes into the FIFO in 4096 bytes, so a chunk holds the last few blocks; a
// sample is given the arrival time of its chunk less the samples after it in
// the chunk, at the rate the stream arrives at (the disk driver paces itself
// with a sleep of whole milliseconds, so it runs a little faster than
// 48000 Hz).
//
// Usage (holds /tmp/quavermill-jack.lock while it runs, as the JACK tests do):
//   quavermill_note_timing [--buffer=FRAMES] [--jack-period=FRAMES] [--notes=N] [--seed=S]
//                          [--program=PATH] [--verbose] [--gtest_filter=...]
// It measures four cases, one test each: Sdl/OwnPort, Sdl/Device,
// Jack/OwnPort, Jack/Device (--gtest_filter='*Sdl*' picks some). --buffer is
// handed to the program (its SDL buffer; default 1024), --jack-period is the
// JACK server's, --program measures another build of the program in place of
// this build's. It reports figures and asserts nothing about time.
#include <errno.h>
#include <fcntl.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "jack_capture.h"
#include "jack_keyboard.h"
#include "process.h"
#include "program_run.h"
#include "virtual_screen.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr double kRate = 48000.0;
constexpr const char* kLeft = "Quavermill:out_L";

struct Options {
    int buffer = 0;  // 0: the program's default
    int jackPeriod = 1024;
    int notes = 50;
    unsigned seed = 1;
    std::string program;
    bool verbose = false;
};
Options gOptions;

std::int64_t monotonicNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The stream as the FIFO delivers it: the samples, and for each read where
// it ended and when it arrived.
struct Chunk {
    std::size_t end;  // samples in the stream once it was read
    std::int64_t at;  // CLOCK_MONOTONIC, ns
};

class StreamReader {
public:
    explicit StreamReader(const fs::path& fifo) : fifo_(fifo) {}
    ~StreamReader()
    {
        stop_.store(true);
        join();
    }

    // Reads the FIFO from its writer's first block until the writer closes
    // it (or until the reader is stopped).
    void start()
    {
        thread_ = std::thread([this] {
            // Without blocking: until a writer comes, poll reports nothing.
            const int fd = open(fifo_.c_str(), O_RDONLY | O_NONBLOCK);
            if (fd < 0) return;
            std::vector<char> bytes;
            char buffer[65536];
            while (!stop_.load()) {
                pollfd p{fd, POLLIN, 0};
                if (poll(&p, 1, 100) <= 0) continue;
                const ssize_t n = read(fd, buffer, sizeof buffer);
                if (n < 0 && errno == EAGAIN) continue;
                if (n <= 0) break;  // the writer closed it
                const std::int64_t at = monotonicNs();
                bytes.insert(bytes.end(), buffer, buffer + n);
                chunks_.push_back({bytes.size() / 2, at});
            }
            close(fd);
            samples_.resize(bytes.size() / 2);
            std::memcpy(samples_.data(), bytes.data(), samples_.size() * 2);
        });
    }
    void join()
    {
        if (thread_.joinable()) thread_.join();
    }
    const std::vector<std::int16_t>& samples() const { return samples_; }
    const std::vector<Chunk>& chunks() const { return chunks_; }

private:
    fs::path fifo_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::vector<std::int16_t> samples_;
    std::vector<Chunk> chunks_;
};

struct Figures {
    double mean, spread, low, high;
};

Figures figuresOf(const std::vector<double>& ms)
{
    Figures f{0, 0, ms.empty() ? 0 : ms[0], ms.empty() ? 0 : ms[0]};
    for (double x : ms) {
        f.mean += x;
        f.low = std::min(f.low, x);
        f.high = std::max(f.high, x);
    }
    f.mean /= static_cast<double>(ms.size());
    for (double x : ms) f.spread += (x - f.mean) * (x - f.mean);
    f.spread = std::sqrt(f.spread / static_cast<double>(ms.size()));
    return f;
}

void report(const char* what, const std::vector<double>& ms)
{
    const Figures f = figuresOf(ms);
    std::printf("%-50s mean %7.3f ms  spread (sd) %6.3f ms  min %7.3f  max %7.3f\n", what, f.mean, f.spread, f.low,
                f.high);
}

// Seconds per sample at which the stream arrived: the least-squares line
// through the chunks' ends and arrival times.
double secondsPerSample(const std::vector<Chunk>& chunks)
{
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    const double n = static_cast<double>(chunks.size());
    const double x0 = static_cast<double>(chunks.front().end), y0 = static_cast<double>(chunks.front().at);
    for (const Chunk& c : chunks) {
        const double x = static_cast<double>(c.end) - x0, y = (static_cast<double>(c.at) - y0) * 1e-9;
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

// Where a stream of separated notes starts to sound: every first sample that
// is not zero after at least 10 ms of zeros (the stream starts silent).
std::vector<std::size_t> onsetsOf(const std::vector<std::int16_t>& s)
{
    std::vector<std::size_t> onsets;
    std::size_t zeros = static_cast<std::size_t>(0.01 * kRate);
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == 0) {
            ++zeros;
            continue;
        }
        if (zeros >= static_cast<std::size_t>(0.01 * kRate)) onsets.push_back(i);
        zeros = 0;
    }
    return onsets;
}

enum class Output { Sdl, Jack };
enum class Input { OwnPort, Device };
struct Case {
    Output output;
    Input input;
};

std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    return std::string(info.param.output == Output::Sdl ? "Sdl" : "Jack") +
           (info.param.input == Input::OwnPort ? "OwnPort" : "Device");
}

class NoteTiming : public ::testing::TestWithParam<Case> {};

// Notes at random moments, counted in frames from the start of the playing:
// waits longer than any period, so that the notes fall anywhere within the
// audio blocks and the JACK periods. Each note-on, then its note-off and an
// all sound off (silence before the next), in time order.
std::vector<JackCapture::Event> randomNotes(int period, std::vector<std::size_t>* noteOns)
{
    std::mt19937 random(gOptions.seed);
    std::uniform_int_distribution<int> gap(static_cast<int>(0.04 * kRate), static_cast<int>(0.16 * kRate));
    std::uniform_int_distribution<int> hold(static_cast<int>(0.04 * kRate), static_cast<int>(0.08 * kRate));
    std::vector<JackCapture::Event> events;
    const auto at = [&](std::int64_t frame, std::vector<unsigned char> bytes) {
        events.push_back({static_cast<int>(frame / period), static_cast<std::uint32_t>(frame % period), std::move(bytes)});
    };
    std::int64_t frame = 2 * period;
    for (int i = 0; i < gOptions.notes; ++i) {
        frame += gap(random);
        noteOns->push_back(events.size());
        at(frame, {0x90, 69, 100});
        const std::int64_t off = frame + hold(random);
        at(off, {0x80, 69, 0});
        at(off, {0xB0, 120, 0});
        frame = off;
    }
    return events;
}

TEST_P(NoteTiming, SendToOnset)
{
    const Case c = GetParam();
    const int period = gOptions.jackPeriod;
    std::vector<std::size_t> noteOns;
    const std::vector<JackCapture::Event> events = randomNotes(period, &noteOns);
    const double seconds = static_cast<double>(events.back().cycle + 1) * period / kRate + 2.0;
    JackCapture keys("Note Timing", 1, seconds);
    ASSERT_TRUE(keys.open()) << "the tool's JACK client could not start";

    ProgramRun program;
    if (!gOptions.program.empty()) {
        fs::copy_file(gOptions.program, program.executable(), fs::copy_options::overwrite_existing);
    }
    if (gOptions.buffer > 0) program.setArguments({"--buffer=" + std::to_string(gOptions.buffer)});
    if (c.input == Input::Device) {
        ASSERT_NO_FATAL_FAILURE(rememberDevice(program, keys.midiOut()));
    }
    StreamReader stream(program.audioFile());
    if (c.output == Output::Sdl) {
        ASSERT_EQ(mkfifo(program.audioFile().c_str(), 0600), 0);
        stream.start();
    } else {
        program.leaveAudioDriverUnset();
    }

    VirtualScreen screen;
    unsigned long window = 0;
    ASSERT_NO_FATAL_FAILURE(startOnScreen(program, screen, &window));
    if (c.input == Input::OwnPort) {
        ASSERT_TRUE(waitUntil([&] { return connectionsOf(kOwnPort) >= 0; }, 10000)) << "no port " << kOwnPort;
        ASSERT_TRUE(keys.connect(keys.midiOut(), kOwnPort));
    }
    ASSERT_TRUE(waitUntil([&] { return connectionsOf(keys.midiOut()) == 1; }, 10000))
        << "the program did not connect the tool's keyboard";
    if (c.output == Output::Jack) {
        ASSERT_TRUE(waitUntil([&] { return connectionsOf(kLeft) >= 0; }, 10000)) << program.output();
        ASSERT_TRUE(keys.connect(kLeft, keys.input(0)));
    }
    std::this_thread::sleep_for(500ms);

    keys.play(events);
    ASSERT_TRUE(keys.waitPlayed(static_cast<int>(0.3 * kRate / period) + 1, static_cast<int>(seconds * 1000) + 10000));
    keys.stop();
    ASSERT_NO_FATAL_FAILURE(endWithEscape(program, screen, window));
    stream.join();
    ASSERT_TRUE(keys.unbroken()) << "the tool's client missed cycles of the server";
    ASSERT_EQ(keys.period(), period);

    std::vector<double> latencies;
    const std::vector<std::int64_t> sentAt = keys.eventClockTimes();
    const std::vector<std::int64_t> sentFrame = keys.eventFrames();
    ASSERT_EQ(sentFrame.size(), events.size());
    std::printf("program: %s%s; JACK period %d; %d notes\n",
                gOptions.program.empty() ? QUAVERMILL_EXE : gOptions.program.c_str(),
                gOptions.buffer > 0 ? (" --buffer=" + std::to_string(gOptions.buffer)).c_str() : "", period,
                gOptions.notes);
    if (c.output == Output::Sdl) {
        const std::vector<std::int16_t>& s = stream.samples();
        // The last chunk is what the driver's file held when it was closed,
        // not a chunk that filled up: it is left out.
        std::vector<Chunk> chunks = stream.chunks();
        if (!chunks.empty()) chunks.pop_back();
        ASSERT_GT(chunks.size(), 10u);
        const std::vector<std::size_t> onsets = onsetsOf(s);
        ASSERT_EQ(onsets.size(), noteOns.size()) << "onsets heard in the stream";
        ASSERT_LT(onsets.back(), chunks.back().end) << "the last note came after the last whole chunk";
        const double spp = secondsPerSample(chunks);
        // The chunk each sample arrived in, and its time.
        auto timeOf = [&](std::size_t sample) {
            const auto k = std::upper_bound(chunks.begin(), chunks.end(), sample,
                                            [](std::size_t x, const Chunk& ch) { return x < ch.end; });
            return static_cast<double>(k->at) - static_cast<double>(k->end - sample) * spp * 1e9;
        };
        for (std::size_t i = 0; i < noteOns.size(); ++i) {
            latencies.push_back((timeOf(onsets[i]) - static_cast<double>(sentAt[noteOns[i]])) * 1e-6);
        }
        std::vector<double> intervals;
        for (std::size_t i = 1; i < chunks.size(); ++i) {
            intervals.push_back(static_cast<double>(chunks[i].at - chunks[i - 1].at) * 1e-6);
        }
        const Figures j = figuresOf(intervals);
        std::printf("SDL stream at %.1f samples/s in %zu chunks of about %zu samples, %.3f ms apart (sd %.3f ms)\n",
                    1.0 / spp, chunks.size(), s.size() / chunks.size(), j.mean, j.spread);
    } else {
        std::vector<std::int16_t> s;
        for (float x : keys.samples(0)) s.push_back(static_cast<std::int16_t>(std::lrint(x * 32768.0f)));
        const std::vector<std::size_t> onsets = onsetsOf(s);
        ASSERT_EQ(onsets.size(), noteOns.size()) << "onsets heard on out_L";
        for (std::size_t i = 0; i < noteOns.size(); ++i) {
            const std::int64_t frames = keys.frameOfSample(onsets[i]) - sentFrame[noteOns[i]];
            latencies.push_back(static_cast<double>(frames) * 1000.0 / kRate);
        }
    }
    if (gOptions.verbose) {
        for (std::size_t i = 0; i < latencies.size(); ++i) {
            std::printf("note %2zu: at offset %4u of its period, sounds %8.3f ms later\n", i,
                        events[noteOns[i]].offset, latencies[i]);
        }
    }
    const std::string what = std::string(c.output == Output::Sdl ? "SDL" : "JACK") + " output, " +
                             (c.input == Input::OwnPort ? "own port" : "menu device") + ": note-on -> onset";
    report(what.c_str(), latencies);
}

INSTANTIATE_TEST_SUITE_P(Timing, NoteTiming,
                         ::testing::Values(Case{Output::Sdl, Input::OwnPort}, Case{Output::Sdl, Input::Device},
                                           Case{Output::Jack, Input::OwnPort}, Case{Output::Jack, Input::Device}),
                         caseName);

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--buffer=", 0) == 0) {
            gOptions.buffer = std::atoi(a.c_str() + 9);
        } else if (a.rfind("--jack-period=", 0) == 0) {
            gOptions.jackPeriod = std::atoi(a.c_str() + 14);
        } else if (a.rfind("--notes=", 0) == 0) {
            gOptions.notes = std::max(1, std::atoi(a.c_str() + 8));
        } else if (a.rfind("--seed=", 0) == 0) {
            gOptions.seed = static_cast<unsigned>(std::strtoul(a.c_str() + 7, nullptr, 10));
        } else if (a.rfind("--program=", 0) == 0) {
            gOptions.program = fs::absolute(a.substr(10)).string();
        } else if (a == "--verbose") {
            gOptions.verbose = true;
        } else {
            std::fprintf(stderr,
                         "usage: %s [--buffer=FRAMES] [--jack-period=FRAMES] [--notes=N] [--seed=S] [--program=PATH] "
                         "[--verbose]\n",
                         argv[0]);
            return 2;
        }
    }
    // One JACK server at a time on this machine, as for the JACK tests.
    const int lock = open("/tmp/quavermill-jack.lock", O_RDWR | O_CREAT, 0666);
    if (lock < 0 || flock(lock, LOCK_EX) != 0) {
        std::fprintf(stderr, "cannot take /tmp/quavermill-jack.lock\n");
        return 1;
    }
    signal(SIGPIPE, SIG_IGN);  // a keyboard that went away must not end the run
    ::testing::AddGlobalTestEnvironment(new PrivateJack(gOptions.jackPeriod));
    return RUN_ALL_TESTS();
}
