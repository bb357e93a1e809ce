// The block renderer against the plain formulas: a reference that steps
// every voice on its own, sample by sample, through the module functions
// (envelopeTick, oscillatorTick, filterTick, lfoTick) exactly as the
// rendering rules state them, with no memory of earlier results and no
// vectors. Random patches and performances, in both builds of the renderer,
// must give the same samples bit for bit and leave the same state behind;
// with velocities and velocity sensitivities of every kind, and with note
// events that carry their times into blocks placed in time, which the
// reference takes without a time on the samples those times fall on.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "synth/envelope.h"
#include "synth/filter.h"
#include "synth/lfo.h"
#include "synth/oscillator.h"
#include "synth/params.h"
#include "synth/random.h"
#include "synth/render.h"
#include "synth_test_util.h"

namespace {

// A voice's level for its velocity: 1 - s + s (v / 127)^2, the sensitivity
// held to 0..1.
float referenceVelocityLevel(float sensitivity, int velocity)
{
    const float s = sensitivity > 1.0f ? 1.0f : (sensitivity > 0.0f ? sensitivity : 0.0f);
    const float x = static_cast<float>(velocity) / 127.0f;
    return 1.0f - s + s * (x * x);
}

std::int16_t referenceSample(float value)
{
    if (!(value == value)) return 0;
    if (value >= 32767.0f) return 32767;
    if (value <= -32768.0f) return -32768;
    return static_cast<std::int16_t>(std::lrint(value));
}

void referenceFillBuffer(Synth* synth, std::int16_t* out, int frames)
{
    const float fs = synth->sampleRate;
    const float bend =
        static_cast<float>(std::pow(2.0, static_cast<double>(synth->pitchBend * synth->pitchBendRange / 12.0f)));
    for (int i = 0; i < frames; ++i) {
        synthApplyEvents(synth);
        float source[5] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
        source[MOD_L0] = lfoTick(&synth->lfo[0], fs);
        source[MOD_L1] = lfoTick(&synth->lfo[1], fs);
        auto mod = [&source](int route) { return route >= MOD_E0 && route <= MOD_L1 ? source[route] : 0.0f; };
        float total = 0.0f;
        for (Voice& v : synth->voices) {
            if (!v.active) continue;
            source[MOD_E0] = envelopeTick(&v.ampEnv, fs);
            source[MOD_E1] = envelopeTick(&v.modEnv, fs);
            if (v.ampEnv.stage == ENV_IDLE) {
                v.active = 0;
                // A note that ends leaves its band-limited oscillators no corrections.
                for (Oscillator& o : v.osc) {
                    if (o.active && o.bandLimited) std::fill(std::begin(o.blepCarry), std::end(o.blepCarry), 0.0f);
                }
                continue;
            }
            float sum = 0.0f;
            int count = 0;
            float output[kOscillatorsPerVoice] = {};
            OscillatorCycle cycle0;  // oscillator 0's, for the sync of oscillator 1
            for (int n = 0; n < kOscillatorsPerVoice; ++n) {
                Oscillator& o = v.osc[n];
                if (!o.active) continue;
                float duty = o.dutyCycle + mod(o.modRouting[0]) * o.modDepth[0];
                if (!(duty >= 0.05f)) duty = 0.05f;
                else if (duty > 0.95f) duty = 0.95f;
                const float cents =
                    static_cast<float>(o.octave) * 1200.0f + o.detune + mod(o.modRouting[1]) * o.modDepth[1];
                float gain = o.gain + mod(o.modRouting[2]) * o.modDepth[2];
                if (!(gain >= 0.0f)) gain = 0.0f;
                else if (gain > 4.0f) gain = 4.0f;
                const OscillatorCycle* sync = n == 1 && synth->oscSync ? &cycle0 : nullptr;
                output[n] = oscillatorTick(&o, v.frequency, bend, fs, duty, cents, gain, sync, n == 0 ? &cycle0 : nullptr);
                sum += output[n];
                ++count;
            }
            float mix = count > 0 ? sum / static_cast<float>(count) : 0.0f;
            // Ring modulation: (1 - r) x average + r x product / 4.
            const float ring = synth->ringModulation > 0.0f ? std::min(synth->ringModulation, 1.0f) : 0.0f;
            if (count == 2 && ring > 0.0f) mix = (1.0f - ring) * mix + ring * (output[0] * output[1] * 0.25f);
            Filter& f = v.filter;
            mix = filterTick(&f, mix, f.cutoff + mod(f.modRouting) * f.modDepth,
                             f.resonance + mod(f.resModRouting) * f.resModDepth, fs);
            total += source[MOD_E0] * mix * referenceVelocityLevel(synth->velocitySensitivity, v.velocity);
        }
        out[i] = referenceSample(0.1f * synth->masterVolume * total * 32767.0f);
    }
}

// Random patches drawn from the parameter tables, so that every parameter
// of every group takes part, a new one as well, with no edit here.
struct PatchMaker {
    std::mt19937 random;

    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); }
    int integer(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); }
    bool chance(double p) { return std::bernoulli_distribution(p)(random); }

    // A float within its panel range, over the decades where the range spans
    // more than two (times, frequencies: short envelope stages then run
    // their course within a performance), else evenly; now and then an end
    // of the panel range or of the range the engine plays, or a value up to
    // a quarter of the panel range beyond either end, which the renderer's
    // own clamps must take alike.
    float floatValue(const ParamField& f)
    {
        if (chance(0.1)) {
            const float ends[] = {f.min, f.max, f.lowest, f.highest};
            return ends[integer(0, 3)];
        }
        const float span = f.max - f.min;
        if (chance(0.1)) return uniform(f.min - span / 4.0f, f.max + span / 4.0f);
        if (f.min > 0.0f && f.max > 100.0f * f.min) return f.min * std::pow(f.max / f.min, uniform(0.0f, 1.0f));
        return uniform(f.min, f.max);
    }

    // A whole number within the range; a choice may also be one past its
    // last value (a silent waveform, no source, a filter type read as
    // low-pass). Switches are mostly on.
    int intValue(const ParamField& f)
    {
        if (f.type == PARAM_SWITCH) return chance(0.75) ? 1 : 0;
        const int last = static_cast<int>(f.max) + (f.type == PARAM_CHOICE ? 1 : 0);
        return integer(static_cast<int>(f.min), last);
    }

    void group(void* record, const ParamGroup& g)
    {
        for (int i = 0; i < g.fieldCount; ++i) {
            const ParamField& f = g.fields[i];
            if (f.type == PARAM_FLOAT) {
                *paramFloat(record, f) = floatValue(f);
            } else {
                *paramInt(record, f) = intValue(f);
            }
        }
    }

    void patch(Synth* s)
    {
        for (const ParamGroup& g : kParamGroups) group(paramRecord(s, g), g);
        synthSyncVoices(s);
        // Now and then a voice that disagrees with the template in some of
        // its records, as between an edit and the next copy.
        if (chance(0.3)) {
            Voice& v = s->voices[integer(1, kVoiceCount - 1)];
            for (const ParamGroup& g : kParamGroups) {
                if (paramGroupInVoice(g) && chance(0.4)) group(paramRecordInVoice(&v, g), g);
            }
        }
    }
};

// What one run of a performance leaves: every sample, the voices' flags and
// stages after each block, and the synthesizer at the end.
struct Run {
    std::vector<std::int16_t> samples;
    std::vector<int> flags;
    std::unique_ptr<Synth> synth;
};

enum class Engine { Fast, Reference };

// The clock's time of the first sample of a performance.
constexpr std::int64_t kStart = 7'000'000'000;

std::int64_t timeOfSample(double sample) { return kStart + std::llround(sample * 1e9 / 48000.0); }

// A note event of a block, as the performance queues it: `at` samples into
// the block (the middle of a sample; NaN: without a time).
struct Action {
    bool on;
    int note;
    int velocity;
    double at;
};

void post(Synth* s, const Action& a, std::int64_t time)
{
    if (a.on) {
        synthNoteOn(s, a.note, a.velocity, time);
    } else {
        synthNoteOff(s, a.note, time);
    }
}

// Renders a block of a performance. The fast renderer takes the events with
// their times (when timed) into a block placed in time; the reference takes
// each without a time on the sample it is due on: where its time falls,
// never before the block's start or the event queued before it.
void renderBlock(Synth* s, Engine engine, bool timed, const std::vector<Action>& actions, std::int16_t* out,
                 int frames, std::size_t position)
{
    const double first = static_cast<double>(position);
    if (engine == Engine::Fast) {
        for (const Action& a : actions) post(s, a, timed && !std::isnan(a.at) ? timeOfSample(first + a.at) : 0);
        synthFillBuffer(s, out, frames, timed ? timeOfSample(first) : 0);
        return;
    }
    int due = 0;
    std::size_t next = 0;
    for (int pos = 0; pos < frames;) {
        for (; next < actions.size(); ++next) {
            const double at = actions[next].at;
            if (timed && !std::isnan(at)) due = std::max(due, static_cast<int>(std::floor(at)));
            if (due > pos) break;
            post(s, actions[next], 0);
        }
        const int until = next < actions.size() ? std::min(due, frames) : frames;
        referenceFillBuffer(s, out + pos, until - pos);
        pos = until;
    }
}

// A random performance, the same for a given seed: patches (some voices
// disagreeing with the template), notes of any velocity (at random places in
// their blocks, when timed), resets and pitch bend between blocks of many
// sizes.
Run perform(unsigned seed, Engine engine, bool timed)
{
    Run run;
    run.synth = makeSynth();  // also restarts the engine's random sequence
    Synth* s = run.synth.get();
    PatchMaker maker{std::mt19937(seed)};
    std::mt19937 events(seed * 7919u + 1u);
    auto chance = [&events](double p) { return std::bernoulli_distribution(p)(events); };
    auto integer = [&events](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(events); };
    for (int block = 0; block < 60; ++block) {
        if (block % 15 == 0) maker.patch(s);
        const int frames = chance(0.2) ? integer(1, 20) : integer(100, 900);
        // Resets come first: their parameter half takes effect at once.
        if (chance(0.05)) synthResetLoadedState(s);
        if (chance(0.03)) synthResetPatch(s);
        std::vector<Action> actions(static_cast<std::size_t>(integer(0, 4)));
        for (Action& a : actions) {
            a.note = integer(24, 100);
            a.on = chance(0.65);
            a.velocity = integer(1, 127);
            a.at = chance(0.2) ? std::nan("") : integer(-30, frames - 1) + 0.5;
        }
        if (chance(0.2)) s->pitchBend = std::uniform_real_distribution<float>(-1.0f, 1.0f)(events);
        const std::size_t at = run.samples.size();
        run.samples.resize(at + static_cast<std::size_t>(frames));
        renderBlock(s, engine, timed, actions, run.samples.data() + at, frames, at);
        for (const Voice& v : s->voices) {
            run.flags.push_back(v.active);
            run.flags.push_back(v.ampEnv.stage);
            run.flags.push_back(v.modEnv.stage);
        }
    }
    return run;
}

std::uint32_t bits(float x) { return std::bit_cast<std::uint32_t>(x); }

void comparePerformances(unsigned seed, bool timed = false)
{
    const Run real = perform(seed, Engine::Fast, timed);
    const Run reference = perform(seed, Engine::Reference, timed);
    ASSERT_EQ(real.samples.size(), reference.samples.size());
    std::size_t loud = 0;
    for (std::size_t i = 0; i < real.samples.size(); ++i) {
        ASSERT_EQ(real.samples[i], reference.samples[i]) << "seed " << seed << ", sample " << i;
        loud += real.samples[i] != 0;
    }
    EXPECT_GT(loud, real.samples.size() / 10) << "seed " << seed << " played mostly silence";
    ASSERT_EQ(real.flags, reference.flags) << "seed " << seed;
    // Every piece of running state ends bit for bit the same.
    for (int v = 0; v < kVoiceCount; ++v) {
        const Voice& x = real.synth->voices[v];
        const Voice& y = reference.synth->voices[v];
        for (int n = 0; n < kOscillatorsPerVoice; ++n) {
            EXPECT_EQ(bits(x.osc[n].phase), bits(y.osc[n].phase)) << seed;
            EXPECT_EQ(bits(x.osc[n].noiseValue), bits(y.osc[n].noiseValue)) << seed;
            EXPECT_EQ(bits(x.osc[n].noisePhase), bits(y.osc[n].noisePhase)) << seed;
            EXPECT_EQ(bits(x.osc[n].blepDuty), bits(y.osc[n].blepDuty)) << seed;
            for (int k = 0; k < blep::kBlepTaps; ++k) {
                EXPECT_EQ(bits(x.osc[n].blepCarry[k]), bits(y.osc[n].blepCarry[k])) << seed << " tap " << k;
            }
        }
        EXPECT_EQ(bits(x.ampEnv.level), bits(y.ampEnv.level)) << seed;
        EXPECT_EQ(bits(x.modEnv.level), bits(y.modEnv.level)) << seed;
        EXPECT_EQ(bits(x.filter.lowState), bits(y.filter.lowState)) << seed;
        EXPECT_EQ(bits(x.filter.bandState), bits(y.filter.bandState)) << seed;
    }
    for (int l = 0; l < kLfoCount; ++l) {
        EXPECT_EQ(bits(real.synth->lfo[l].phase), bits(reference.synth->lfo[l].phase)) << seed;
        EXPECT_EQ(bits(real.synth->lfo[l].holdValue), bits(reference.synth->lfo[l].holdValue)) << seed;
        EXPECT_EQ(bits(real.synth->lfo[l].holdPhase), bits(reference.synth->lfo[l].holdPhase)) << seed;
    }
}

// Notes with silences between them, in which no voice is busy: the LFOs
// (one drawing a held value from the generator many times a second) run on
// through the silences exactly as the plain formulas step them, and a note
// struck inside a silent block starts on its sample.
Run performWithSilences(Engine engine, bool timed)
{
    Run run;
    run.synth = makeSynth();
    Synth* s = run.synth.get();
    s->lfo[0] = Lfo{0.0f, 170.0f, WAVE_NOISE, 1, 0.0f, 0.0f};
    s->lfo[1] = Lfo{0.0f, 7.3f, WAVE_SINE, 1, 0.0f, 0.0f};
    Voice& t = s->voices[0];
    t.osc[0].waveform = WAVE_SAW;
    t.osc[0].modRouting[OSC_MOD_PITCH] = MOD_L1;
    t.osc[0].modDepth[OSC_MOD_PITCH] = 30.0f;
    t.osc[1].active = 1;
    t.osc[1].waveform = WAVE_NOISE;
    t.filter.active = 1;
    t.filter.cutoff = 900.0f;
    t.filter.modRouting = MOD_L0;
    t.filter.modDepth = 700.0f;
    t.ampEnv = Envelope{ENV_IDLE, 0.0f, 0.002f, 0.01f, 0.6f, 0.004f};
    synthSyncVoices(s);
    // Note-ons and -offs by block; each release ends within its block.
    const std::vector<std::vector<Action>> blocks = {
        {},
        {{true, 60, 100, 300.5}, {false, 60, 0, 500.5}},
        {},
        {{true, 64, 90, 1000.5}},
        {{false, 64, 0, 10.5}, {true, 67, 127, 613.5}, {true, 71, 50, 614.5}},
        {{false, 67, 0, 100.5}, {false, 71, 0, 101.5}},
        {},
        {{true, 72, 80, 0.5}, {false, 72, 0, 1.5}},
        {},
    };
    for (const std::vector<Action>& actions : blocks) {
        const std::size_t at = run.samples.size();
        run.samples.resize(at + 1024);
        renderBlock(s, engine, timed, actions, run.samples.data() + at, 1024, at);
        for (const Voice& v : s->voices) run.flags.push_back(v.active);
    }
    return run;
}

TEST(RenderReference, LfosRunOnThroughSilences)
{
    for (bool wide : {true, false}) {
        renderUseWideKernel(wide);
        for (bool timed : {false, true}) {
            const auto real = performWithSilences(Engine::Fast, timed);
            const auto reference = performWithSilences(Engine::Reference, timed);
            ASSERT_EQ(real.samples, reference.samples) << "wide " << wide << ", timed " << timed;
            ASSERT_EQ(real.flags, reference.flags);
            // Silent blocks (no voice left busy) between sounding ones.
            EXPECT_TRUE(std::all_of(real.samples.begin(), real.samples.begin() + 1024, [](int x) { return x == 0; }));
            EXPECT_TRUE(std::all_of(real.samples.begin() + 2048, real.samples.begin() + 3072,
                                    [](int x) { return x == 0; }));
            EXPECT_GT(std::count_if(real.samples.begin(), real.samples.end(), [](int x) { return x != 0; }), 400);
            for (int l = 0; l < kLfoCount; ++l) {
                EXPECT_EQ(bits(real.synth->lfo[l].phase), bits(reference.synth->lfo[l].phase));
                EXPECT_EQ(bits(real.synth->lfo[l].holdValue), bits(reference.synth->lfo[l].holdValue));
                EXPECT_EQ(bits(real.synth->lfo[l].holdPhase), bits(reference.synth->lfo[l].holdPhase));
            }
            EXPECT_EQ(real.synth->random, randomProcessState());
        }
    }
    renderUseWideKernel(true);
}

TEST(RenderReference, RandomPerformancesMatchThePlainFormulas)
{
    for (unsigned seed = 1; seed <= 40; ++seed) {
        comparePerformances(seed);
        if (HasFatalFailure()) return;
    }
}

TEST(RenderReference, RandomPerformancesMatchThePlainFormulasInThePlainBuild)
{
    renderUseWideKernel(false);
    for (unsigned seed = 101; seed <= 120; ++seed) {
        comparePerformances(seed);
        if (HasFatalFailure()) break;
    }
    renderUseWideKernel(true);
}

TEST(RenderReference, TimedPerformancesMatchThePlainFormulasOnTheirSamples)
{
    for (bool wide : {true, false}) {
        renderUseWideKernel(wide);
        for (unsigned seed = 201; seed <= 220; ++seed) {
            comparePerformances(seed, true);
            if (HasFatalFailure()) break;
        }
    }
    renderUseWideKernel(true);
}

}  // namespace
