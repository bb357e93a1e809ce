// MIDI input end to end: a private JACK server (dummy backend), stand-in
// keyboards (test_keys) playing into the real RtMidi service, the MIDI input
// manager on a real synthesizer, and finally the real program, whose sound
// stream SDL's disk driver captures.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <jack/jack.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio_capture.h"
#include "jack_keyboard.h"
#include "keyboard_program.h"
#include "midi/midi.h"
#include "midi_file_builder.h"
#include "midi_input/midi_input.h"
#include "platform/midi_service.h"
#include "platform/monotonic_clock.h"
#include "process.h"
#include "program_run.h"
#include "render_run.h"
#include "synth/shared_value.h"
#include "synth/synth.h"
#include "temp_dir.h"
#include "test_files.h"
#include "virtual_screen.h"
#include "x_window.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// What this process writes to its standard error while the object lives.
class CapturedStderr {
public:
    CapturedStderr()
    {
        path_ = dir_.path() / "stderr.txt";
        std::fflush(stderr);
        saved_ = dup(2);
        const int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 2);
        close(fd);
    }
    ~CapturedStderr() { restore(); }

    std::string text()
    {
        restore();
        return readFile(path_);
    }

private:
    void restore()
    {
        if (saved_ < 0) return;
        std::cerr.flush();
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        saved_ = -1;
    }

    TempDir dir_;
    fs::path path_;
    int saved_ = -1;
};

int findDevice(const MidiContext& ctx, const std::string& name)
{
    for (int i = 0; i < ctx.deviceCount; ++i) {
        if (name == ctx.devices[i].name) return ctx.devices[i].id;
    }
    return -1;
}

// Packed messages as the service delivers them, with their times,
// collected on its thread.
struct Collected {
    std::atomic<int> count{0};
    unsigned int values[64] = {};
    std::int64_t times[64] = {};

    static void add(void* user, unsigned int packed, std::int64_t time)
    {
        auto* self = static_cast<Collected*>(user);
        const int i = self->count.load(std::memory_order_relaxed);
        if (i < 64) {
            self->values[i] = packed;
            self->times[i] = time;
        }
        self->count.store(i + 1, std::memory_order_release);
    }
    std::vector<unsigned int> list() const
    {
        const int n = std::min(count.load(std::memory_order_acquire), 64);
        return std::vector<unsigned int>(values, values + n);
    }
    std::vector<std::int64_t> timeList() const
    {
        const int n = std::min(count.load(std::memory_order_acquire), 64);
        return std::vector<std::int64_t>(times, times + n);
    }
};

unsigned int pack(unsigned int status, unsigned int data1, unsigned int data2)
{
    return status | (data1 << 8) | (data2 << 16);
}

// A synthesizer and a MIDI input manager, as the program has them.
struct Manager {
    Manager()
    {
        synthInit(synth.get(), 48000.0f);
        midiInit(ctx.get(), synth.get());
    }
    ~Manager() { midiClose(ctx.get()); }

    // Applies what arrived (the test stands in for the audio thread) and
    // tells whether a voice now plays the note.
    bool plays(int note)
    {
        synthApplyEvents(synth.get());
        for (const Voice& v : synth->voices) {
            if (v.active && v.note == note) return true;
        }
        return false;
    }

    std::unique_ptr<Synth> synth = std::make_unique<Synth>();
    std::unique_ptr<MidiContext> ctx = std::make_unique<MidiContext>();
};

// ---------------------------------------------------------------------------

TEST(MidiService, ListsEveryInputByItsNameAndPrintsNothing)
{
    TestKeyboard first("Test Keys", "Test Keyboard");
    TestKeyboard second("Test Keys B", "Second Keyboard");
    ASSERT_TRUE(first.start());
    ASSERT_TRUE(second.start());

    CapturedStderr err;
    MidiServicePort ports[16];
    const int count = midiServiceListInputs(ports, 16);
    MidiServicePort one[1];
    const int limited = midiServiceListInputs(one, 1);
    // With the JACK server missing, JACK lists nothing and says nothing.
    const std::string server = std::getenv("JACK_DEFAULT_SERVER");
    setenv("JACK_DEFAULT_SERVER", "quavermill-test-no-such-server", 1);
    MidiServicePort without[16];
    const int withoutCount = midiServiceListInputs(without, 16);
    setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);
    const std::string printed = err.text();

    ASSERT_GE(count, 2) << namesOf(ports, count);
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(ports[i].id, i);
        EXPECT_EQ(ports[i].port, 0);
    }
    EXPECT_GE(findListed(ports, count, "Test Keyboard:Test Keys"), 0) << namesOf(ports, count);
    EXPECT_GE(findListed(ports, count, "Second Keyboard:Test Keys B"), 0) << namesOf(ports, count);
    EXPECT_EQ(limited, 1);
    EXPECT_EQ(findListed(without, withoutCount, "Test Keyboard:Test Keys"), -1);
    EXPECT_EQ(printed, "") << "the MIDI service wrote to standard error";
}

TEST(MidiService, DeliversShortMessagesPackedAndLeavesOutTheRest)
{
    TestKeyboard keys("Test Keys", "Test Keyboard");
    ASSERT_TRUE(keys.start());
    MidiServicePort ports[16];
    const int id = findListed(ports, midiServiceListInputs(ports, 16), keys.name());
    ASSERT_GE(id, 0);

    Collected got;
    MidiServiceInput* input = midiServiceOpenInput(id, Collected::add, &got);
    ASSERT_NE(input, nullptr);
    ASSERT_TRUE(waitUntil([&] { return connectionsOf(keys.name()) == 1; }, 5000));

    const std::int64_t sent = monotonicNanoseconds();
    for (const char* command : {"on 69 100", "raw F0 7E 7F 06 01 F7", "raw F8", "raw FE", "cc 7 100 3", "raw C0 05",
                                "bend 16383 16", "raw F6", "off 69"}) {
        ASSERT_TRUE(keys.send(command)) << command;
    }
    const std::vector<unsigned int> expected = {
        pack(0x90, 69, 100), pack(0xB2, 7, 100), pack(0xC0, 5, 0), pack(0xEF, 127, 127), 0xF6, pack(0x80, 69, 0),
    };
    // Messages keep their order, so once the last is in, all are.
    EXPECT_TRUE(waitUntil([&] { return got.list().size() >= expected.size(); }, 5000));
    const std::int64_t seen = monotonicNanoseconds();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(got.list(), expected);
    // Each comes with the time of its frame in the JACK period that carried
    // it, on the clock the sound device callback reads, in order. That
    // period was processed after the message was sent and before it was
    // seen, and its frames lie within a period of that moment.
    const std::vector<std::int64_t> times = got.timeList();
    const auto period = static_cast<std::int64_t>(jack_get_buffer_size(PrivateJack::client()) * 1e9 / 48000.0);
    for (std::size_t i = 0; i < times.size(); ++i) {
        EXPECT_GE(times[i], sent - period) << i;
        EXPECT_LE(times[i], seen + period) << i;
        if (i > 0) {
            EXPECT_GE(times[i], times[i - 1]) << i;
        }
    }

    midiServiceCloseInput(input);
    EXPECT_TRUE(waitUntil([&] { return connectionsOf(keys.name()) == 0; }, 5000));
    const std::size_t before = got.list().size();
    ASSERT_TRUE(keys.send("on 70"));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(got.list().size(), before) << "a message arrived after the input was closed";
}

TEST(MidiInput, FindsTheDeviceAgainWhenTheNumberingHasChanged)
{
    TestKeyboard first("Test Keys", "Test Keyboard");
    TestKeyboard second("Test Keys B", "Second Keyboard");
    ASSERT_TRUE(first.start());
    ASSERT_TRUE(second.start());
    Manager m;
    MidiContext& ctx = *m.ctx;
    midiScanInputs(&ctx);
    const int firstId = findDevice(ctx, first.name());
    const int secondId = findDevice(ctx, second.name());
    ASSERT_GE(firstId, 0);
    ASSERT_GE(secondId, 0);

    midiDevConnect(&ctx, firstId, 0);
    ASSERT_EQ(ctx.connectedId, firstId);
    EXPECT_EQ(ctx.connectedPort, 0);
    ASSERT_TRUE(waitUntil([&] { return connectionsOf(first.name()) == 1; }, 5000));
    ASSERT_TRUE(first.send("on 60"));
    EXPECT_TRUE(waitUntil([&] { return m.plays(60); }, 5000));

    // Unplugged while connected: the program carries on, the device is gone
    // for a new connection, and the other one is found under its old number
    // although JACK now numbers the ports differently.
    first.quit();
    ASSERT_TRUE(waitUntil([&] { return connectionsOf(first.name()) == -1; }, 5000));
    midiDevConnect(&ctx, firstId, 0);
    EXPECT_EQ(ctx.connectedId, -1);
    EXPECT_EQ(ctx.connectedPort, -1);
    EXPECT_EQ(ctx.handle, nullptr);

    midiDevConnect(&ctx, secondId, 0);
    ASSERT_EQ(ctx.connectedId, secondId);
    ASSERT_TRUE(waitUntil([&] { return connectionsOf(second.name()) == 1; }, 5000));
    ASSERT_TRUE(second.send("on 62"));
    EXPECT_TRUE(waitUntil([&] { return m.plays(62); }, 5000));

    // A scan while connected keeps the input open under its old number.
    void* const handle = ctx.handle;
    midiScanInputs(&ctx);
    EXPECT_EQ(findDevice(ctx, first.name()), -1);
    EXPECT_GE(findDevice(ctx, second.name()), 0);
    EXPECT_EQ(ctx.handle, handle);
    EXPECT_EQ(ctx.connectedId, secondId);
    ASSERT_TRUE(second.send("on 64"));
    EXPECT_TRUE(waitUntil([&] { return m.plays(64); }, 5000));

    // A number the latest scan does not have connects nothing and closes the
    // old input.
    midiDevConnect(&ctx, kMaxMidiDevices, 0);
    EXPECT_EQ(ctx.connectedId, -1);
    EXPECT_EQ(ctx.handle, nullptr);
    EXPECT_TRUE(waitUntil([&] { return connectionsOf(second.name()) == 0; }, 5000));
}

TEST(MidiInput, SwitchingWhileMessagesStreamInIsSafe)
{
    TestKeyboard first("Test Keys", "Test Keyboard");
    TestKeyboard second("Test Keys B", "Second Keyboard");
    ASSERT_TRUE(first.start());
    ASSERT_TRUE(second.start());
    Manager m;
    MidiContext& ctx = *m.ctx;
    midiScanInputs(&ctx);
    const int ids[2] = {findDevice(ctx, first.name()), findDevice(ctx, second.name())};
    ASSERT_GE(ids[0], 0);
    ASSERT_GE(ids[1], 0);

    // The renderer drains the note events as the audio thread would.
    std::atomic<bool> rendering{true};
    std::thread audio([&] {
        std::int16_t block[256];
        while (rendering.load()) synthFillBuffer(m.synth.get(), block, 256);
    });

    ASSERT_TRUE(first.post("stream 2000"));
    ASSERT_TRUE(second.post("stream 2000"));
    int switches = 0;
    bool firstDone = false, secondDone = false;
    while (!(firstDone && secondDone) && switches < 300) {
        switch (switches % 3) {
        case 0: midiDevConnect(&ctx, ids[0], 0); break;
        case 1: midiDevConnect(&ctx, ids[1], 0); break;
        default: midiDevDisconnect(&ctx); break;
        }
        ++switches;
        firstDone = firstDone || first.answered(0);
        secondDone = secondDone || second.answered(0);
    }
    EXPECT_TRUE(firstDone || first.answered(10000));
    EXPECT_TRUE(secondDone || second.answered(10000));
    EXPECT_GE(switches, 10);

    // Still in working order: a bound controller moves its parameter.
    float& cutoff = m.synth->voices[0].filter.cutoff;
    CcBinding& b = ctx.ccMap[20];
    b.target = &cutoff;
    b.min = 0.0f;
    b.max = 127.0f;
    std::atomic_ref<int>(b.bound).store(1, std::memory_order_release);
    midiDevConnect(&ctx, ids[1], 0);
    ASSERT_EQ(ctx.connectedId, ids[1]);
    ASSERT_TRUE(waitUntil([&] { return connectionsOf(second.name()) == 1; }, 5000));
    ASSERT_TRUE(second.send("cc 20 100"));
    EXPECT_TRUE(waitUntil([&] { return loadShared(cutoff) == 100.0f; }, 5000));

    rendering.store(false);
    audio.join();
}

// ---------------------------------------------------------------------------
// The real program, with the keyboard remembered from the last run.

class Program : public ::testing::Test, protected KeyboardProgram {};

constexpr double kRate = 48000.0;

TEST_F(Program, PlaysTheRememberedKeyboard)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());

    // Stream positions (in samples) before and after each message is sent;
    // the disk driver writes the stream as it is played.
    const fs::path audio = program.audioFile();
    const auto play = [&](const std::string& command, std::size_t* before, std::size_t* after) {
        *before = samplesWritten(audio);
        ASSERT_TRUE(keys.send(command)) << command;
        *after = samplesWritten(audio);
    };
    waitForStream(audio, 0.3);
    std::size_t onBefore, onAfter, bendBefore, bendAfter, offBefore, offAfter;
    play("on 69", &onBefore, &onAfter);
    waitForStream(audio, 0.6);
    play("bend 16383", &bendBefore, &bendAfter);
    waitForStream(audio, 0.4);
    play("off 69", &offBefore, &offAfter);
    waitForStream(audio, 0.8);

    // The keyboard goes away; the program carries on until Escape.
    keys.quit();
    waitForStream(audio, 0.2);  // and the program plays on
    int status = -1;
    ASSERT_FALSE(::waitForExit(program.pid(), 0, &status)) << "the program ended when the keyboard went away";
    ASSERT_NO_FATAL_FAILURE(endProgram());

    const std::vector<std::int16_t> s = readSamples(audio);
    ASSERT_GT(s.size(), offAfter + static_cast<std::size_t>(0.6 * kRate)) << "the stream stopped early";
    std::size_t onset = onBefore;
    while (onset < s.size() && s[onset] == 0) ++onset;
    EXPECT_EQ(peakOf(s, 0, onBefore), 0) << "sound before the note-on";
    ASSERT_LT(onset, bendBefore) << "the note-on was not heard";

    // A note lands one audio period after it arrived, at its place within
    // the period.
    const double latencyMs = (onset - onBefore) * 1000.0 / kRate;
    std::cout << "note-on reached the stream " << latencyMs << " ms (" << onset - onBefore
              << " samples) after the position at which it was sent\n";
    ::testing::Test::RecordProperty("note_on_latency_ms", std::to_string(latencyMs));

    // Attack to full level, decay to sustain 0.7 of the default patch's peak
    // 0.32 x 32767.
    const auto at = [&](std::size_t base, double seconds) { return base + static_cast<std::size_t>(seconds * kRate); };
    const int attackPeak = peakOf(s, onset, at(onset, 0.04));
    EXPECT_GE(attackPeak, 10000);
    EXPECT_LE(attackPeak, 10487);
    const int sustainPeak = peakOf(s, at(onset, 0.2), bendBefore);
    EXPECT_NEAR(sustainPeak, 7340, 100);
    EXPECT_NEAR(frequencyOf(s, at(onset, 0.15), bendBefore, kRate), 440.0, 0.5);

    // Full bend up: two semitones.
    EXPECT_NEAR(frequencyOf(s, at(bendAfter, 0.15), offBefore, kRate), 493.883, 0.5);
    EXPECT_NEAR(peakOf(s, at(bendAfter, 0.15), offBefore), 7340, 100);

    // The release falls from 0.7 to silence in 0.35 s, and silence stays.
    std::size_t lastSound = s.size();
    while (lastSound > 0 && s[lastSound - 1] == 0) --lastSound;
    EXPECT_GE(lastSound, at(offBefore, 0.34)) << "the release was cut short";
    EXPECT_LE(lastSound, at(offAfter, 0.35 + 0.15)) << "the note did not fall silent after its release";
    EXPECT_GT(peakOf(s, at(offAfter, 0.1), at(offAfter, 0.15)), 1000) << "no release heard";
}

// Notes from a live input land where their arrival within the audio period
// puts them, not at the start of the block that follows: of notes played at
// random moments, not all begin on a block's first sample (the disk driver
// writes whole blocks of 1024 samples from the stream's start).
TEST_F(Program, NotesLandInsideTheBlocksNotAtTheirStart)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    waitForStream(program.audioFile(), 0.3);
    for (int waitMs : {37, 113, 71, 89}) {
        std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
        ASSERT_TRUE(keys.send("on 69"));
        waitForStream(program.audioFile(), 0.05);
        ASSERT_TRUE(keys.send("cc 120 0"));  // all sound off: silence before the next
        waitForStream(program.audioFile(), 0.02);
    }
    waitForStream(program.audioFile(), 0.2);
    ASSERT_NO_FATAL_FAILURE(endProgram());

    const std::vector<std::int16_t> s = readSamples(program.audioFile());
    // Onsets: the first sample that is not zero after 10 ms of zeros.
    std::vector<std::size_t> onsets;
    std::size_t zeros = 480;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == 0) {
            ++zeros;
            continue;
        }
        if (zeros >= 480) onsets.push_back(i);
        zeros = 0;
    }
    ASSERT_EQ(onsets.size(), 4u);
    int insideBlocks = 0;
    for (std::size_t onset : onsets) insideBlocks += onset % 1024 != 0;
    EXPECT_GT(insideBlocks, 0) << "every note began on a block's first sample";
}

// A panic (note-off for every note on all sixteen channels) arrives as 2048
// messages within one audio block, far more than the note-event queue holds.
// The keyboard sends it note by note, so the first note-off for each held
// note (72 to 79) comes after the first 1024 messages.
TEST_F(Program, PanicBurstLeavesNoNoteHanging)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    const fs::path audio = program.audioFile();

    waitForStream(audio, 0.3);
    for (int note = 72; note < 80; ++note) ASSERT_TRUE(keys.send("on " + std::to_string(note)));
    waitForStream(audio, 0.4);
    const std::size_t panicBefore = samplesWritten(audio);
    ASSERT_TRUE(keys.send("panic"));
    const std::size_t panicAfter = samplesWritten(audio);
    waitForStream(audio, 1.2);
    ASSERT_NO_FATAL_FAILURE(endProgram());

    // The default release falls from sustain 0.7 to silence in 0.35 s.
    const std::vector<std::int16_t> s = readSamples(audio);
    const std::size_t quietFrom = panicAfter + static_cast<std::size_t>((0.35 + 0.15) * kRate);
    ASSERT_GT(s.size(), quietFrom + static_cast<std::size_t>(0.5 * kRate)) << "the stream stopped early";
    ASSERT_GT(peakOf(s, panicBefore - static_cast<std::size_t>(0.2 * kRate), panicBefore), 1000)
        << "the held notes were not heard";
    EXPECT_EQ(peakOf(s, quietFrom, s.size()), 0) << "notes still sounded after the panic and the release time";
}

// ---------------------------------------------------------------------------
// The program's own input port.

// Amplitude of the component at frequency hz in [from, to) (Goertzel).
double amplitudeAt(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to, double hz, double rate)
{
    const double w = 2.0 * M_PI * hz / rate;
    const double c = 2.0 * std::cos(w);
    double s1 = 0, s2 = 0;
    std::size_t n = 0;
    for (std::size_t i = from; i < to && i < s.size(); ++i, ++n) {
        const double s0 = s[i] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    if (n == 0) return 0.0;
    const double re = s1 - s2 * std::cos(w), im = s2 * std::sin(w);
    return 2.0 * std::sqrt(re * re + im * im) / static_cast<double>(n);
}

TEST(MidiService, OwnInputPortTakesMessagesFromAPatchbayAndIsNeverListed)
{
    TestKeyboard keys("Test Keys", "Test Keyboard");
    ASSERT_TRUE(keys.start());

    CapturedStderr err;
    Collected got;
    MidiServiceInput* own = midiServiceOpenOwnInput(Collected::add, &got);
    ASSERT_NE(own, nullptr);
    ASSERT_TRUE(waitUntil([&] { return connectionsOf(kOwnPort) >= 0; }, 5000)) << "no JACK port " << kOwnPort;
    jack_port_t* port = jack_port_by_name(PrivateJack::client(), kOwnPort);
    ASSERT_NE(port, nullptr);
    EXPECT_TRUE(jack_port_flags(port) & JackPortIsInput);
    EXPECT_STREQ(jack_port_type(port), JACK_DEFAULT_MIDI_TYPE);

    MidiServicePort ports[16];
    const int count = midiServiceListInputs(ports, 16);
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(std::string(ports[i].name).rfind("Quavermill", 0), std::string::npos)
            << "the program's own port is listed: " << namesOf(ports, count);
    }
    EXPECT_GE(findListed(ports, count, keys.name()), 0) << namesOf(ports, count);

    ASSERT_TRUE(patch(keys.name(), kOwnPort));
    ASSERT_TRUE(waitUntil([&] { return connectionsOf(kOwnPort) == 1; }, 5000));
    ASSERT_TRUE(keys.send("on 60 90 10"));
    ASSERT_TRUE(keys.send("raw F8"));
    ASSERT_TRUE(keys.send("off 60 10"));
    const std::vector<unsigned int> expected = {pack(0x99, 60, 90), pack(0x89, 60, 0)};
    EXPECT_TRUE(waitUntil([&] { return got.list().size() >= expected.size(); }, 5000));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(got.list(), expected);

    midiServiceCloseInput(own);
    EXPECT_TRUE(waitUntil([&] { return connectionsOf(kOwnPort) == -1; }, 5000)) << "the own port stayed";
    EXPECT_EQ(err.text(), "") << "the MIDI service wrote to standard error";
}

// A system exclusive message that never ends must not take the input with it:
// MIDI ends one at the next status byte (other than a real-time one), and
// a long one arrives in several events, the later ones without a status.
// The same on a connected device and on the program's own port.
TEST(MidiService, AnUnterminatedSysExEndsAtTheNextStatusByte)
{
    TestKeyboard keys("Test Keys", "Test Keyboard");
    ASSERT_TRUE(keys.start());
    MidiServicePort ports[16];
    const int id = findListed(ports, midiServiceListInputs(ports, 16), keys.name());
    ASSERT_GE(id, 0);

    struct Case {
        const char* what;
        bool own;
    };
    for (const Case& c : {Case{"connected device", false}, Case{"own port", true}}) {
        SCOPED_TRACE(c.what);
        Collected got;
        MidiServiceInput* input =
            c.own ? midiServiceOpenOwnInput(Collected::add, &got) : midiServiceOpenInput(id, Collected::add, &got);
        ASSERT_NE(input, nullptr);
        if (c.own) {
            ASSERT_TRUE(waitUntil([&] { return connectionsOf(kOwnPort) == 0; }, 5000));
            ASSERT_TRUE(patch(keys.name(), kOwnPort));
        }
        ASSERT_TRUE(waitUntil([&] { return connectionsOf(keys.name()) == 1; }, 5000));

        for (const char* command : {
                 "on 60",
                 "raw F0 7E 01 02",     // never ended
                 "off 60",              // ends it
                 "raw F0 43 10",        // a long one in three parts
                 "raw 01 02 F8 03",     // a clock within it
                 "raw 04 05 F7",
                 "on 62",
                 "raw F0 01 02 90 40 50",  // ended inside the same event
                 "off 64",
                 "raw F0 7E",
                 "raw F0 7F 01",        // a second start while the first runs
                 "off 62",
             }) {
            ASSERT_TRUE(keys.send(command)) << command;
        }
        const std::vector<unsigned int> expected = {
            pack(0x90, 60, 100), pack(0x80, 60, 0), pack(0x90, 62, 100),
            pack(0x90, 64, 80),  pack(0x80, 64, 0), pack(0x80, 62, 0),
        };
        EXPECT_TRUE(waitUntil([&] { return got.list().size() >= expected.size(); }, 5000));
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(got.list(), expected);
        midiServiceCloseInput(input);
        ASSERT_TRUE(waitUntil([&] { return connectionsOf(keys.name()) == 0; }, 5000));
    }
}

TEST(MidiService, OwnInputPortWithoutAnyMidiServiceIsQuietlyAbsent)
{
    const std::string server = std::getenv("JACK_DEFAULT_SERVER");
    setenv("JACK_DEFAULT_SERVER", "quavermill-test-no-such-server", 1);
    CapturedStderr err;
    Collected got;
    MidiServiceInput* own = midiServiceOpenOwnInput(Collected::add, &got);
    const std::string printed = err.text();
    setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);

    // This machine has no ALSA sequencer either; on one that has, the port
    // opens there.
    if (!fs::exists("/dev/snd/seq")) {
        EXPECT_EQ(own, nullptr);
    }
    midiServiceCloseInput(own);
    EXPECT_EQ(printed, "") << "the MIDI service wrote to standard error";
}

TEST_F(Program, OwnPortPlaysBesideTheRememberedKeyboard)
{
    constexpr double kRate = 48000.0;
    TestKeyboard sequencer("Sequencer Out", "Test Sequencer");
    ASSERT_TRUE(sequencer.start());
    ASSERT_NO_FATAL_FAILURE(startProgram());
    TestKeyboard& device = keys;
    ASSERT_TRUE(waitUntil([&] { return connectionsOf(kOwnPort) >= 0; }, 10000))
        << "the program opened no port " << kOwnPort;
    // Only one port of the program reads "MIDI In": the device's connection
    // comes in through a port of another name.
    const char** ports = jack_get_ports(PrivateJack::client(), ":MIDI In$", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput);
    ASSERT_NE(ports, nullptr);
    EXPECT_STREQ(ports[0], kOwnPort);
    EXPECT_EQ(ports[1], nullptr) << "another port named MIDI In: " << ports[1];
    jack_free(ports);

    // A patchbay connects the sequencer to the program's port by its name.
    ASSERT_TRUE(patch(sequencer.name(), kOwnPort));
    ASSERT_TRUE(waitUntil([&] { return connectionsOf(kOwnPort) == 1; }, 5000));
    waitForStream(program.audioFile(), 0.3);

    const fs::path audio = program.audioFile();
    const std::size_t before = samplesWritten(audio);
    ASSERT_TRUE(device.send("on 69"));        // 440 Hz
    ASSERT_TRUE(sequencer.send("on 76 100 3"));  // 659.26 Hz, channel 3
    const std::size_t held = samplesWritten(audio);
    waitForStream(audio, 0.7);
    const std::size_t offBefore = samplesWritten(audio);
    ASSERT_TRUE(sequencer.send("off 76 3"));
    ASSERT_TRUE(device.send("off 69"));
    waitForStream(audio, 0.8);

    ASSERT_NO_FATAL_FAILURE(endProgram());

    const std::vector<std::int16_t> s = readSamples(audio);
    ASSERT_GT(s.size(), offBefore);
    EXPECT_EQ(peakOf(s, 0, before), 0) << "sound before the notes";
    // The held chord, from 0.15 s after both notes were sent (past the
    // attack and decay) to the note-offs.
    const std::size_t from = held + static_cast<std::size_t>(0.15 * kRate);
    ASSERT_LT(from + static_cast<std::size_t>(0.2 * kRate), offBefore);
    const double a440 = amplitudeAt(s, from, offBefore, 440.0, kRate);
    const double a659 = amplitudeAt(s, from, offBefore, 659.2551, kRate);
    const double a550 = amplitudeAt(s, from, offBefore, 550.0, kRate);
    std::cout << "amplitudes: 440 Hz " << a440 << ", 659 Hz " << a659 << ", 550 Hz " << a550 << "\n";
    // Each voice: a triangle of peak 7340 at sustain, fundamental 8/pi^2 of it.
    EXPECT_NEAR(a440, 5950, 600) << "the remembered keyboard's note is missing";
    EXPECT_NEAR(a659, 5950, 600) << "the note that came in through the program's own port is missing";
    EXPECT_LT(a550, 300);
}

// Notes sent after an unterminated system exclusive message play and stop,
// on the remembered keyboard and on the own port.
TEST_F(Program, NotesAfterAnUnterminatedSysExPlayAndStop)
{
    TestKeyboard sequencer("Sequencer Out", "Test Sequencer");
    ASSERT_TRUE(sequencer.start());
    ASSERT_NO_FATAL_FAILURE(startProgram());
    TestKeyboard& device = keys;
    ASSERT_TRUE(waitUntil([&] { return connectionsOf(kOwnPort) >= 0; }, 10000));
    ASSERT_TRUE(patch(sequencer.name(), kOwnPort));
    ASSERT_TRUE(waitUntil([&] { return connectionsOf(kOwnPort) == 1; }, 5000));
    waitForStream(program.audioFile(), 0.3);

    // A note held for half a second, optionally with the unterminated
    // message just before its note-off; stream positions of what was sent.
    const fs::path audio = program.audioFile();
    struct Held {
        std::size_t on, off;
    };
    const auto hold = [&](TestKeyboard& keys, int note, bool sysexFirst) {
        Held h{};
        EXPECT_TRUE(keys.send("on " + std::to_string(note)));
        h.on = samplesWritten(audio);
        waitForStream(audio, 0.5);
        if (sysexFirst) {
            EXPECT_TRUE(keys.send("raw F0 7E 01 02"));
        }
        h.off = samplesWritten(audio);
        EXPECT_TRUE(keys.send("off " + std::to_string(note)));
        waitForStream(audio, 0.7);
        return h;
    };
    const Held deviceCut = hold(device, 69, true), deviceAfter = hold(device, 72, false);
    const Held ownCut = hold(sequencer, 76, true), ownAfter = hold(sequencer, 67, false);
    ASSERT_NO_FATAL_FAILURE(endProgram());

    const std::vector<std::int16_t> s = readSamples(audio);
    ASSERT_GT(s.size(), ownAfter.off + static_cast<std::size_t>(0.6 * kRate)) << "the stream stopped early";
    struct Check {
        const char* what;
        Held held;
        std::size_t next;  // where the next note was sent, or the end
        double hz;
    };
    const Check checks[] = {
        {"device note cut off by the unterminated message", deviceCut, deviceAfter.on, 440.0},
        {"device note after it", deviceAfter, ownCut.on, 523.251},
        {"own-port note cut off by the unterminated message", ownCut, ownAfter.on, 659.255},
        {"own-port note after it", ownAfter, s.size(), 391.995},
    };
    for (const Check& c : checks) {
        SCOPED_TRACE(c.what);
        const std::size_t from = c.held.on + static_cast<std::size_t>(0.15 * kRate);
        EXPECT_NEAR(frequencyOf(s, from, c.held.off, kRate), c.hz, 1.0) << "not heard, or not alone";
        // The default release takes 0.35 s; an audio block of latency on top.
        EXPECT_EQ(peakOf(s, c.held.off + static_cast<std::size_t>(0.5 * kRate), c.next), 0)
            << "still sounding after its note-off";
    }
}

// A storm of random bytes (with this seed it ends inside a system exclusive
// message that never ends) and then a panic: no voice keeps sounding, and a
// note afterwards plays and stops.
TEST_F(Program, APanicAfterARandomByteStormLeavesNoNoteHanging)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    waitForStream(program.audioFile(), 0.3);

    const fs::path audio = program.audioFile();
    for (int note = 60; note < 68; ++note) ASSERT_TRUE(keys.send("on " + std::to_string(note)));
    waitForStream(audio, 0.4);
    const std::size_t held = samplesWritten(audio);
    ASSERT_TRUE(keys.send("storm 1 1000"));
    // A JACK MIDI buffer holds about 2700 short events: the storm and the
    // panic go in different cycles, or the keyboard's own port drops some.
    std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(keys.send("panic"));
    ASSERT_TRUE(keys.send("bend 8192"));  // the storm bent the pitch
    const std::size_t panicked = samplesWritten(audio);
    waitForStream(audio, 0.9);
    ASSERT_TRUE(keys.send("on 69"));
    const std::size_t on = samplesWritten(audio);
    waitForStream(audio, 0.5);
    const std::size_t off = samplesWritten(audio);
    ASSERT_TRUE(keys.send("off 69"));
    waitForStream(audio, 0.8);
    ASSERT_NO_FATAL_FAILURE(endProgram());

    const std::vector<std::int16_t> s = readSamples(audio);
    const auto after = [](std::size_t at, double seconds) { return at + static_cast<std::size_t>(seconds * kRate); };
    ASSERT_GT(s.size(), after(off, 0.7)) << "the stream stopped early";
    ASSERT_GT(peakOf(s, 0, held), 1000) << "the held notes were not heard";
    EXPECT_EQ(peakOf(s, after(panicked, 0.5), on), 0) << "voices still sounded after the panic";
    EXPECT_NEAR(frequencyOf(s, after(on, 0.15), off, kRate), 440.0, 1.0) << "the note after the storm was not heard";
    EXPECT_EQ(peakOf(s, after(off, 0.5), s.size()), 0) << "the note after the storm did not stop";
}

// ---------------------------------------------------------------------------
// The offline renderer against the live program.

TEST_F(Program, PlaysAHeldNoteSampleForSampleAsTheOfflineRendererDoes)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    waitForStream(program.audioFile(), 0.3);

    // The initial sound has no LFO and no noise: nothing in it runs on
    // between notes, so only the start differs.
    const fs::path audio = program.audioFile();
    ASSERT_TRUE(keys.send("on 69 100 5"));
    waitForStream(audio, 0.9);
    const std::size_t offBefore = samplesWritten(audio);
    ASSERT_TRUE(keys.send("off 69 5"));
    waitForStream(audio, 0.7);
    ASSERT_NO_FATAL_FAILURE(endProgram());
    const std::vector<std::int16_t> live = readSamples(audio);

    // The same note from a file, held for two seconds (96 ticks of 250
    // samples a quarter note), released by a note-on with velocity 0.
    TrackBuilder track;
    track.event(0, {0x94, 69, 100}).event(384, {0x94, 69, 0}).end(192);
    TempDir work;
    const fs::path mid = work.path() / "held.mid", wav = work.path() / "held.wav";
    std::ofstream(mid, std::ios::binary) << midiFile(0, 96, {track});
    const RenderRun run = runRender({mid.string(), wav.string()}, work.path());
    ASSERT_EQ(run.status, 0) << run.output;
    const WavData offline = readWav(wav);
    ASSERT_TRUE(offline.ok);

    std::size_t liveStart = 0, offlineStart = 0;
    while (liveStart < live.size() && live[liveStart] == 0) ++liveStart;
    while (offlineStart < offline.samples.size() && offline.samples[offlineStart] == 0) ++offlineStart;
    EXPECT_EQ(offlineStart, 0u) << "the file's note starts at its first sample";
    ASSERT_LT(liveStart + static_cast<std::size_t>(0.5 * 48000), offBefore) << "the live note was not heard in time";
    // Until the live note-off, which takes effect at or after the stream
    // position at which it was sent.
    const std::size_t held = offBefore - liveStart;
    ASSERT_LE(offlineStart + held, offline.samples.size());
    std::size_t same = 0;
    while (same < held && live[liveStart + same] == offline.samples[offlineStart + same]) ++same;
    EXPECT_EQ(same, held) << "first difference " << same << " samples after the start: live "
                          << live[liveStart + same] << ", offline " << offline.samples[offlineStart + same];
    EXPECT_GT(peakOf(live, liveStart, offBefore), 7000);
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    signal(SIGPIPE, SIG_IGN);  // a keyboard that went away must not end the test
    ::testing::AddGlobalTestEnvironment(new PrivateJack);
    return RUN_ALL_TESTS();
}
