// quavermill_note_timing: how long a note takes from a MIDI keyboard to the
// sound, and how much that varies, measured on the real program.
//
// A private JACK server (dummy backend, period 1024 unless asked), the test
// keyboard (test_keys) patched into the program's own port "Quavermill:MIDI
// In", and the program under a virtual screen with SDL's disk driver writing
// its stream into a FIFO. A reader thread here takes the stream as it arrives and
// notes the time of every chunk. The keyboard plays notes at random times,
// each silenced again by "all sound off" before the next, and for every note
// the onset (the first sample that is not zero after silence) is matched with
// the time it was sent.
//
// Two send times are noted for each note:
// - on the JACK graph: a client of this tool is patched to the keyboard too
//   and reads CLOCK_MONOTONIC when it processes the period that carries a
//   note-on (plus the note's frame offset in it): when every JACK client
//   playing the note has it. (JACK's own frame times are not used: on the
//   dummy backend they drift from CLOCK_MONOTONIC by some 0.3 %.)
// - commanded: the moment before this tool tells the keyboard to play, which
//   adds the keyboard's own wait for the next JACK period.
//
// The time of a sample of the stream: glibc buffers the disk driver's writes
// into the FIFO in 4096 bytes, so a chunk holds the last few blocks; a sample
// is given the arrival time of its chunk less the samples after it in the
// chunk, at the rate the stream arrives at (the disk driver paces itself with
// a sleep of whole milliseconds, so it runs a little faster than 48000 Hz).
//
// Usage (holds /tmp/quavermill-jack.lock while it runs, as the JACK tests do):
//   quavermill_note_timing [--buffer=FRAMES] [--jack-period=FRAMES] [--notes=N] [--seed=S]
//                          [--program=PATH] [--verbose]
// --buffer is handed to the program (its SDL buffer; default 1024),
// --jack-period is the JACK server's, --program measures another build of the
// program in place of this build's. It reports figures and asserts nothing
// about time.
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

#include "jack_keyboard.h"
#include "process.h"
#include "program_run.h"
#include "virtual_screen.h"
#include "x_window.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr double kRate = 48000.0;
constexpr const char* kOwnPort = "Quavermill:MIDI In";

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

// A JACK client with one MIDI input that notes the time of the frame of every
// note-on it receives, in JACK's clock (microseconds).
class NoteOnWatch {
public:
    static constexpr int kMax = 4096;

    bool open()
    {
        jack_status_t status;
        client_ = jack_client_open("Note Timing", JackNoStartServer, &status);
        if (!client_) return false;
        port_ = jack_port_register(client_, "Watch", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        if (!port_) return false;
        jack_set_process_callback(client_, process, this);
        return jack_activate(client_) == 0;
    }
    ~NoteOnWatch()
    {
        if (client_) jack_client_close(client_);
    }
    std::string portName() const { return jack_port_name(port_); }
    int count() const { return std::min(count_.load(std::memory_order_acquire), kMax); }
    // CLOCK_MONOTONIC, ns: when the period that carried note-on i was
    // processed, plus the note's frame offset within it.
    std::int64_t at(int i) const { return times_[i]; }

private:
    static int process(jack_nframes_t frames, void* arg)
    {
        auto* self = static_cast<NoteOnWatch*>(arg);
        void* buffer = jack_port_get_buffer(self->port_, frames);
        const std::int64_t now = monotonicNs();
        const jack_nframes_t rate = jack_get_sample_rate(self->client_);
        const std::uint32_t n = jack_midi_get_event_count(buffer);
        for (std::uint32_t i = 0; i < n; ++i) {
            jack_midi_event_t ev;
            if (jack_midi_event_get(&ev, buffer, i) != 0 || ev.size < 3) continue;
            if ((ev.buffer[0] & 0xF0) != 0x90 || ev.buffer[2] == 0) continue;
            const int k = self->count_.load(std::memory_order_relaxed);
            if (k < kMax) self->times_[k] = now + static_cast<std::int64_t>(ev.time) * 1000000000 / rate;
            self->count_.store(k + 1, std::memory_order_release);
        }
        return 0;
    }

    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    std::int64_t times_[kMax] = {};
    std::atomic<int> count_{0};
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
    std::printf("%-34s mean %7.3f ms  spread (sd) %6.3f ms  min %7.3f  max %7.3f\n", what, f.mean, f.spread, f.low,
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

TEST(NoteTiming, SendToOnset)
{
    TestKeyboard keys("Test Keys", "Test Keyboard");
    ASSERT_TRUE(keys.start());
    NoteOnWatch watch;
    ASSERT_TRUE(watch.open()) << "the watching JACK client could not start";

    ProgramRun program;
    if (!gOptions.program.empty()) {
        fs::copy_file(gOptions.program, program.executable(), fs::copy_options::overwrite_existing);
    }
    if (gOptions.buffer > 0) program.setArguments({"--buffer=" + std::to_string(gOptions.buffer)});
    ASSERT_EQ(mkfifo(program.audioFile().c_str(), 0600), 0);
    StreamReader stream(program.audioFile());
    stream.start();

    VirtualScreen screen;
    ASSERT_TRUE(screen.start()) << "Xvfb could not start";
    XWindowProbe probe(screen.display());
    ASSERT_TRUE(program.start(screen.display()));
    const unsigned long window = probe.waitForWindow("Quavermill", 20000);
    ASSERT_NE(window, 0u) << "no window titled Quavermill appeared";
    ASSERT_TRUE(waitUntil([&] { return connectionsOf(kOwnPort) >= 0; }, 10000)) << "no port " << kOwnPort;
    jack_client_t* jack = PrivateJack::client();
    ASSERT_EQ(jack_connect(jack, keys.name().c_str(), kOwnPort), 0);
    ASSERT_EQ(jack_connect(jack, keys.name().c_str(), watch.portName().c_str()), 0);
    ASSERT_TRUE(waitUntil([&] { return connectionsOf(keys.name()) == 2; }, 5000));
    std::this_thread::sleep_for(500ms);

    // Random waits, longer than any period, so that the notes fall anywhere
    // within the audio blocks and the JACK periods.
    std::mt19937 random(gOptions.seed);
    std::uniform_int_distribution<int> gapMs(40, 160), holdMs(40, 80);
    std::vector<std::int64_t> commanded;
    for (int i = 0; i < gOptions.notes; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(gapMs(random)));
        commanded.push_back(monotonicNs());
        ASSERT_TRUE(keys.send("on 69 100"));
        std::this_thread::sleep_for(std::chrono::milliseconds(holdMs(random)));
        ASSERT_TRUE(keys.send("off 69"));
        ASSERT_TRUE(keys.send("cc 120 0"));  // all sound off: silence before the next note
    }
    std::this_thread::sleep_for(300ms);
    ASSERT_NO_FATAL_FAILURE(endWithEscape(program, screen, window));
    stream.join();

    const std::vector<std::int16_t>& s = stream.samples();
    // The last chunk is what the driver's file held when it was closed, not
    // a chunk that filled up: it is left out.
    std::vector<Chunk> chunks = stream.chunks();
    if (!chunks.empty()) chunks.pop_back();
    ASSERT_EQ(watch.count(), gOptions.notes) << "note-ons seen on the JACK graph";
    ASSERT_GT(chunks.size(), 10u);
    const std::vector<std::size_t> onsets = onsetsOf(s);
    ASSERT_EQ(onsets.size(), static_cast<std::size_t>(gOptions.notes)) << "onsets heard in the stream";
    ASSERT_LT(onsets.back(), chunks.back().end) << "the last note came after the last whole chunk";

    const double spp = secondsPerSample(chunks);
    // The chunk each sample arrived in, and its time.
    auto timeOf = [&](std::size_t sample) {
        const auto c = std::upper_bound(chunks.begin(), chunks.end(), sample,
                                        [](std::size_t x, const Chunk& k) { return x < k.end; });
        return static_cast<double>(c->at) - static_cast<double>(c->end - sample) * spp * 1e9;
    };
    std::vector<double> fromGraph, fromCommand;
    for (int i = 0; i < gOptions.notes; ++i) {
        const double onset = timeOf(onsets[i]);
        const double sent = static_cast<double>(watch.at(i));
        fromGraph.push_back((onset - sent) * 1e-6);
        fromCommand.push_back((onset - static_cast<double>(commanded[i])) * 1e-6);
        if (gOptions.verbose) {
            std::printf("note %2d: onset at sample %9zu, %8.3f ms after the JACK frame, %8.3f ms after the command\n",
                        i, onsets[i], fromGraph.back(), fromCommand.back());
        }
    }
    // How evenly the chunks came: the spread of the times between them.
    std::vector<double> intervals;
    for (std::size_t i = 1; i < chunks.size(); ++i) {
        intervals.push_back(static_cast<double>(chunks[i].at - chunks[i - 1].at) * 1e-6);
    }
    const Figures j = figuresOf(intervals);
    std::printf("program: %s%s; JACK period %d\n", gOptions.program.empty() ? QUAVERMILL_EXE : gOptions.program.c_str(),
                gOptions.buffer > 0 ? (" --buffer=" + std::to_string(gOptions.buffer)).c_str() : "", gOptions.jackPeriod);
    std::printf("%d notes; stream at %.1f samples/s in %zu chunks of about %zu samples, %.3f ms apart (sd %.3f ms)\n",
                gOptions.notes, 1.0 / spp, chunks.size(), s.size() / chunks.size(), j.mean, j.spread);
    report("note-on on the JACK graph -> onset", fromGraph);
    report("note-on commanded -> onset", fromCommand);
}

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
