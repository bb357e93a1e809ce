// Decoding of incoming messages into note events, pitch bend, MIDI learn and
// bound controllers, observed on a real synthesizer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "midi/midi.h"
#include "midi_input/midi_input.h"
#include "synth/synth.h"

namespace {

unsigned int pack(unsigned int status, unsigned int data1, unsigned int data2)
{
    return status | (data1 << 8) | (data2 << 16);
}

class Decode : public ::testing::Test {
protected:
    void SetUp() override { reset(); }

    void reset()
    {
        synth = std::make_unique<Synth>();
        synthInit(synth.get(), 48000.0f);
        ctx = std::make_unique<MidiContext>();
        midiInit(ctx.get(), synth.get());
    }

    // One message, then what the renderer would apply before its next sample.
    void receive(unsigned int packed)
    {
        midiHandleMessage(ctx.get(), packed);
        synthApplyEvents(synth.get());
    }

    void bind(int cc, float* target, float min, float max)
    {
        CcBinding& b = ctx->ccMap[cc];
        b.target = target;
        b.min = min;
        b.max = max;
        std::atomic_ref<int>(b.bound).store(1, std::memory_order_release);
    }

    void armLearn() { std::atomic_ref<int>(ctx->learnArmed).exchange(1); }
    int learned() { return std::atomic_ref<int>(ctx->learnedCc).load(); }

    int activeVoices() const
    {
        int n = 0;
        for (const Voice& v : synth->voices) n += v.active != 0;
        return n;
    }

    std::unique_ptr<Synth> synth;
    std::unique_ptr<MidiContext> ctx;
};

TEST_F(Decode, NotesPlayAndReleaseAlikeOnEveryChannel)
{
    struct NoteOff {
        const char* what;
        unsigned int kind;
        unsigned int note;
        unsigned int data2;
        bool releases;
    };
    const NoteOff offs[] = {
        {"note-off", 0x80, 60, 64, true},
        {"note-on with velocity 0", 0x90, 60, 0, true},
        {"note-off for another note", 0x80, 61, 0, false},
    };
    for (unsigned int channel = 0; channel < 16; ++channel) {
        for (const NoteOff& off : offs) {
            SCOPED_TRACE(::testing::Message() << off.what << " on channel " << channel + 1);
            reset();
            receive(pack(0x90 | channel, 60, 100));
            const Voice& v = synth->voices[0];
            ASSERT_EQ(activeVoices(), 1);
            EXPECT_EQ(v.note, 60);
            EXPECT_NEAR(v.frequency, 261.626f, 0.001f);
            EXPECT_EQ(v.ampEnv.stage, ENV_ATTACK);

            receive(pack(off.kind | channel, off.note, off.data2));
            EXPECT_EQ(v.ampEnv.stage, off.releases ? ENV_RELEASE : ENV_ATTACK);
            EXPECT_EQ(v.modEnv.stage, off.releases ? ENV_RELEASE : ENV_ATTACK);
        }
    }
}

TEST_F(Decode, NoteOnWithVelocityZeroStartsNothing)
{
    receive(pack(0x99, 69, 0));
    EXPECT_EQ(activeVoices(), 0);
}

// Bursts of messages that arrive faster than the renderer drains the note
// events (nothing is rendered between the messages of a burst). Whatever
// fits, every note-off reaches the voices; only note-ons may be dropped, and
// they are counted.
TEST_F(Decode, BurstsLargerThanTheEventQueueLeaveNoNoteHanging)
{
    struct Burst {
        const char* what;
        std::vector<int> held;  // notes playing before the burst
        std::vector<unsigned int> messages;
        std::uint32_t droppedNoteOns;
    };
    // A keyboard's panic: every note on all sixteen channels, note by note,
    // so the held notes' first note-offs come after the first 1024 messages.
    const auto panic = [](unsigned int kind) {
        std::vector<unsigned int> messages;
        for (unsigned int note = 0; note < 128; ++note) {
            for (unsigned int channel = 0; channel < 16; ++channel) messages.push_back(pack(kind | channel, note, 0));
        }
        return messages;
    };
    // 1100 note-ons cycling over eight notes, then one note-off for each:
    // the queue takes 1024 of the note-ons, 76 are dropped.
    std::vector<unsigned int> flood;
    for (unsigned int i = 0; i < 1100; ++i) flood.push_back(pack(0x90 | (i % 16), 40 + i % 8, 100));
    for (unsigned int note = 40; note < 48; ++note) flood.push_back(pack(0x80, note, 0));

    const Burst bursts[] = {
        {"panic of note-offs", {72, 73, 74, 75, 76, 77, 78, 79}, panic(0x80), 0},
        {"panic of note-ons with velocity 0", {100, 101, 102, 103, 120, 121, 126, 127}, panic(0x90), 0},
        {"1100 note-ons then the 8 note-offs", {}, flood, 76},
    };
    for (const Burst& b : bursts) {
        SCOPED_TRACE(b.what);
        reset();
        for (int note : b.held) receive(pack(0x90, static_cast<unsigned int>(note), 100));
        std::int16_t block[1024];
        synthFillBuffer(synth.get(), block, 1024);
        ASSERT_EQ(activeVoices(), static_cast<int>(b.held.size()));
        for (unsigned int m : b.messages) midiHandleMessage(ctx.get(), m);
        EXPECT_EQ(synthDroppedNoteOns(synth.get()), b.droppedNoteOns);

        // The default release falls from its 0.7 sustain in 0.35 s.
        for (int i = 0; i < 24; ++i) synthFillBuffer(synth.get(), block, 1024);  // 0.51 s
        for (int v = 0; v < kVoiceCount; ++v) {
            EXPECT_EQ(synth->voices[v].active, 0) << "voice " << v << " still plays note " << synth->voices[v].note;
            EXPECT_EQ(synth->voices[v].ampEnv.stage, ENV_IDLE) << "voice " << v;
        }
        // And the synthesizer still plays.
        receive(pack(0x90, 60, 100));
        EXPECT_EQ(activeVoices(), 1);
    }
}

TEST_F(Decode, PitchBendSpansTheFourteenBitRange)
{
    struct Case {
        unsigned int status, data1, data2;
        float expected;
    };
    const Case cases[] = {
        {0xE0, 0, 64, 0.0f},                 // centre, 8192
        {0xE5, 127, 127, 1.0f},              // full up, 16383
        {0xEF, 0, 0, -8192.0f / 8191.0f},    // full down, about -1.000122
        {0xE0, 1, 64, 1.0f / 8191.0f},       // data1 carries the low seven bits
        {0xE0, 0, 65, 128.0f / 8191.0f},     // data2 the high seven
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "data1 " << c.data1 << ", data2 " << c.data2);
        receive(pack(c.status, c.data1, c.data2));
        EXPECT_FLOAT_EQ(synth->pitchBend, c.expected);
    }
}

TEST_F(Decode, BoundControllerSetsItsParameterAcrossMinToMax)
{
    float& cutoff = synth->voices[0].filter.cutoff;
    float& resonance = synth->voices[0].filter.resonance;
    bind(74, &cutoff, 20.0f, 20000.0f);
    bind(71, &resonance, 0.0f, 0.99f);

    struct Case {
        unsigned int value;
        float expected;
    };
    for (const Case& c : {Case{0, 20.0f}, Case{127, 20000.0f}, Case{64, 10088.66f}}) {
        SCOPED_TRACE(::testing::Message() << "value " << c.value);
        receive(pack(0xB3, 74, c.value));
        EXPECT_NEAR(cutoff, c.expected, 0.01f);
        EXPECT_EQ(resonance, 0.0f) << "another controller's parameter moved";
    }

    // An unbound controller writes nowhere, not even through a stale target.
    float untouched = 5.0f;
    CcBinding& loose = ctx->ccMap[20];
    loose.target = &untouched;
    loose.min = 0.0f;
    loose.max = 100.0f;
    receive(pack(0xB0, 20, 127));
    EXPECT_EQ(untouched, 5.0f);
}

// A controller bound to a control with a taper moves along it: each step
// of the cutoff's controller is the same musical step, over the whole range
// or over the part a binding was given.
TEST_F(Decode, BoundControllerMovesAlongTheControlsTaper)
{
    float& cutoff = synth->voices[0].filter.cutoff;
    struct Case {
        float min, max;
        unsigned int value;
        float expected;
    };
    const Case cases[] = {
        {20.0f, 20000.0f, 0, 20.0f},
        {20.0f, 20000.0f, 127, 20000.0f},
        {20.0f, 20000.0f, 64, 20.0f * std::pow(1000.0f, 64.0f / 127.0f)},  // 654.6 Hz, not 10 kHz
        {100.0f, 6400.0f, 0, 100.0f},
        {100.0f, 6400.0f, 127, 6400.0f},
        {100.0f, 6400.0f, 127 / 2, 100.0f * std::pow(64.0f, 63.0f / 127.0f)},
        {6400.0f, 100.0f, 127, 100.0f},  // a reversed range turns it down
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.min << ".." << c.max << " at " << c.value);
        midiBindController(ctx.get(), 74, &cutoff, c.min, c.max, 400);
        receive(pack(0xB0, 74, c.value));
        EXPECT_NEAR(cutoff, c.expected, c.expected * 1e-5f);
    }
    // Over the whole range every step is the same ratio.
    midiBindController(ctx.get(), 74, &cutoff, 20.0f, 20000.0f, 400);
    for (unsigned int v : {10u, 60u, 110u}) {
        receive(pack(0xB0, 74, v));
        const float low = cutoff;
        receive(pack(0xB0, 74, v + 1));
        EXPECT_NEAR(cutoff / low, std::pow(1000.0f, 1.0f / 127.0f), 1e-4f) << "step " << v;
    }
}

// A range from a mapping file may be anything finite; the binding holds its
// ends to what the engine plays, so no controller value poisons the sound.
TEST_F(Decode, BindingRangesBeyondTheControlAreHeldToWhatTheEnginePlays)
{
    Voice& t = synth->voices[0];
    struct Case {
        int controlId;
        float* target;
        float min, max;
        float atZero, atFull;
    };
    const Case cases[] = {
        {202, &t.ampEnv.sustain, -1e30f, 1e30f, 0.0f, 1.0f},     // a level
        {1, &t.osc[0].detune, -1e30f, 1e30f, -2400.0f, 2400.0f},  // a pitch
        {400, &t.filter.cutoff, 20.0f, 20000.0f, 20.0f, 20000.0f},  // the control's own range stays
        {203, &t.ampEnv.release, 0.5f, 1e9f, 0.5f, 60.0f},       // a time
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "control " << c.controlId);
        midiBindController(ctx.get(), 7, c.target, c.min, c.max, c.controlId);
        receive(pack(0xB0, 7, 0));
        EXPECT_EQ(*c.target, c.atZero);
        receive(pack(0xB0, 7, 127));
        EXPECT_FLOAT_EQ(*c.target, c.atFull);
    }
}

TEST_F(Decode, LearnCapturesTheControllerWhileBoundOnesStillMove)
{
    float& cutoff = synth->voices[0].filter.cutoff;
    bind(74, &cutoff, 20.0f, 20000.0f);

    receive(pack(0xB0, 74, 127));
    EXPECT_EQ(learned(), -1) << "captured without learn armed";
    EXPECT_NEAR(cutoff, 20000.0f, 0.01f);

    armLearn();
    receive(pack(0xB0, 74, 0));
    EXPECT_EQ(learned(), 74);
    EXPECT_NEAR(cutoff, 20.0f, 0.01f) << "the bound controller stopped moving while learning";

    receive(pack(0xB9, 12, 90));  // an unbound controller is captured too; the last one wins
    EXPECT_EQ(learned(), 12);
}

TEST_F(Decode, ControllerNumbersAbove127AreIgnored)
{
    float& cutoff = synth->voices[0].filter.cutoff;
    const float before = cutoff;
    bind(74, &cutoff, 20.0f, 20000.0f);
    armLearn();
    for (unsigned int cc : {128u + 74u, 200u, 255u}) {
        SCOPED_TRACE(::testing::Message() << "controller " << cc);
        receive(pack(0xB0, cc, 127));
        EXPECT_EQ(learned(), -1);
        EXPECT_EQ(cutoff, before);
    }
}

TEST_F(Decode, OtherKindsOfMessageChangeNothing)
{
    // Data bytes that would mean something if the kind were misread: note 60,
    // controller 60, a large bend.
    float& cutoff = synth->voices[0].filter.cutoff;
    const float before = cutoff;
    bind(60, &cutoff, 20.0f, 20000.0f);
    armLearn();
    struct Case {
        const char* what;
        unsigned int packed;
    };
    const Case cases[] = {
        {"polyphonic pressure", pack(0xA0, 60, 100)},
        {"program change", pack(0xC0, 60, 0)},
        {"channel pressure", pack(0xD0, 60, 0)},
        {"song position", pack(0xF2, 60, 100)},
        {"timing clock", pack(0xF8, 0, 0)},
        {"active sensing", pack(0xFE, 0, 0)},
        {"system exclusive start", pack(0xF0, 60, 100)},
        {"system reset", pack(0xFF, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        receive(c.packed);
        EXPECT_EQ(activeVoices(), 0);
        EXPECT_EQ(synth->pitchBend, 0.0f);
        EXPECT_EQ(learned(), -1);
        EXPECT_EQ(cutoff, before);
    }
}

TEST(MidiThread, ReturnsOnceRunningIsCleared)
{
    int running = 1;
    std::atomic<bool> returned{false};
    int result = -1;
    std::thread housekeeping([&] {
        result = midiThread(nullptr, &running);
        returned.store(true);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(120));  // long enough for a wrong return
    EXPECT_FALSE(returned.load()) << "returned while running was set";
    midiStopThread(&running);
    housekeeping.join();
    EXPECT_EQ(result, 0);
}

}  // namespace

namespace {

// The pedal and the channel mode messages, through the decoder and the real
// renderer: blocks of 1024 samples pass between the messages.
class Player : public Decode {
protected:
    void play(int blocks)
    {
        std::int16_t block[1024];
        for (int i = 0; i < blocks; ++i) synthFillBuffer(synth.get(), block, 1024);
    }
    // Whether some voice plays the note and has not begun its release.
    bool sounding(int note) const
    {
        for (const Voice& v : synth->voices) {
            if (v.active && v.note == note && v.ampEnv.stage != ENV_RELEASE) return true;
        }
        return false;
    }
    bool anyBusy() const { return activeVoices() > 0; }
    static constexpr int kBeyondRelease = 24;  // 0.51 s: the default release from 0.7 takes 0.35 s
};

TEST_F(Player, PedalHoldsReleasedKeysUntilItLifts)
{
    receive(pack(0xB0, 64, 127));  // down
    receive(pack(0x90, 60, 100));
    receive(pack(0x91, 64, 90));
    play(2);
    receive(pack(0x80, 60, 0));
    receive(pack(0x91, 64, 0));
    play(kBeyondRelease);
    EXPECT_TRUE(sounding(60));
    EXPECT_TRUE(sounding(64));

    // A value below 64 lifts the pedal; what it held is released.
    receive(pack(0xB5, 64, 63));
    play(kBeyondRelease);
    EXPECT_FALSE(anyBusy());

    // With the pedal up, keys release as ever.
    receive(pack(0x90, 62, 100));
    play(2);
    receive(pack(0x80, 62, 0));
    play(kBeyondRelease);
    EXPECT_FALSE(anyBusy());
}

TEST_F(Player, AKeyStruckAgainUnderThePedalKeepsSoundingWhileItIsDown)
{
    receive(pack(0xB0, 64, 100));
    receive(pack(0x90, 60, 100));
    receive(pack(0x80, 60, 0));  // held by the pedal
    play(2);
    receive(pack(0x90, 60, 100));  // struck again: starts as any note does
    EXPECT_EQ(activeVoices(), 2);
    EXPECT_EQ(synth->voices[1].ampEnv.stage, ENV_ATTACK);

    // The pedal lifts while the key is down: the note stays.
    receive(pack(0xB0, 64, 0));
    play(kBeyondRelease);
    EXPECT_TRUE(sounding(60));
    receive(pack(0x80, 60, 0));
    play(kBeyondRelease);
    EXPECT_FALSE(anyBusy());
}

TEST_F(Player, ALearnedBindingTakesTheControllerInstead)
{
    float& cutoff = synth->voices[0].filter.cutoff;
    midiBindController(ctx.get(), 64, &cutoff, 20.0f, 20000.0f, 400);
    midiBindController(ctx.get(), 123, &synth->voices[0].filter.resonance, 0.0f, 0.99f, 401);
    receive(pack(0xB0, 64, 127));
    EXPECT_EQ(cutoff, 20000.0f);
    receive(pack(0x90, 60, 100));
    receive(pack(0x80, 60, 0));
    play(kBeyondRelease);
    EXPECT_FALSE(anyBusy()) << "controller 64 still held the note";

    receive(pack(0x90, 62, 100));
    receive(pack(0xB0, 123, 0));
    play(kBeyondRelease);
    EXPECT_TRUE(sounding(62)) << "controller 123 still ended the notes";
    EXPECT_EQ(synth->voices[0].filter.resonance, 0.0f);
}

TEST_F(Player, ChannelModeMessages)
{
    struct Case {
        const char* what;
        unsigned int cc;
        bool pedalDown;
        bool silentAtOnce;  // within the next block, no release tail
        bool silentAfterRelease;
    };
    const Case cases[] = {
        {"all notes off", 123, false, false, true},
        {"omni on implies all notes off", 125, false, false, true},
        {"all notes off leaves the pedal's notes", 123, true, false, false},
        {"all sound off", 120, false, true, true},
        {"all sound off lifts the pedal", 120, true, true, true},
        {"reset all controllers lifts the pedal", 121, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        if (c.pedalDown) receive(pack(0xB0, 64, 127));
        for (unsigned int note : {60u, 64u, 67u}) receive(pack(0x90, note, 100));
        if (c.pedalDown) {
            for (unsigned int note : {60u, 64u, 67u}) receive(pack(0x80, note, 0));
        }
        play(4);
        midiHandleMessage(ctx.get(), pack(0xB9, c.cc, 0));
        play(1);
        EXPECT_EQ(!anyBusy(), c.silentAtOnce);
        play(kBeyondRelease);
        EXPECT_EQ(!anyBusy(), c.silentAfterRelease);
        // A pedal left down after the message still holds later notes.
        receive(pack(0x90, 72, 100));
        receive(pack(0x80, 72, 0));
        play(kBeyondRelease);
        EXPECT_EQ(sounding(72), c.pedalDown && c.cc == 123);
    }
}

TEST_F(Player, ResetAllControllersCentresTheBend)
{
    receive(pack(0xE0, 127, 127));
    EXPECT_EQ(synth->pitchBend, 1.0f);
    receive(pack(0xB3, 121, 0));
    EXPECT_EQ(synth->pitchBend, 0.0f);
}

// A sequencer that stops sends its note-offs and "all notes off" on all 16
// channels at once, after a flood the queue could not hold: nothing hangs.
TEST_F(Player, ChannelModeMessagesSurviveAFullQueue)
{
    for (unsigned int cc : {123u, 120u}) {
        SCOPED_TRACE(cc);
        reset();
        receive(pack(0xB0, 64, 127));  // the pedal is down too
        for (unsigned int note = 60; note < 68; ++note) receive(pack(0x90, note, 100));
        play(1);
        for (int i = 0; i < 1500; ++i) midiHandleMessage(ctx.get(), pack(0x90, 40 + i % 8, 100));
        ASSERT_GT(synthDroppedNoteOns(synth.get()), 0u);
        for (unsigned int channel = 0; channel < 16; ++channel) midiHandleMessage(ctx.get(), pack(0xB0 | channel, cc, 0));
        midiHandleMessage(ctx.get(), pack(0xB0, 64, 0));  // the sequencer's reset lifts the pedal
        play(kBeyondRelease);
        EXPECT_FALSE(anyBusy());
    }
}

// A pedal lifted and pressed again while the queue is full still releases
// what it held when it lifted: the last state alone would keep the note.
TEST_F(Player, APedalLiftedAmongWhatDidNotFitReleasesWhatItHeld)
{
    receive(pack(0xB0, 64, 127));
    receive(pack(0x90, 60, 100));
    play(1);
    for (int i = 0; i < 1100; ++i) midiHandleMessage(ctx.get(), pack(0xB0, 64, 127));  // fills the queue
    midiHandleMessage(ctx.get(), pack(0x80, 60, 0));
    midiHandleMessage(ctx.get(), pack(0xB0, 64, 0));
    midiHandleMessage(ctx.get(), pack(0xB0, 64, 127));
    play(kBeyondRelease);
    EXPECT_FALSE(sounding(60));
    EXPECT_FALSE(anyBusy());
}

}  // namespace

namespace {

TEST_F(Decode, EachVoiceKeepsItsNoteOnVelocity)
{
    receive(pack(0x90, 60, 20));
    receive(pack(0x95, 64, 127));
    receive(pack(0x90, 67, 1));
    EXPECT_EQ(synth->voices[0].velocity, 20);
    EXPECT_EQ(synth->voices[1].velocity, 127);
    EXPECT_EQ(synth->voices[2].velocity, 1);
}

// A live input's arrival time goes with every note event a message makes.
TEST_F(Decode, NoteEventsCarryTheTimeTheMessageArrivedAt)
{
    struct Case {
        const char* name;
        unsigned int packed;
        NoteEventKind kind;
    };
    const Case cases[] = {
        {"note-on", pack(0x93, 60, 90), NOTE_EVENT_ON},
        {"note-off", pack(0x80, 60, 0), NOTE_EVENT_OFF},
        {"note-on with velocity 0", pack(0x90, 60, 0), NOTE_EVENT_OFF},
        {"sustain pedal", pack(0xB0, 64, 127), NOTE_EVENT_PEDAL},
        {"reset all controllers", pack(0xB0, 121, 0), NOTE_EVENT_PEDAL},
        {"all sound off", pack(0xB0, 120, 0), NOTE_EVENT_ALL_SOUND_OFF},
        {"all notes off", pack(0xBF, 123, 0), NOTE_EVENT_ALL_NOTES_OFF},
        {"omni on", pack(0xB0, 125, 0), NOTE_EVENT_ALL_NOTES_OFF},
    };
    constexpr std::int64_t kArrived = 123'456'789'012;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        midiHandleMessage(ctx.get(), c.packed, kArrived);
        NoteEvent ev;
        ASSERT_TRUE(noteEventPop(&synth->events, &ev));
        EXPECT_EQ(ev.kind, c.kind);
        EXPECT_EQ(ev.time, kArrived);
        EXPECT_FALSE(noteEventPop(&synth->events, &ev));
        // A caller that renders itself passes no time.
        midiHandleMessage(ctx.get(), c.packed);
        ASSERT_TRUE(noteEventPop(&synth->events, &ev));
        EXPECT_EQ(ev.time, 0);
    }
}

// How loud a note-on through the decoder plays through the real renderer:
// the sum of the magnitudes of a tenth of a second of a saw held at full
// level.
double loudnessOf(unsigned int velocity, float sensitivity)
{
    auto synth = std::make_unique<Synth>();
    synthInit(synth.get(), 48000.0f);
    auto ctx = std::make_unique<MidiContext>();
    midiInit(ctx.get(), synth.get());
    Voice& t = synth->voices[0];
    t.osc[0].waveform = WAVE_SAW;
    t.ampEnv.attack = 0.0f;
    t.ampEnv.sustain = 1.0f;
    synth->masterVolume = 1.0f;
    synth->velocitySensitivity = sensitivity;
    synthSyncVoices(synth.get());
    midiHandleMessage(ctx.get(), pack(0x90, 57, velocity));
    std::vector<std::int16_t> out(4800);
    synthFillBuffer(synth.get(), out.data(), static_cast<int>(out.size()));
    double sum = 0;
    for (std::int16_t x : out) sum += std::abs(static_cast<double>(x));
    return sum;
}

TEST(DecodeVelocity, LevelFollowsTheCurveOfTheSensitivity)
{
    struct Case {
        float sensitivity;
        unsigned int velocity;
        double level;  // against velocity 127: 1 - s + s (v / 127)^2
    };
    const Case cases[] = {
        {1.0f, 20, (20.0 / 127) * (20.0 / 127)},
        {1.0f, 64, (64.0 / 127) * (64.0 / 127)},
        {1.0f, 1, (1.0 / 127) * (1.0 / 127)},
        {0.5f, 20, 0.5 + 0.5 * (20.0 / 127) * (20.0 / 127)},
        {0.0f, 20, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sensitivity " << c.sensitivity << ", velocity " << c.velocity);
        const double full = loudnessOf(127, c.sensitivity);
        ASSERT_GT(full, 4800 * 5000.0);
        EXPECT_NEAR(loudnessOf(c.velocity, c.sensitivity) / full, c.level, 0.002 * c.level + 0.0001);
    }
    // Without sensitivity, exactly as loud.
    EXPECT_EQ(loudnessOf(20, 0.0f), loudnessOf(127, 0.0f));
}

}  // namespace
