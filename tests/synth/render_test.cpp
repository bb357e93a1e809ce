#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

#include "synth/render.h"
#include "synth_test_util.h"

namespace {

class Render : public ::testing::Test {
protected:
    void SetUp() override { s = makeSynth(); }
    // Applies the template's parameters to every voice, as the frame loop does.
    void sync() { synthSyncVoices(s.get()); }
    Oscillator& osc(int n) { return s->voices[0].osc[n]; }
    std::unique_ptr<Synth> s;
};

TEST_F(Render, ZeroFramesWritesNothingAndChangesNoState)
{
    synthNoteOn(s.get(), 60);
    render(s.get(), 100);
    synthNoteOn(s.get(), 64);  // still queued
    s->lfo[0].active = 1;
    const Synth before = *s;
    std::int16_t out[4] = {111, 222, 333, 444};
    for (int frames : {0, -1, std::numeric_limits<int>::min()}) {
        synthFillBuffer(s.get(), out, frames);
        EXPECT_EQ(std::memcmp(s.get(), &before, sizeof before), 0) << frames;
        EXPECT_EQ(out[0], 111);
        EXPECT_EQ(out[3], 444);
    }
    EXPECT_EQ(s->voices[1].active, 0);
}

TEST_F(Render, SilentWithoutBusyVoices)
{
    s->lfo[0].active = 1;
    sync();
    for (std::int16_t x : render(s.get(), 2000)) ASSERT_EQ(x, 0);
}

TEST_F(Render, OneFullScaleSawStaysWithinFourTenths)
{
    osc(0).waveform = WAVE_SAW;
    flatAmpEnvelope(s.get());
    s->masterVolume = 1.0f;
    synthNoteOn(s.get(), 45);
    const auto out = render(s.get(), 4800);
    int lo = 0, hi = 0;
    for (std::int16_t x : out) {
        lo = std::min<int>(lo, x);
        hi = std::max<int>(hi, x);
    }
    EXPECT_GE(lo, -13107);
    EXPECT_LE(hi, 13107);
    EXPECT_LT(lo, -13000);
    EXPECT_GT(hi, 13000);
}

// Eight sawtooth voices at full gain reach eight times what one voice can.
void startLoudChord(Synth* s, float masterVolume)
{
    Oscillator& o = s->voices[0].osc[0];
    o.waveform = WAVE_SAW;
    flatAmpEnvelope(s);
    s->masterVolume = masterVolume;
    synthSyncVoices(s);
    for (int n = 0; n < 8; ++n) synthNoteOn(s, 40 + 3 * n);
}

TEST_F(Render, ClipsAtFullScaleWhateverTheSize)
{
    startLoudChord(s.get(), 1.0f);
    const auto out = render(s.get(), 4800);
    EXPECT_EQ(*std::max_element(out.begin(), out.end()), 32767);
    EXPECT_EQ(*std::min_element(out.begin(), out.end()), -32768);

    // Values far beyond the integer range clamp to the bound of their sign.
    auto huge = makeSynth();
    startLoudChord(huge.get(), 1e30f);
    const auto big = render(huge.get(), 4800);
    int checked = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i] > 0) {
            EXPECT_EQ(big[i], 32767) << i;
        } else if (out[i] < 0) {
            EXPECT_EQ(big[i], -32768) << i;
        }
        checked += out[i] != 0;
    }
    EXPECT_GT(checked, 4000);

    // A value that is not a number is written as silence.
    auto nan = makeSynth();
    startLoudChord(nan.get(), std::numeric_limits<float>::quiet_NaN());
    for (std::int16_t x : render(nan.get(), 480)) ASSERT_EQ(x, 0);
}

TEST_F(Render, VoiceIsFreeOnTheSampleItsReleaseEnds)
{
    osc(0).waveform = WAVE_PULSE;
    s->voices[0].ampEnv.release = 0.001f;  // 0.7 falls to 0 in about 34 samples
    synthNoteOn(s.get(), 60);
    render(s.get(), 3000);
    synthNoteOff(s.get(), 60);

    int samples = 0;
    while (s->voices[0].active && samples < 100) {
        const std::int16_t x = render(s.get(), 1)[0];
        ++samples;
        if (!s->voices[0].active) {
            EXPECT_EQ(x, 0) << "the ending sample adds nothing";
        } else {
            ASSERT_NE(x, 0);
        }
    }
    EXPECT_NEAR(samples, 34, 1);
    EXPECT_EQ(s->voices[0].ampEnv.stage, ENV_IDLE);

    synthNoteOn(s.get(), 62);
    render(s.get(), 1);
    EXPECT_EQ(s->voices[0].note, 62);
    EXPECT_EQ(s->nextVoice, 0u);
}

TEST_F(Render, VoiceWithBothOscillatorsOffIsSilentButRunsItsEnvelopes)
{
    osc(0).active = 0;
    s->voices[0].ampEnv.release = 0.01f;
    synthNoteOn(s.get(), 60);
    for (std::int16_t x : render(s.get(), 3000)) ASSERT_EQ(x, 0);
    EXPECT_EQ(s->voices[0].ampEnv.stage, ENV_SUSTAIN);
    EXPECT_EQ(s->voices[0].active, 1);
    synthNoteOff(s.get(), 60);
    render(s.get(), 480);
    EXPECT_EQ(s->voices[0].active, 0);
}

TEST_F(Render, SilentWaveformStillCountsInTheAverage)
{
    osc(0).waveform = WAVE_SAW;
    flatAmpEnvelope(s.get());
    synthNoteOn(s.get(), 57);
    const auto alone = render(s.get(), 2000);

    auto t = makeSynth();
    Voice& v = t->voices[0];
    v.osc[0].waveform = WAVE_SAW;
    v.osc[1].active = 1;
    v.osc[1].gain = 4.0f;
    v.osc[1].waveform = 6;
    flatAmpEnvelope(t.get());
    synthNoteOn(t.get(), 57);
    const auto halved = render(t.get(), 2000);

    ASSERT_GT(maxAbs(alone), 10000);
    for (std::size_t i = 0; i < alone.size(); ++i) ASSERT_NEAR(halved[i], alone[i] / 2.0, 1.0) << i;
}

// Renders one note through a pulse oscillator and a resonant filter with
// every modulation target routed from `source`.
std::vector<std::int16_t> renderRouted(int source, int lfo0Active)
{
    auto s = makeSynth();
    Voice& v = s->voices[0];
    Oscillator& o = v.osc[0];
    o.waveform = WAVE_PULSE;
    o.dutyCycle = 0.3f;
    o.gain = 2.0f;
    for (int slot = 0; slot < kModSlots; ++slot) o.modRouting[slot] = source;
    o.modDepth[OSC_MOD_PULSE_WIDTH] = 0.4f;
    o.modDepth[OSC_MOD_PITCH] = 1200.0f;
    o.modDepth[OSC_MOD_GAIN] = 1.5f;
    v.filter.active = 1;
    v.filter.type = FILTER_LP;
    v.filter.cutoff = 1500.0f;
    v.filter.resonance = 0.3f;
    v.filter.modRouting = source;
    v.filter.modDepth = 4000.0f;
    v.filter.resModRouting = source;
    v.filter.resModDepth = 0.5f;
    for (Lfo& l : s->lfo) {
        l.waveform = WAVE_TRIANGLE;
        l.rate = 7.0f;
        l.active = 1;
    }
    s->lfo[0].active = lfo0Active;
    synthNoteOn(s.get(), 57);
    return render(s.get(), 4800);
}

TEST(RenderModulation, SourcesThatContributeNothing)
{
    const auto plain = renderRouted(MOD_NONE, 1);
    ASSERT_GT(maxAbs(plain), 1000);
    struct {
        int source;
        int lfo0Active;
        bool likeNone;
    } cases[] = {
        {7, 1, true}, {-1, 1, true}, {MOD_L0, 0, true},  // L0 while lfo[0] is off
        {MOD_E0, 1, false}, {MOD_E1, 1, false}, {MOD_L0, 1, false}, {MOD_L1, 1, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(renderRouted(c.source, c.lfo0Active) == plain, c.likeNone)
            << "source " << c.source << " lfo0 " << c.lfo0Active;
    }
}

TEST_F(Render, ModulatedPulseWidthAndGainAreClamped)
{
    // E0 is 1 from the first sample: no attack, sustain 1.
    struct Setup {
        float duty, dutyMod, gain, gainMod;
    };
    auto run = [](Setup u) {
        auto s = makeSynth();
        Oscillator& o = s->voices[0].osc[0];
        o.waveform = WAVE_PULSE;
        o.dutyCycle = u.duty;
        o.modRouting[OSC_MOD_PULSE_WIDTH] = MOD_E0;
        o.modDepth[OSC_MOD_PULSE_WIDTH] = u.dutyMod;
        o.gain = u.gain;
        o.modRouting[OSC_MOD_GAIN] = MOD_E0;
        o.modDepth[OSC_MOD_GAIN] = u.gainMod;
        flatAmpEnvelope(s.get());
        synthNoteOn(s.get(), 50);
        return render(s.get(), 2400);
    };
    EXPECT_EQ(run({0.5f, 0.7f, 2.0f, 0.0f}), run({0.95f, 0.0f, 2.0f, 0.0f}));   // width 1.2 plays as 0.95
    EXPECT_EQ(run({0.5f, -0.6f, 2.0f, 0.0f}), run({0.05f, 0.0f, 2.0f, 0.0f}));  // width -0.1 plays as 0.05
    EXPECT_EQ(run({0.5f, 0.0f, 3.0f, 5.0f}), run({0.5f, 0.0f, 4.0f, 0.0f}));    // gain 8 plays as 4
    EXPECT_NE(run({0.5f, 0.0f, 3.0f, 0.5f}), run({0.5f, 0.0f, 4.0f, 0.0f}));    // gain 3.5 does not
    for (std::int16_t x : run({0.5f, 0.0f, 1.0f, -3.0f})) ASSERT_EQ(x, 0);      // gain -2 is silence
}

TEST_F(Render, PitchBendOfAnOctaveMatchesTheNoteAnOctaveUp)
{
    osc(0).waveform = WAVE_SAW;
    s->pitchBend = 1.0f;
    s->pitchBendRange = 12.0f;
    synthNoteOn(s.get(), 57);
    const auto bent = render(s.get(), 2400);

    auto t = makeSynth();
    t->voices[0].osc[0].waveform = WAVE_SAW;
    synthNoteOn(t.get(), 69);
    EXPECT_EQ(bent, render(t.get(), 2400));
}

// Eight held notes through a filter, past their attack and decay; a ninth
// note, when it comes, steals voice 0. Pitch offset and cutoff stay the same
// throughout, so only the note's own frequency changes at the steal.
std::unique_ptr<Synth> makeFullChord()
{
    auto s = makeSynth();
    Voice& t = s->voices[0];
    t.osc[0].waveform = WAVE_SAW;
    t.osc[0].detune = 12.0f;
    t.filter.active = 1;
    t.filter.cutoff = 3000.0f;
    t.filter.resonance = 0.5f;
    synthSyncVoices(s.get());
    for (int n = 0; n < kVoiceCount; ++n) synthNoteOn(s.get(), 48 + 2 * n);
    render(s.get(), 4800);
    return s;
}

// A note that arrives while a block is being rendered starts on the very next
// sample, and the block then sounds exactly as if it had been split there.
TEST(RenderEvents, NoteArrivingMidBlockSoundsLikeASplitBlock)
{
    constexpr int kFrames = 96000;
    const auto undisturbed = render(makeFullChord().get(), kFrames);

    int landed = -1;
    // How long to wait before the note: doubled when it came before the
    // block began, halved when the block was over already, so that a busy
    // machine finds its moment too.
    int waitMicroseconds = 200;
    for (int attempt = 0; attempt < 20 && landed <= 0; ++attempt) {
        auto s = makeFullChord();
        std::vector<std::int16_t> out(kFrames);
        std::atomic<bool> started{false};
        std::thread audio([&] {
            started.store(true);
            synthFillBuffer(s.get(), out.data(), kFrames);
        });
        while (!started.load()) std::this_thread::yield();
        // A short wait by the clock: the block renders in a few
        // milliseconds, less than a sleep may last on a busy machine.
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(waitMicroseconds);
        while (std::chrono::steady_clock::now() < until) {
        }
        synthNoteOn(s.get(), 81);
        audio.join();

        const auto diverge = std::mismatch(out.begin(), out.end(), undisturbed.begin());
        if (diverge.first == out.end()) {  // came after the block
            waitMicroseconds = std::max(1, waitMicroseconds / 2);
            continue;
        }
        landed = static_cast<int>(diverge.first - out.begin());
        if (landed == 0) {  // came before the block
            waitMicroseconds *= 2;
            continue;
        }
        EXPECT_EQ(s->voices[0].note, 81);

        // The first differing sample is where the note started, unless the
        // stolen voice happened to round to the same output there; so a
        // split a few samples earlier is accepted too.
        bool matched = false;
        for (int at = landed; at >= std::max(1, landed - 8) && !matched; --at) {
            auto split = makeFullChord();
            auto expected = render(split.get(), at);
            synthNoteOn(split.get(), 81);
            const auto rest = render(split.get(), kFrames - at);
            expected.insert(expected.end(), rest.begin(), rest.end());
            matched = out == expected;
        }
        EXPECT_TRUE(matched) << "note arrived near sample " << landed;
    }
    EXPECT_GT(landed, 0) << "the note never arrived inside the block";
}

// Four notes of a patch that uses every clamp of the renderer (pulse width,
// gain, cutoff, resonance), with vibrato, past the filter envelope's decay
// (E1 is 0 from here on).
std::unique_ptr<Synth> makeClampedChord()
{
    auto s = makeSynth();
    Voice& t = s->voices[0];
    t.osc[0].waveform = WAVE_SAW;
    t.osc[0].modRouting[OSC_MOD_PITCH] = MOD_L0;
    t.osc[0].modDepth[OSC_MOD_PITCH] = 20.0f;
    t.osc[1].active = 1;
    t.osc[1].waveform = WAVE_PULSE;
    t.osc[1].gain = 2.0f;
    t.osc[1].dutyCycle = 0.3f;
    t.osc[1].modRouting[OSC_MOD_PULSE_WIDTH] = MOD_L0;
    t.osc[1].modDepth[OSC_MOD_PULSE_WIDTH] = 0.2f;
    t.osc[1].modRouting[OSC_MOD_GAIN] = MOD_E1;
    t.osc[1].modDepth[OSC_MOD_GAIN] = 1.0f;
    t.filter.active = 1;
    t.filter.cutoff = 1500.0f;
    t.filter.resonance = 0.6f;
    t.filter.modRouting = MOD_E1;
    t.filter.modDepth = 2000.0f;
    t.filter.resModRouting = MOD_L0;
    t.filter.resModDepth = 0.2f;
    s->lfo[0] = Lfo{0.0f, 4.0f, WAVE_SINE, 1, 0.0f, 0.0f};
    flatAmpEnvelope(s.get());
    synthSyncVoices(s.get());
    for (int n : {48, 55, 60, 64}) synthNoteOn(s.get(), n);
    render(s.get(), 28800);
    return s;
}

// One bad number for one block, in any parameter the renderer clamps (or in
// a pitch or an LFO rate), must not silence the mix for good: afterwards every
// voice is finite and audible again, and where the bad value could not move
// a phase, the output is that of a performance that never had it.
TEST(RenderRecovery, OneBadValueForOneBlock)
{
    using Field = float* (*)(Synth*);
    struct Case {
        const char* name;
        Field field;
        bool phasesKept;  // false: the bad value restarted a phase
    };
    const Case cases[] = {
        {"pulse width", [](Synth* s) { return &s->voices[0].osc[1].dutyCycle; }, true},
        {"gain", [](Synth* s) { return &s->voices[0].osc[0].gain; }, true},
        {"gain depth", [](Synth* s) { return &s->voices[0].osc[1].modDepth[OSC_MOD_GAIN]; }, true},
        {"cutoff", [](Synth* s) { return &s->voices[0].filter.cutoff; }, true},
        {"cutoff depth", [](Synth* s) { return &s->voices[0].filter.modDepth; }, true},
        {"resonance", [](Synth* s) { return &s->voices[0].filter.resonance; }, true},
        {"resonance depth", [](Synth* s) { return &s->voices[0].filter.resModDepth; }, true},
        {"detune", [](Synth* s) { return &s->voices[0].osc[0].detune; }, false},
        {"lfo rate", [](Synth* s) { return &s->lfo[0].rate; }, false},
    };
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), INFINITY, -INFINITY};
    auto reference = makeClampedChord();
    render(reference.get(), 1024);
    const auto expected = render(reference.get(), 24000);
    const std::vector<std::int16_t> expectedTail(expected.begin() + 12000, expected.end());
    ASSERT_GT(maxAbs(expectedTail), 3000);

    for (const Case& c : cases) {
        for (float x : bad) {
            auto s = makeClampedChord();
            float* field = c.field(s.get());
            const float good = *field;
            *field = x;
            synthSyncVoices(s.get());
            render(s.get(), 1024);
            *field = good;
            synthSyncVoices(s.get());
            const auto out = render(s.get(), 24000);
            const std::vector<std::int16_t> tail(out.begin() + 12000, out.end());

            bool finite = true;
            for (const Voice& v : s->voices) {
                for (float state : {v.filter.lowState, v.filter.bandState, v.osc[0].phase, v.osc[1].phase}) {
                    finite = finite && std::isfinite(state);
                }
            }
            EXPECT_TRUE(finite) << c.name << " " << x;
            EXPECT_GT(maxAbs(tail), maxAbs(expectedTail) / 2) << c.name << " " << x;
            EXPECT_LT(std::count(tail.begin(), tail.end(), 0), 200) << c.name << " " << x;
            if (c.phasesKept) {
                int worst = 0;
                for (std::size_t i = 0; i < tail.size(); ++i) {
                    worst = std::max(worst, std::abs(tail[i] - expectedTail[i]));
                }
                EXPECT_LE(worst, 1) << c.name << " " << x;
            }
        }
    }
}

// A note-off that found the event queue full waits in the pending set. When
// the queue itself has emptied, the renderer must still look there before
// its next sample, or the note would hang.
TEST(RenderEvents, ReleaseWaitingAloneInThePendingSetReachesTheNextSample)
{
    auto s = makeSynth();
    synthNoteOn(s.get(), 60);
    render(s.get(), 2000);
    for (std::uint32_t i = 0; i < NoteEventQueue::kCapacity; ++i) synthNoteOff(s.get(), 0);
    synthNoteOff(s.get(), 60);
    // The queue drained by hand (the test is the audio thread here), so that
    // only the pending set holds the release.
    NoteEvent ev;
    while (noteEventPop(&s->events, &ev)) {
    }
    ASSERT_TRUE(synthEventsPending(s.get()));

    render(s.get(), 1);
    EXPECT_EQ(s->voices[0].ampEnv.stage, ENV_RELEASE);
    EXPECT_FALSE(synthEventsPending(s.get()));
}

std::uint64_t fnv1a(const std::vector<std::int16_t>& samples, std::uint64_t h)
{
    for (std::int16_t x : samples) {
        const auto u = static_cast<std::uint16_t>(x);
        for (int b = 0; b < 2; ++b) {
            h ^= (u >> (8 * b)) & 0xFFu;
            h *= 0x100000001B3ull;
        }
    }
    return h;
}

// A fixed performance through patches that use every waveform, every
// modulation source and target and all three filter types, checked against
// the checksum of its output. Any change of a single output bit fails it.
// The notes are struck at velocity(note); without velocity sensitivity (the
// initial 0) any velocity plays as 127 did.
void checkFixedPerformance(int (*velocity)(int note) = [](int) { return 127; })
{
    auto s = makeSynth();
    Synth* p = s.get();
    Voice& t = p->voices[0];
    std::uint64_t h = 0xCBF29CE484222325ull;
    std::size_t total = 0;
    auto play = [&](int frames) {
        const auto out = render(p, frames);
        h = fnv1a(out, h);
        total += out.size();
    };
    const int blocks[] = {256, 97, 1024, 1, 513};

    // 1: saw and pulse through a resonant low-pass; pitch vibrato from L0,
    // pulse width from L1, gain and cutoff from E1, resonance from L0.
    t.osc[0].waveform = WAVE_SAW;
    t.osc[0].modRouting[OSC_MOD_PITCH] = MOD_L0;
    t.osc[0].modDepth[OSC_MOD_PITCH] = 30.0f;
    t.osc[1].active = 1;
    t.osc[1].waveform = WAVE_PULSE;
    t.osc[1].gain = 3.0f;
    t.osc[1].octave = -1;
    t.osc[1].detune = 7.0f;
    t.osc[1].dutyCycle = 0.3f;
    t.osc[1].modRouting[OSC_MOD_PULSE_WIDTH] = MOD_L1;
    t.osc[1].modDepth[OSC_MOD_PULSE_WIDTH] = 0.3f;
    t.osc[1].modRouting[OSC_MOD_GAIN] = MOD_E1;
    t.osc[1].modDepth[OSC_MOD_GAIN] = 1.5f;
    t.filter.active = 1;
    t.filter.type = FILTER_LP;
    t.filter.cutoff = 2000.0f;
    t.filter.resonance = 0.5f;
    t.filter.modRouting = MOD_E1;
    t.filter.modDepth = 3000.0f;
    t.filter.resModRouting = MOD_L0;
    t.filter.resModDepth = 0.3f;
    p->lfo[0] = Lfo{0.0f, 5.0f, WAVE_SINE, 1, 0.0f, 0.0f};
    p->lfo[1] = Lfo{0.0f, 0.7f, WAVE_TRIANGLE, 1, 0.0f, 0.0f};
    p->masterVolume = 0.25f;
    synthSyncVoices(p);
    const int chord[] = {48, 55, 60, 64, 67};
    for (int i = 0; i < 5; ++i) {
        synthNoteOn(p, chord[i], velocity(chord[i]));
        play(blocks[i]);
    }
    play(4800);
    synthNoteOff(p, 55);
    synthNoteOff(p, 64);
    play(2400);

    // 2: sine an octave up with pitched noise through a high-pass; gain from
    // L1, cutoff from E0, resonance from E1 (moving while the cutoff holds
    // still); pitch bend; more notes than voices, so voices are stolen.
    t.osc[0].waveform = WAVE_SINE;
    t.osc[0].octave = 1;
    t.osc[0].modRouting[OSC_MOD_GAIN] = MOD_L1;
    t.osc[0].modDepth[OSC_MOD_GAIN] = -2.0f;
    t.osc[1].waveform = WAVE_NOISE;
    t.filter.type = FILTER_HP;
    t.filter.cutoff = 800.0f;
    t.filter.modRouting = MOD_E0;
    t.filter.modDepth = 2000.0f;
    t.filter.resModRouting = MOD_E1;
    t.filter.resModDepth = 0.3f;
    t.ampEnv.release = 0.05f;
    p->lfo[0].waveform = WAVE_SAW;
    p->lfo[1].waveform = WAVE_NOISE;
    p->lfo[1].rate = 8.0f;
    p->pitchBend = 0.5f;
    synthSyncVoices(p);
    for (int i = 0; i < 11; ++i) {
        synthNoteOn(p, 70 + 2 * i, velocity(70 + 2 * i));
        play(blocks[i % 5]);
        if (i % 3 == 2) synthNoteOff(p, 70 + 2 * (i - 1));
    }
    play(3000);

    // 3: triangle and ramp through a band-pass; pitch from E0, pulse width
    // and cutoff from L1; square and ramp LFOs; loud enough to clip; then the
    // patch is reset while notes sound.
    t.osc[0].waveform = WAVE_TRIANGLE;
    t.osc[0].octave = 0;
    t.osc[0].modRouting[OSC_MOD_PITCH] = MOD_E0;
    t.osc[0].modDepth[OSC_MOD_PITCH] = -700.0f;
    t.osc[1].waveform = WAVE_RAMP;
    t.osc[1].modRouting[OSC_MOD_PITCH] = MOD_E1;
    t.osc[1].modDepth[OSC_MOD_PITCH] = 1200.0f;
    t.filter.type = FILTER_BP;
    t.filter.cutoff = 1200.0f;
    t.filter.resonance = 0.95f;
    t.filter.modRouting = MOD_L1;
    t.filter.modDepth = 900.0f;
    p->lfo[0].waveform = WAVE_PULSE;
    p->lfo[1].waveform = WAVE_RAMP;
    p->lfo[1].rate = 3.0f;
    p->masterVolume = 1.0f;
    p->pitchBend = -0.25f;
    p->pitchBendRange = 7.0f;
    synthSyncVoices(p);
    for (int n : {36, 43, 48, 52, 55, 59, 62, 65}) synthNoteOn(p, n, velocity(n));
    play(4800);
    synthResetPatch(p);
    play(1000);
    synthSyncVoices(p);
    play(2000);
    for (int n = 0; n < 128; ++n) synthNoteOff(p, n);
    play(30000);

    EXPECT_EQ(total, 53929u);
    for (const Voice& v : p->voices) EXPECT_EQ(v.active, 0);
    // Taken from the plain, uncached renderer before any speed work.
    EXPECT_EQ(h, 0x0fb3964c19c4907eull) << std::hex << h;
}

// The highest notes two octaves up with their pitch raised further run at
// more than one cycle per sample. Every oscillator still stays within its
// gain, in the single lane of a voice alone and in the vector lanes of eight.
TEST_F(Render, PitchAboveTheSampleRateStaysWithinTheGain)
{
    for (int waveform : {WAVE_TRIANGLE, WAVE_SAW, WAVE_RAMP}) {
        for (int voices : {1, 8}) {
            for (bool wide : {true, false}) {
                s = makeSynth();
                renderUseWideKernel(wide);
                osc(0).waveform = waveform;
                osc(0).gain = 1.0f;
                osc(0).octave = 2;
                osc(0).detune = 100.0f;
                osc(0).modRouting[OSC_MOD_PITCH] = MOD_E1;  // up to another octave
                osc(0).modDepth[OSC_MOD_PITCH] = 1200.0f;
                flatAmpEnvelope(s.get());
                sync();
                for (int v = 0; v < voices; ++v) synthNoteOn(s.get(), 127 - v);
                // Each voice gives at most 0.1 x 0.8 x 1 of full scale.
                const int bound = static_cast<int>(voices * 0.08 * 32767.0) + 1;
                EXPECT_LE(maxAbs(render(s.get(), 9600)), bound)
                    << "waveform " << waveform << ", " << voices << " voices, wide " << wide;
                for (int v = 0; v < voices; ++v) {
                    ASSERT_GE(s->voices[v].osc[0].phase, 0.0f);
                    ASSERT_LT(s->voices[v].osc[0].phase, 1.0f);
                }
            }
        }
    }
    renderUseWideKernel(true);
}

TEST(RenderRegression, FixedPerformanceChecksum) { checkFixedPerformance(); }

TEST(RenderRegression, FixedPerformanceChecksumWithAnyVelocityAndNoSensitivity)
{
    checkFixedPerformance([](int note) { return 1 + note * 37 % 127; });
}

// The renderer built for the plain x86-64 instruction set gives the same
// output as the one for wider vectors that this processor may use instead.
TEST(RenderRegression, FixedPerformanceChecksumOfThePlainBuild)
{
    renderUseWideKernel(false);
    checkFixedPerformance();
    renderUseWideKernel(true);
}

}  // namespace

// Each synthesizer draws its noise and sample-and-hold from a generator of
// its own: two engines rendering by turns (plugin instances in one host)
// each play exactly what they play alone.
TEST(RenderNoise, EachSynthesizerHasItsOwnRandomSource)
{
    const auto noisy = [] {
        auto s = makeSynth();
        Voice& t = s->voices[0];
        t.osc[0].waveform = WAVE_NOISE;
        s->lfo[0].active = 1;
        s->lfo[0].waveform = WAVE_NOISE;
        s->lfo[0].rate = 200.0f;
        t.osc[0].modRouting[OSC_MOD_GAIN] = MOD_L0;
        t.osc[0].modDepth[OSC_MOD_GAIN] = 2.0f;
        synthSyncVoices(s.get());
        synthNoteOn(s.get(), 69);
        return s;
    };
    constexpr int kBlocks = 20;
    const auto alone = render(noisy().get(), 1024 * kBlocks);

    auto a = noisy();
    auto b = noisy();
    std::vector<std::int16_t> outA, outB;
    std::int16_t block[1024];
    for (int i = 0; i < kBlocks; ++i) {
        synthFillBuffer(a.get(), block, 1024);
        outA.insert(outA.end(), block, block + 1024);
        synthFillBuffer(b.get(), block, 1024);
        outB.insert(outB.end(), block, block + 1024);
    }
    EXPECT_EQ(outA, alone);
    EXPECT_EQ(outB, alone);
}
