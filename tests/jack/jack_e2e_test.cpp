// The program as a JACK client, end to end: a private JACK server (dummy
// backend) at a period of 64 or 1024 frames, the real program in a virtual
// screen, the stand-in keyboard (test_keys) and a capture client of the test
// that writes MIDI events at chosen frames into "Quavermill:MIDI In" and
// records "out_L" and "out_R" on the server's clock.
#include <gtest/gtest.h>

#include <jack/jack.h>
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "audio_capture.h"
#include "jack_capture.h"
#include "jack_keyboard.h"
#include "midi/midi.h"
#include "offline/offline_render.h"
#include "offline/song_file.h"
#include "platform/midi_service.h"
#include "process.h"
#include "program_run.h"
#include "synth/synth.h"
#include "ui/palette.h"
#include "virtual_screen.h"
#include "x_window.h"


namespace {

constexpr double kRate = 48000.0;
constexpr const char* kLeft = "Quavermill:out_L";
constexpr const char* kRight = "Quavermill:out_R";
constexpr long kBackground = rgbOf(palette::kBackground);

std::vector<unsigned char> noteOn(int note) { return {0x90, static_cast<unsigned char>(note), 100}; }
std::vector<unsigned char> noteOff(int note) { return {0x80, static_cast<unsigned char>(note), 0}; }

unsigned int packed(const std::vector<unsigned char>& bytes)
{
    unsigned int p = 0;
    for (std::size_t i = 0; i < bytes.size() && i < 3; ++i) p |= static_cast<unsigned int>(bytes[i]) << (8 * i);
    return p;
}

// The recording as the engine's 16-bit samples (every float the program
// sends is one of them divided by 32768).
std::vector<std::int16_t> asInt16(const std::vector<float>& s)
{
    std::vector<std::int16_t> out(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) out[i] = static_cast<std::int16_t>(std::lrint(s[i] * 32768.0f));
    return out;
}

// The offline renderer's samples for these events (sample, packed message)
// over length samples, from the initial sound.
std::vector<std::int16_t> renderOffline(const std::vector<SongEvent>& events, std::int64_t length)
{
    auto synth = std::make_unique<Synth>();
    auto midi = std::make_unique<MidiContext>();
    offlineEngineInit(synth.get(), midi.get());
    Song song;
    song.events = events;
    song.lengthSamples = length;
    OfflineRender render;
    offlineRenderStart(&render, synth.get(), midi.get(), &song, 0);
    std::vector<std::int16_t> out(static_cast<std::size_t>(length));
    std::size_t done = 0;
    while (done < out.size()) {
        const int n = offlineRenderNext(&render, out.data() + done, static_cast<int>(out.size() - done));
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return out;
}

// The first sample at or after from that is not silent; s.size() when none.
std::size_t firstSound(const std::vector<std::int16_t>& s, std::size_t from)
{
    while (from < s.size() && s[from] == 0) ++from;
    return from;
}

// How many samples a note-on at sample 0 of the initial sound stays silent
// (its first samples may be exact zeros).
std::size_t silentStart()
{
    const std::vector<std::int16_t> s = renderOffline({{0, packed(noteOn(69))}}, 4800);
    return firstSound(s, 0);
}

// How many frames after its event each note of a recording first sounds,
// less the silent start of a note: the note-ons are every stride-th event
// from the first, each note silent again before the next. A line for each.
void noteLatencies(const JackCapture& capture, const std::vector<JackCapture::Event>& events, std::size_t stride,
                   std::vector<std::int64_t>* latencies)
{
    const std::vector<std::int16_t> s = asInt16(capture.samples(0));
    const std::vector<std::int64_t> sent = capture.eventFrames();
    ASSERT_EQ(sent.size(), events.size());
    const auto silent = static_cast<std::int64_t>(silentStart());
    for (std::size_t i = 0; i < events.size(); i += stride) {
        const std::size_t onset = firstSound(s, static_cast<std::size_t>(sent[i] - capture.frameOfSample(0)));
        ASSERT_LT(onset, s.size()) << "the note of event " << i << " was not heard";
        latencies->push_back(capture.frameOfSample(onset) - sent[i] - silent);
        std::cout << "note-on at offset " << events[i].offset << " sounds " << latencies->back() << " frames later\n";
    }
}

// A private server of the period the test is for, the program started on a
// screen of its own without SDL's driver set (so it chooses JACK), and the
// capture client connected to its ports.
class JackProgram : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        server_ = std::make_unique<PrivateJack>(GetParam());
        ASSERT_NO_FATAL_FAILURE(server_->SetUp());
        ASSERT_TRUE(screen.start()) << "Xvfb could not start";
        probe = std::make_unique<XWindowProbe>(screen.display());
        ASSERT_TRUE(probe->connected());
        program.leaveAudioDriverUnset();
        ASSERT_TRUE(program.start(screen.display()));
        window = probe->waitForWindow("Quavermill", 20000);
        ASSERT_NE(window, 0u) << "no window titled Quavermill appeared";
        ASSERT_TRUE(waitUntil([] { return connectionsOf(kRight) >= 1; }, 10000))
            << "the program's JACK outputs did not appear connected:\n"
            << program.output();

        ASSERT_TRUE(capture.open());
        ASSERT_TRUE(capture.connect(capture.midiOut(), kOwnPort));
        ASSERT_TRUE(capture.connect(kLeft, capture.input(0)));
        ASSERT_TRUE(capture.connect(kRight, capture.input(1)));
        ASSERT_TRUE(waitUntil([] { return connectionsOf(kOwnPort) == 1 && connectionsOf(kRight) == 2; }, 5000));
    }

    void TearDown() override
    {
        capture.close();
        // The program ends before the server it plays on.
        int status = 0;
        if (program.pid() > 0 && !program.waitForExit(0, &status)) {
            kill(program.pid(), SIGTERM);
            program.waitForExit(5000, &status);
        }
        if (server_) server_->TearDown();
    }

    // Plays the events and records until `after` cycles past the last one.
    void playAndRecord(std::vector<JackCapture::Event> events, int after)
    {
        const int lastCycle = events.empty() ? 0 : events.back().cycle;
        capture.play(std::move(events));
        const int timeoutMs = static_cast<int>((lastCycle + after + 1) * GetParam() * 1000.0 / kRate) + 10000;
        ASSERT_TRUE(capture.waitPlayed(after, timeoutMs)) << "the server did not run the cycles in time";
        capture.stop();
        ASSERT_TRUE(capture.unbroken()) << "the capture client missed cycles of the server";
        ASSERT_EQ(capture.period(), GetParam());
    }

    // The sample index of a server frame in the recording.
    std::size_t indexOf(std::int64_t frame) const
    {
        return static_cast<std::size_t>(frame - capture.frameOfSample(0));
    }

    std::unique_ptr<PrivateJack> server_;
    VirtualScreen screen;
    std::unique_ptr<XWindowProbe> probe;
    ProgramRun program;
    unsigned long window = 0;
    JackCapture capture{"Test Capture"};
};

std::string periodName(const ::testing::TestParamInfo<int>& info) { return "Period" + std::to_string(info.param); }

// Cycles that make up a duration at the period.
int cyclesOf(double seconds, int period) { return static_cast<int>(std::ceil(seconds * kRate / period)); }

TEST_P(JackProgram, PlaysTheKeyboardOnBothOutputsAndConnectsThemToThePlayback)
{
    // Its ports, one input named MIDI In, the outputs on the first two
    // playback ports; the MIDI menu's listing shows none of its ports.
    jack_client_t* observer = PrivateJack::client();
    const char** inputs = jack_get_ports(observer, ":MIDI In$", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput);
    ASSERT_NE(inputs, nullptr);
    EXPECT_STREQ(inputs[0], kOwnPort);
    EXPECT_EQ(inputs[1], nullptr) << "a second port named MIDI In: " << inputs[1];
    jack_free(inputs);
    EXPECT_TRUE(jack_port_connected_to(jack_port_by_name(observer, kLeft), "system:playback_1"));
    EXPECT_TRUE(jack_port_connected_to(jack_port_by_name(observer, kRight), "system:playback_2"));
    MidiServicePort listed[16];
    const int count = midiServiceListInputs(listed, 16);
    for (int i = 0; i < count; ++i) {
        EXPECT_NE(std::string(listed[i].name).rfind("Quavermill", 0), 0u) << "listed: " << namesOf(listed, count);
    }

    TestKeyboard keys("Test Keys", "Test Keyboard");
    ASSERT_TRUE(keys.start());
    ASSERT_TRUE(patch(keys.name(), kOwnPort));
    ASSERT_TRUE(waitUntil([] { return connectionsOf(kOwnPort) == 2; }, 5000));

    // The note held and let ring out for stretches of the server's cycles.
    capture.play({});
    ASSERT_TRUE(capture.waitCycles(cyclesOf(0.2, GetParam())));
    ASSERT_TRUE(keys.send("on 69"));
    ASSERT_TRUE(capture.waitCycles(cyclesOf(0.7, GetParam())));
    ASSERT_TRUE(keys.send("off 69"));
    ASSERT_TRUE(capture.waitCycles(cyclesOf(0.6, GetParam())));
    capture.stop();
    ASSERT_TRUE(capture.unbroken()) << "the capture client missed cycles of the server";

    const std::vector<std::int16_t> left = asInt16(capture.samples(0));
    const std::vector<float> leftFloat = capture.samples(0), rightFloat = capture.samples(1);
    EXPECT_TRUE(leftFloat == rightFloat) << "out_L and out_R differ";
    for (std::size_t i = 0; i < leftFloat.size(); ++i) {
        ASSERT_EQ(leftFloat[i] * 32768.0f, static_cast<float>(left[i])) << "not a 16-bit sample / 32768 at " << i;
    }
    const std::size_t onset = firstSound(left, 0);
    ASSERT_LT(onset + static_cast<std::size_t>(0.5 * kRate), left.size()) << "the note was not heard in time";
    const std::size_t from = onset + static_cast<std::size_t>(0.15 * kRate);
    const std::size_t to = onset + static_cast<std::size_t>(0.6 * kRate);
    EXPECT_NEAR(frequencyOf(left, from, to, kRate), 440.0, 0.5);
    EXPECT_NEAR(peakOf(left, from, to), 7340, 100);  // the default sound's sustain
    EXPECT_EQ(peakOf(left, left.size() - static_cast<std::size_t>(0.1 * kRate), left.size()), 0)
        << "the note did not end";

    keys.quit();
    ASSERT_NO_FATAL_FAILURE(endWithEscape(program, screen, window));
}

// Four notes, each on its own after the one before has died away, at frames
// 0, 1, the middle and the last of a period. Each sounds from the frame its
// event carries plus a latency that is the same for all; the whole recording
// from the first note on equals the offline renderer's for the same events.
TEST_P(JackProgram, EachNoteOfABurstStartsAtTheFrameOfItsEvent)
{
    const int period = GetParam();
    const std::uint32_t offsets[] = {0, 1, static_cast<std::uint32_t>(period / 2 - 1),
                                     static_cast<std::uint32_t>(period - 1)};
    const int notes[] = {69, 72, 76, 81};
    const int first = cyclesOf(0.1, period), spacing = cyclesOf(0.7, period), hold = cyclesOf(0.25, period);
    std::vector<JackCapture::Event> events;
    for (int k = 0; k < 4; ++k) {
        const int cycle = first + k * spacing;
        events.push_back({cycle, offsets[k], noteOn(notes[k])});
        events.push_back({cycle + hold, offsets[k], noteOff(notes[k])});
    }
    ASSERT_NO_FATAL_FAILURE(playAndRecord(events, spacing));

    std::vector<std::int64_t> latencies;
    ASSERT_NO_FATAL_FAILURE(noteLatencies(capture, events, 2, &latencies));
    const std::vector<std::int16_t> s = asInt16(capture.samples(0));
    const std::vector<std::int64_t> sent = capture.eventFrames();
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ((sent[static_cast<std::size_t>(2 * k)] - capture.frameOfSample(0)) % period, offsets[k])
            << "note " << k << " was sent elsewhere";
    }
    const auto [low, high] = std::minmax_element(latencies.begin(), latencies.end());
    const double meanMs = (latencies[0] + latencies[1] + latencies[2] + latencies[3]) / 4.0 * 1000.0 / kRate;
    std::cout << "period " << period << ": latency " << meanMs << " ms, spread " << (*high - *low) * 1000.0 / kRate
              << " ms (xruns the server reported meanwhile: " << capture.xruns() << ")\n";
    ::testing::Test::RecordProperty("latency_frames", std::to_string(latencies[0]));
    EXPECT_EQ(*high, *low) << "the notes did not all start at their event's frame";
    // The capture client both feeds the program and listens to it, so what
    // it hears is the program's output of the cycle before: one period.
    EXPECT_EQ(latencies[0], period);

    std::vector<SongEvent> song;
    for (std::size_t i = 0; i < events.size(); ++i) {
        song.push_back({sent[i] - sent[0], packed(events[i].bytes)});
    }
    const std::size_t start = indexOf(sent[0] + latencies[0]);
    ASSERT_LT(start, s.size());
    const std::vector<std::int16_t> offline = renderOffline(song, static_cast<std::int64_t>(s.size() - start));
    std::size_t same = 0;
    while (same < offline.size() && s[start + same] == offline[same]) ++same;
    EXPECT_EQ(same, offline.size()) << "first difference " << same << " samples after the first note: live "
                                    << s[start + same] << ", offline " << offline[same];
    EXPECT_EQ(peakOf(s, 0, start), 0) << "sound before the first note";
    ASSERT_NO_FATAL_FAILURE(endWithEscape(program, screen, window));
}

// A system exclusive message without its F7 is dropped, and the notes after
// it play at their frames: in the next event, and in the same event after a
// status byte that cuts the message off.
TEST_P(JackProgram, SystemExclusiveWithoutItsEndLeavesTheNotesAfterItPlaying)
{
    const int period = GetParam();
    const int first = cyclesOf(0.1, period), spacing = cyclesOf(0.7, period), hold = cyclesOf(0.25, period);
    const std::uint32_t middle = static_cast<std::uint32_t>(period / 2);
    const std::vector<JackCapture::Event> events = {
        {first, 3, {0xF0, 0x7E, 0x7F, 0x06, 0x01}},
        {first, middle, noteOn(69)},
        {first + hold, 0, noteOff(69)},
        {first + spacing, middle, {0xF0, 0x43, 0x10, 0x90, 76, 100}},
        {first + spacing + hold, 0, noteOff(76)},
    };
    ASSERT_NO_FATAL_FAILURE(playAndRecord(events, spacing));

    const std::vector<std::int16_t> s = asInt16(capture.samples(0));
    const std::vector<std::int64_t> sent = capture.eventFrames();
    ASSERT_EQ(sent.size(), events.size());
    const auto silent = static_cast<std::int64_t>(silentStart());
    EXPECT_EQ(peakOf(s, 0, indexOf(sent[1])), 0) << "the system exclusive message made a sound";
    for (const std::size_t e : {std::size_t{1}, std::size_t{3}}) {
        SCOPED_TRACE("note of event " + std::to_string(e));
        const std::size_t onset = firstSound(s, indexOf(sent[e]));
        ASSERT_LT(onset, s.size()) << "the note was not heard";
        EXPECT_EQ(capture.frameOfSample(onset), sent[e] + period + silent);
        const std::size_t from = onset + static_cast<std::size_t>(0.1 * kRate);
        const double hz = e == 1 ? 440.0 : 659.255;
        EXPECT_NEAR(frequencyOf(s, from, from + static_cast<std::size_t>(0.1 * kRate), kRate), hz, 1.0);
    }
    ASSERT_NO_FATAL_FAILURE(endWithEscape(program, screen, window));
}

INSTANTIATE_TEST_SUITE_P(Jack, JackProgram, ::testing::Values(64, 1024), periodName);

// ---------------------------------------------------------------------------

// The keyboard chosen in the MIDI menu (here remembered from the last run)
// still comes in through the MIDI service, whose JACK client takes a name
// of its own: "Quavermill" stays the client with the audio and MIDI In.
TEST(JackKeyboard, TheConnectedKeyboardPlaysThroughTheMidiServiceBesideTheOwnPort)
{
    PrivateJack server(1024);
    ASSERT_NO_FATAL_FAILURE(server.SetUp());
    TestKeyboard keys("Test Keys", "Test Keyboard");
    ProgramRun program;
    program.leaveAudioDriverUnset();
    VirtualScreen screen;
    unsigned long window = 0;
    ASSERT_NO_FATAL_FAILURE(startWithRememberedKeyboard(keys, program, screen, &window));
    ASSERT_TRUE(waitUntil([] { return connectionsOf(kRight) >= 1; }, 10000)) << program.output();

    jack_client_t* observer = PrivateJack::client();
    const char** reading = jack_port_get_all_connections(observer, jack_port_by_name(observer, keys.name().c_str()));
    ASSERT_NE(reading, nullptr);
    const std::string devicePort = reading[0];
    jack_free(reading);
    EXPECT_EQ(devicePort.rfind("Quavermill", 0), 0u) << devicePort;
    EXPECT_NE(devicePort.rfind("Quavermill:", 0), 0u) << "the device's port took the client name: " << devicePort;

    JackCapture capture("Test Capture", 1);
    ASSERT_TRUE(capture.open());
    ASSERT_TRUE(capture.connect(kLeft, capture.input(0)));
    ASSERT_TRUE(waitUntil([] { return connectionsOf(kLeft) == 2; }, 5000));
    capture.play({});
    ASSERT_TRUE(keys.send("on 69"));
    ASSERT_TRUE(capture.waitCycles(cyclesOf(0.5, 1024)));
    capture.stop();
    const std::vector<std::int16_t> s = asInt16(capture.samples(0));
    const std::size_t onset = firstSound(s, 0);
    ASSERT_LT(onset + static_cast<std::size_t>(0.3 * kRate), s.size()) << "the keyboard's note was not heard";
    EXPECT_NEAR(frequencyOf(s, onset + static_cast<std::size_t>(0.15 * kRate), s.size(), kRate), 440.0, 0.5);
    capture.close();
    keys.quit();
    ASSERT_NO_FATAL_FAILURE(endWithEscape(program, screen, window));
}

// The keyboard chosen in the MIDI menu (a JACK client of the program's own
// beside the audio client) keeps each note's place in the period: notes at
// frames 0, 1, the middle and the last of a period each sound the same
// number of frames after their events, one period more than the own port's
// (whose events the audio client reads in the period that carries them).
class MenuKeyboard : public ::testing::TestWithParam<int> {};

TEST_P(MenuKeyboard, PlaysEachNoteOnePeriodAfterItsFrame)
{
    const int period = GetParam();
    PrivateJack server(period);
    ASSERT_NO_FATAL_FAILURE(server.SetUp());
    JackCapture capture("Test Capture", 1);
    ASSERT_TRUE(capture.open());
    ProgramRun program;
    program.leaveAudioDriverUnset();
    ASSERT_NO_FATAL_FAILURE(rememberDevice(program, capture.midiOut()));
    VirtualScreen screen;
    unsigned long window = 0;
    ASSERT_NO_FATAL_FAILURE(startOnScreen(program, screen, &window));
    ASSERT_TRUE(waitUntil([&] { return connectionsOf(capture.midiOut()) == 1; }, 10000))
        << "the program did not connect the remembered keyboard";
    ASSERT_TRUE(waitUntil([] { return connectionsOf(kLeft) >= 1; }, 10000)) << program.output();
    ASSERT_TRUE(capture.connect(kLeft, capture.input(0)));
    ASSERT_TRUE(waitUntil([] { return connectionsOf(kLeft) == 2; }, 5000));

    const std::uint32_t offsets[] = {0, 1, static_cast<std::uint32_t>(period / 2 - 1),
                                     static_cast<std::uint32_t>(period - 1)};
    const int first = cyclesOf(0.1, period), spacing = cyclesOf(0.5, period), hold = cyclesOf(0.2, period);
    std::vector<JackCapture::Event> events;
    for (int k = 0; k < 4; ++k) {
        const int cycle = first + k * spacing;
        events.push_back({cycle, offsets[k], noteOn(69)});
        events.push_back({cycle + hold, offsets[k], noteOff(69)});
        events.push_back({cycle + hold, offsets[k], {0xB0, 120, 0}});  // all sound off: silence before the next
    }
    const int timeoutMs = static_cast<int>((events.back().cycle + 2 * spacing) * period * 1000.0 / kRate) + 10000;
    capture.play(events);
    ASSERT_TRUE(capture.waitPlayed(spacing, timeoutMs)) << "the server did not run the cycles in time";
    capture.stop();
    ASSERT_TRUE(capture.unbroken()) << "the capture client missed cycles of the server";

    std::vector<std::int64_t> latencies;
    ASSERT_NO_FATAL_FAILURE(noteLatencies(capture, events, 3, &latencies));
    // Whole periods: the wait for the period after the note's own, and the
    // capture client's for the program's output when JACK runs it first.
    const auto [low, high] = std::minmax_element(latencies.begin(), latencies.end());
    EXPECT_LE(*high - *low, 1) << "the notes did not all keep their frames";
    EXPECT_GE(*low, period - 1);
    EXPECT_NEAR(static_cast<double>(*low % period), 0.0, 1.0) << *low << " frames: not a whole period";
    capture.close();
    ASSERT_NO_FATAL_FAILURE(endWithEscape(program, screen, window));
}

INSTANTIATE_TEST_SUITE_P(Jack, MenuKeyboard, ::testing::Values(64, 1024), periodName);

// ---------------------------------------------------------------------------

class ServerGone : public ::testing::TestWithParam<int> {};

std::string signalName(const ::testing::TestParamInfo<int>& info)
{
    return info.param == SIGKILL ? "Killed" : "ShutDown";
}

// The server goes away under the program (shut down, or killed): the
// program says so once, its window stays live, and Escape ends it well.
TEST_P(ServerGone, ProgramRunsOnAndEndsWellOnEscape)
{
    PrivateJack server(1024);
    ASSERT_NO_FATAL_FAILURE(server.SetUp());
    VirtualScreen screen;
    ASSERT_TRUE(screen.start()) << "Xvfb could not start";
    XWindowProbe probe(screen.display());
    ProgramRun program;
    program.leaveAudioDriverUnset();
    ASSERT_TRUE(program.start(screen.display()));
    const unsigned long window = probe.waitForWindow("Quavermill", 20000);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(waitUntil([] { return connectionsOf(kLeft) >= 1; }, 10000)) << program.output();

    // Once the program has noticed (it says so), it runs on.
    server.kill(GetParam());
    const std::string gone = "Quavermill: the JACK server has gone away";
    EXPECT_TRUE(waitUntil([&] { return program.output().find(gone) != std::string::npos; }, 10000))
        << "nothing said:\n" << program.output();
    int status = -1;
    ASSERT_FALSE(::waitForExit(program.pid(), 0, &status)) << "the program ended with " << status;
    probe.resize(window, 1200, 800);
    EXPECT_TRUE(waitUntil([&] { return probe.pixel(window, 1190, 790) == kBackground; }, 5000))
        << "the window was not redrawn after the server went away";

    runAndCapture({"xdotool", "windowfocus", "--sync", std::to_string(window), "key", "Escape"},
                  {{"DISPLAY", screen.display()}});
    ASSERT_TRUE(program.waitForExit(10000, &status)) << "Escape did not end the program";
    EXPECT_EQ(status, 0);
    const std::string said = program.output();
    EXPECT_EQ(said.rfind(gone, 0), 0u) << said;
    EXPECT_EQ(said.find(gone, 1), std::string::npos) << "said more than once:\n" << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

INSTANTIATE_TEST_SUITE_P(Jack, ServerGone, ::testing::Values(SIGTERM, SIGKILL), signalName);

// ---------------------------------------------------------------------------

// Which output plays: JACK when a server runs, unless SDL_AUDIODRIVER or
// --audio=sdl asks for SDL; --audio=jack wins over SDL_AUDIODRIVER. With no
// server, SDL plays and nothing is said of JACK, unless --audio=jack asked
// for it: then the program says so and runs without sound.
TEST(SoundOutputChoice, FollowsTheOptionThenTheEnvironmentThenTheServer)
{
    PrivateJack server(1024);
    ASSERT_NO_FATAL_FAILURE(server.SetUp());
    VirtualScreen screen;
    ASSERT_TRUE(screen.start()) << "Xvfb could not start";
    XWindowProbe probe(screen.display());
    struct Case {
        const char* what;
        std::vector<std::string> args;
        bool sdlDisk;      // SDL_AUDIODRIVER=disk set
        bool serverThere;  // JACK_DEFAULT_SERVER names the running server
        bool jack;         // expected: the program's outputs are JACK ports
        const char* said;  // expected output
    };
    const std::string noServer =
        "Quavermill: cannot play through JACK (no server is running, or it refused the client); running without "
        "sound\n";
    const Case cases[] = {
        {"a server runs", {}, false, true, true, ""},
        {"SDL_AUDIODRIVER set", {}, true, true, false, ""},
        {"--audio=sdl", {"--audio=sdl"}, false, true, false, ""},
        {"--audio=jack beside SDL_AUDIODRIVER", {"--audio=jack"}, true, true, true, ""},
        {"no server", {}, false, false, false, ""},
        {"--audio=jack without a server", {"--audio", "jack"}, false, false, false, noServer.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramRun program;
        program.setArguments(c.args);
        if (!c.sdlDisk) program.leaveAudioDriverUnset();
        EnvOverrides env;
        if (!c.serverThere) env.push_back({"JACK_DEFAULT_SERVER", "quavermill-test-no-such-server"});
        ASSERT_TRUE(program.start(screen.display(), env));
        const unsigned long window = probe.waitForWindow("Quavermill", 20000);
        ASSERT_NE(window, 0u) << program.output();
        // The own MIDI port is there either way (through RtMidi with SDL).
        if (c.serverThere) {
            EXPECT_TRUE(waitUntil([] { return connectionsOf(kOwnPort) >= 0; }, 5000)) << "no " << kOwnPort;
        }
        EXPECT_EQ(waitUntil([] { return connectionsOf(kLeft) >= 0; }, c.jack ? 5000 : 1000), c.jack);
        if (c.sdlDisk && !c.jack) {
            EXPECT_TRUE(waitUntil([&] { return samplesWritten(program.audioFile()) > 0; }, 5000))
                << "SDL's disk driver wrote nothing";
        }
        int status = -1;
        runAndCapture({"xdotool", "windowfocus", "--sync", std::to_string(window), "key", "Escape"},
                      {{"DISPLAY", screen.display()}});
        ASSERT_TRUE(program.waitForExit(10000, &status));
        EXPECT_EQ(status, 0);
        EXPECT_EQ(program.ownOutput(), c.said);
        ASSERT_TRUE(waitUntil([] { return connectionsOf(kOwnPort) < 0; }, 5000)) << "the program's ports stayed";
    }
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    signal(SIGPIPE, SIG_IGN);  // a keyboard that went away must not end the test
    return RUN_ALL_TESTS();
}
