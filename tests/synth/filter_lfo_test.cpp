/*
 * Feeds filterTick and lfoTick one sample at a time at 48000 Hz and checks both what they return
 * and the state they leave behind for the next sample. Filters and LFOs come fresh from makeFilter
 * and makeLfo, so a result depends only on the ticks a test has run on that object. The filter
 * range test compares whole output sequences of two fresh filters, while the other filter tests
 * look at settled levels, at the peak or at the stored memory. The LFO tests work out the expected
 * phase from the rate and the number of ticks, which makes the order of ticks and field edits part
 * of each check.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "single_step.h"
#include "synth/filter.h"
#include "synth/lfo.h"
#include "synth/random.h"

namespace {

constexpr float kRate = 48000.0f;

Filter makeFilter(int type)
{
    Filter f{};
    f.type = type;
    f.active = 1;
    return f;
}

// Output of a fresh filter of the given type for a fixed test signal.
std::vector<float> response(int type, float cutoff, float resonance, int samples = 256)
{
    Filter f = makeFilter(type);
    std::vector<float> out;
    for (int i = 0; i < samples; ++i) {
        // A square wave of 18 high and 19 low samples, about 1297 Hz, plus a sine of about 382 Hz.
        // The sharp edges carry high frequencies as well, so a cutoff change near either end of
        // the range still alters the output.
        const float in = (i % 37 < 18 ? 1.0f : -1.0f) * 0.5f + std::sin(0.05f * static_cast<float>(i));
        out.push_back(filterTick(&f, in, cutoff, resonance, kRate));
    }
    return out;
}

// The loop runs over the length of a, so b must be at least as long; both come from response()
// with the same sample count.
float maxDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    float d = 0.0f;
    // Not a number anywhere counts as the largest difference.
    for (std::size_t i = 0; i < a.size(); ++i) {
        const float e = std::fabs(a[i] - b[i]);
        if (!(e <= d)) d = e;
    }
    return d;
}

TEST(Filter, CutoffAndResonanceAreHeldToTheirRange)
{
    // Resonances above 0.99 use the damping of 0.99 as a rounded constant, one
    // unit in the last place from what 0.99 itself computes; so "the same"
    // allows for that, while anything audible is far larger.
    struct {
        float cutoffA, resA, cutoffB, resB;
        bool same;
    } cases[] = {
        {5.0f, 0.3f, 20.0f, 0.3f, true},
        {30000.0f, 0.3f, 23952.0f, 0.3f, true},  // 0.499 x 48000
        {1000.0f, -0.5f, 1000.0f, 0.0f, true},
        {1000.0f, 1.5f, 1000.0f, 0.99f, true},
        // Not a number counts as below the range; infinities take the bound.
        {std::nanf(""), 0.3f, 20.0f, 0.3f, true},
        {1000.0f, std::nanf(""), 1000.0f, 0.0f, true},
        {INFINITY, 0.3f, 23952.0f, 0.3f, true},
        {-INFINITY, 0.3f, 20.0f, 0.3f, true},
        {1000.0f, INFINITY, 1000.0f, 0.99f, true},
        {1000.0f, -INFINITY, 1000.0f, 0.0f, true},
        // The same comparison is sensitive inside the range.
        {21.0f, 0.3f, 20.0f, 0.3f, false},
        {23000.0f, 0.3f, 23952.0f, 0.3f, false},
        {1000.0f, 0.1f, 1000.0f, 0.0f, false},
        {1000.0f, 0.98f, 1000.0f, 0.99f, false},
    };
    for (int type : {FILTER_LP, FILTER_HP, FILTER_BP}) {
        for (const auto& c : cases) {
            const float d = maxDifference(response(type, c.cutoffA, c.resA), response(type, c.cutoffB, c.resB));
            // Equal means below 1e-5 and different means above 1e-3. A result between the two
            // fails whichever answer the case expects, so a borderline difference cannot pass as
            // either.
            const bool same = d < 1e-5f;
            if (!same) {
                EXPECT_GT(d, 1e-3f);
            }
            EXPECT_EQ(same, c.same) << "type " << type << ": " << c.cutoffA << "/" << c.resA << " vs "
                                    << c.cutoffB << "/" << c.resB;
        }
    }
}

TEST(Filter, DirectCurrentResponse)
{
    struct {
        int type;
        float settled;
    } cases[] = {{FILTER_LP, 1.0f}, {FILTER_HP, 0.0f}, {FILTER_BP, 0.0f}, {3, 1.0f}};
    for (const auto& c : cases) {
        for (float resonance : {0.0f, 0.9f}) {
            Filter f = makeFilter(c.type);
            float out = 0.0f;
            // One second of constant input lets the start-up swing die away even at resonance 0.9;
            // only the last output is kept.
            for (int i = 0; i < 48000; ++i) out = filterTick(&f, 1.0f, 1000.0f, resonance, kRate);
            EXPECT_NEAR(out, c.settled, 1e-4f) << "type " << c.type << " resonance " << resonance;
        }
    }
}

TEST(Filter, BandPassGainAtCutoffIsQ)
{
    // At the cutoff the band-pass output has gain Q = 0.5 + 9.5 x resonance.
    for (float resonance : {0.0f, 0.5f, 0.99f}) {
        Filter f = makeFilter(FILTER_BP);
        float peak = 0.0f;
        for (int i = 0; i < 96000; ++i) {
            const float in = std::sin(6.2831855f * 1000.0f * static_cast<float>(i) / kRate);
            const float out = filterTick(&f, in, 1000.0f, resonance, kRate);
            // The first second is left out because the filter is still building up. At 48 samples
            // per cycle some sample lies within 3.75 degrees of each crest and reads at least 99.8
            // % of it, well inside the 1 % allowed below.
            if (i >= 48000) peak = std::max(peak, std::fabs(out));
        }
        const float q = 0.5f + 9.5f * resonance;
        EXPECT_NEAR(peak, q, q * 0.01f) << "resonance " << resonance;
    }
}

TEST(Filter, SwitchedOffPassesTheInputAndKeepsItsState)
{
    Filter f = makeFilter(FILTER_LP);
    for (int i = 0; i < 10; ++i) filterTick(&f, 1.0f, 500.0f, 0.5f, kRate);
    const float low = f.lowState, band = f.bandState;
    // With a memory of zero the checks below could not tell keeping the state from clearing it.
    ASSERT_NE(low, 0.0f);
    f.active = 0;
    EXPECT_EQ(filterTick(&f, 0.625f, 500.0f, 0.5f, kRate), 0.625f);
    EXPECT_EQ(f.lowState, low);
    EXPECT_EQ(f.bandState, band);
}

TEST(Filter, MemoryThatIsNoLongerFiniteStartsAgainFromZero)
{
    const float bad[] = {std::nanf(""), INFINITY, -INFINITY};
    for (int type : {FILTER_LP, FILTER_HP, FILTER_BP}) {
        for (float x : bad) {
            // A bad input: that sample is silent and the memory is cleared;
            // the filter then goes on as a fresh one would.
            Filter f = makeFilter(type);
            for (int i = 0; i < 50; ++i) filterTick(&f, 0.5f, 700.0f, 0.8f, kRate);
            EXPECT_EQ(filterTick(&f, x, 700.0f, 0.8f, kRate), 0.0f) << type << " " << x;
            EXPECT_EQ(f.lowState, 0.0f);
            EXPECT_EQ(f.bandState, 0.0f);
            Filter fresh = makeFilter(type);
            for (int i = 0; i < 50; ++i) {
                // Exact equality is fair here: both filters run the same arithmetic from the same
                // cleared memory, so any leftover would show.
                ASSERT_EQ(filterTick(&f, 0.5f, 700.0f, 0.8f, kRate), filterTick(&fresh, 0.5f, 700.0f, 0.8f, kRate))
                    << type << " " << x << " sample " << i;
            }

            // Memory found bad is cleared on the next sample too.
            Filter g = makeFilter(type);
            // Only one of the two memories is spoiled and the input is finite, yet both must come
            // back as zero.
            g.bandState = x;
            EXPECT_EQ(filterTick(&g, 0.5f, 700.0f, 0.8f, kRate), 0.0f);
            EXPECT_EQ(g.lowState, 0.0f);
            EXPECT_EQ(g.bandState, 0.0f);
        }
    }
}

TEST(Filter, TypeNames)
{
    const int types[] = {0, 1, 2, 3, -1};
    const char* names[] = {"LP", "HP", "BP", "??", "??"};
    for (int i = 0; i < 5; ++i) EXPECT_STREQ(filterTypeName(types[i]), names[i]);
}

Lfo makeLfo(int waveform, float rate)
{
    Lfo l{};
    l.waveform = waveform;
    l.rate = rate;
    l.active = 1;
    return l;
}

TEST(Lfo, ShapesAdvancePhaseBeforeSampling)
{
    // 12000 Hz at 48000 Hz moves a quarter cycle per sample: phases 0.25,
    // 0.5, 0.75, 0.
    struct {
        int waveform;
        // With phase p the rows are 1 - 4|p - 0.5| for the triangle, 2p - 1 for the saw, 1 - 2p
        // for the ramp and sin(2 pi p) for the sine. The last column is the wrap from 1 back to 0,
        // and waveform 7 must stay at 0 throughout.
        float values[4];
    } cases[] = {
        {WAVE_TRIANGLE, {0.0f, 1.0f, 0.0f, -1.0f}},
        {WAVE_SAW, {-0.5f, 0.0f, 0.5f, -1.0f}},
        {WAVE_RAMP, {0.5f, 0.0f, -0.5f, 1.0f}},
        {WAVE_PULSE, {1.0f, -1.0f, -1.0f, 1.0f}},  // fixed square, high half first
        {7, {0.0f, 0.0f, 0.0f, 0.0f}},
        {WAVE_SINE, {1.0f, 0.0f, -1.0f, 0.0f}},
    };
    for (const auto& c : cases) {
        Lfo l = makeLfo(c.waveform, 12000.0f);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(lfoTick(&l, kRate), c.values[i], 1e-6f) << "waveform " << c.waveform << " step " << i;
        }
    }
}

TEST(Lfo, SwitchedOffOutputsZeroAndResumesFromItsPhase)
{
    Lfo l = makeLfo(WAVE_SAW, 1.0f);
    lfoTick(&l, kRate);
    EXPECT_FLOAT_EQ(l.phase, 1.0f / 48000.0f);
    for (int i = 0; i < 999; ++i) lfoTick(&l, kRate);
    const float phase = l.phase;

    l.active = 0;
    for (int i = 0; i < 100; ++i) ASSERT_EQ(lfoTick(&l, kRate), 0.0f);
    EXPECT_EQ(l.phase, phase);

    l.active = 1;
    // The phase moves on before it is sampled, so the first output is one step past the stored
    // phase: about 2 x 1001 / 48000 - 1 = -0.958.
    EXPECT_FLOAT_EQ(lfoTick(&l, kRate), 2.0f * (phase + 1.0f / 48000.0f) - 1.0f);
}

TEST(Lfo, PhaseThatIsNoLongerFiniteStartsAgainFromZero)
{
    for (float rate : {std::nanf(""), INFINITY}) {
        for (int waveform : {WAVE_SAW, WAVE_NOISE}) {
            Lfo l = makeLfo(waveform, rate);
            l.phase = 0.3f;
            l.holdPhase = 0.6f;
            lfoTick(&l, kRate);
            EXPECT_EQ(l.phase, 0.0f) << rate << " " << waveform;
            // Only the noise waveform uses the hold accumulator, so the saw must leave its 0.6
            // alone.
            EXPECT_EQ(l.holdPhase, waveform == WAVE_NOISE ? 0.0f : 0.6f);
            // 480 / 48000 is 0.01 per sample, so a phase of exactly one step shows that the
            // restart was from 0.
            l.rate = 480.0f;
            lfoTick(&l, kRate);
            EXPECT_FLOAT_EQ(l.phase, 0.01f);
        }
    }
}

TEST(Lfo, SampleAndHoldChangesOncePerCycle)
{
    randomReset();
    Lfo l = makeLfo(WAVE_NOISE, 2.0f);
    float last = 0.0f;
    std::vector<int> changes;
    // At 2 Hz a cycle lasts 24000 samples, so this covers five cycles.
    for (int i = 1; i <= 5 * 24000; ++i) {
        const float v = lfoTick(&l, kRate);
        ASSERT_GE(v, -1.0f);
        ASSERT_LE(v, 1.0f);
        if (v != last) changes.push_back(i);
        last = v;
    }
    // The fifth change falls right at the end of the run, where rounding in the summed phase can
    // push it out, so four are enough.
    ASSERT_GE(changes.size(), 4u);
    for (std::size_t i = 1; i < changes.size(); ++i) EXPECT_NEAR(changes[i] - changes[i - 1], 24000, 2);
    // The phase keeps running alongside the hold accumulator.
    EXPECT_GT(l.phase, 0.0f);
}

}  // namespace
