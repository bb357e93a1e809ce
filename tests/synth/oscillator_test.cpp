/*
 * Checks a single oscillator on its own, from the stateless waveform formula up to the tick that
 * advances the phase by one sample and then takes the value there. The ticks get pitch, bend, duty
 * and gain as plain arguments, so expected phases can be worked out by hand as frequency / sample
 * rate. The random generator is state shared by the whole process, so the tests that depend on its
 * sequence restart it with randomReset first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "single_step.h"
#include "synth/oscillator.h"
#include "synth/random.h"

namespace {

// Expected values are compared with EXPECT_EQ, so a row must be one the float formula hits
// exactly; the sine only comes close and is checked apart, with a tolerance.
struct WaveCase {
    unsigned int waveform;
    float phase;
    float duty;
    float expected;
};

TEST(WaveformSample, ValuesAtPhases)
{
    const WaveCase cases[] = {
        {WAVE_TRIANGLE, 0.0f, 0.5f, -1.0f}, {WAVE_TRIANGLE, 0.25f, 0.5f, 0.0f},
        {WAVE_TRIANGLE, 0.5f, 0.5f, 1.0f},  {WAVE_TRIANGLE, 0.75f, 0.5f, 0.0f},
        {WAVE_SAW, 0.0f, 0.5f, -1.0f},      {WAVE_SAW, 0.75f, 0.5f, 0.5f},
        {WAVE_RAMP, 0.0f, 0.5f, 1.0f},      {WAVE_RAMP, 0.75f, 0.5f, -0.5f},
        {WAVE_PULSE, 0.29f, 0.3f, 1.0f},    {WAVE_PULSE, 0.3f, 0.3f, -1.0f},  // high part is p < duty
        {WAVE_PULSE, 0.9f, 0.95f, 1.0f},
        {WAVE_NOISE, 0.7f, 0.5f, -0.375f},  // the held value, whatever the phase
        {6, 0.25f, 0.5f, 0.0f},             {0xFFFFFFFFu, 0.25f, 0.5f, 0.0f},
    };
    // Each row passes the same held value, -0.375, so that a number with no waveform (6,
    // 0xFFFFFFFF) is seen to give silence and not the held value.
    for (const WaveCase& c : cases) {
        EXPECT_EQ(waveformSample(c.waveform, c.phase, c.duty, -0.375f), c.expected)
            << "waveform " << c.waveform << " phase " << c.phase;
    }
    EXPECT_NEAR(waveformSample(WAVE_SINE, 0.25f, 0.5f, 0.0f), 1.0f, 1e-6f);
    EXPECT_NEAR(waveformSample(WAVE_SINE, 0.75f, 0.5f, 0.0f), -1.0f, 1e-6f);
    EXPECT_NEAR(waveformSample(WAVE_SINE, 0.5f, 0.5f, 0.0f), 0.0f, 1e-6f);
}

TEST(WaveformName, NamesAndUnknown)
{
    const char* expected[] = {"Sine", "Triangle", "Saw", "Ramp", "Pulse", "Noise", "???", "???"};
    const unsigned int waveforms[] = {0, 1, 2, 3, 4, 5, 6, 0xFFFFFFFFu};
    for (int i = 0; i < 8; ++i) EXPECT_STREQ(waveformName(waveforms[i]), expected[i]);
}

// The saw serves as the probe because its output, 2 x phase - 1, shows the phase directly. The
// other fields stay zero, gain included: the tick takes its gain from the argument.
Oscillator sawAt(float phase)
{
    Oscillator o{};
    o.waveform = WAVE_SAW;
    o.phase = phase;
    return o;
}

TEST(OscillatorTick, IncrementFollowsCentsAndBend)
{
    // One unbent sample moves the phase by 440 / 48000, about 0.00917 cycles. The factor is
    // 2^(cents / 1200) x bend: 2400 cents with a bend of 0.5 gives 4 x 0.5 = 2.
    const float base = 440.0f / 48000.0f;
    struct {
        float cents, bend, factor;
    } cases[] = {{0.0f, 1.0f, 1.0f}, {1200.0f, 1.0f, 2.0f}, {-1200.0f, 1.0f, 0.5f}, {0.0f, 2.0f, 2.0f},
                 {2400.0f, 0.5f, 2.0f}};
    for (const auto& c : cases) {
        Oscillator o = sawAt(0.0f);
        const float out = oscillatorTick(&o, 440.0f, c.bend, 48000.0f, 0.5f, c.cents, 3.0f);
        // The phase advances before the sample is taken.
        EXPECT_FLOAT_EQ(o.phase, base * c.factor) << "cents " << c.cents << " bend " << c.bend;
        EXPECT_FLOAT_EQ(out, (2.0f * o.phase - 1.0f) * 3.0f);
    }
}

TEST(OscillatorTick, PhaseWrapsOnceAndOnlyNoiseMovesItsAccumulator)
{
    Oscillator o = sawAt(0.995f);
    o.noisePhase = 0.25f;
    oscillatorTick(&o, 480.0f, 1.0f, 48000.0f, 0.5f, 0.0f, 1.0f);  // increment 0.01
    EXPECT_NEAR(o.phase, 0.005f, 1e-6f);
    EXPECT_EQ(o.noisePhase, 0.25f);

    // An increment of a cycle or more (a pitch at or above the sample rate)
    // leaves only the fraction, so the phase never runs away and every
    // waveform stays within its gain.
    struct {
        // The increments are 1.5, 1.5 and 2.3 cycles: 0.5 + 1.5 = 2.0 leaves 0, 0.75 + 1.5 = 2.25
        // leaves 0.25, 0.5 + 2.3 = 2.8 leaves 0.8. Subtracting 1 just once would leave 1 or more
        // each time.
        float frequency;
        float start;
        float phase;  // after one sample
    } fast[] = {{72000.0f, 0.5f, 0.0f}, {72000.0f, 0.75f, 0.25f}, {110400.0f, 0.5f, 0.8f}};
    for (const auto& c : fast) {
        Oscillator o = sawAt(c.start);
        oscillatorTick(&o, c.frequency, 1.0f, 48000.0f, 0.5f, 0.0f, 1.0f);
        EXPECT_NEAR(o.phase, c.phase, 1e-6f) << c.frequency << " from " << c.start;
    }
    for (int waveform : {WAVE_SINE, WAVE_TRIANGLE, WAVE_SAW, WAVE_RAMP, WAVE_PULSE, WAVE_NOISE}) {
        Oscillator o = sawAt(0.0f);
        o.waveform = waveform;
        for (int i = 0; i < 4800; ++i) {
            // Note 127 two octaves up, a semitone of bend up: about 2.2 cycles a sample.
            const float out = oscillatorTick(&o, 12543.85f, 1.0594631f, 48000.0f, 0.5f, 2400.0f + 100.0f, 3.0f);
            ASSERT_GE(o.phase, 0.0f);
            ASSERT_LT(o.phase, 1.0f) << "waveform " << waveform << " sample " << i;
            ASSERT_LE(std::fabs(out), 3.0f);
        }
    }
}

TEST(OscillatorTick, PhaseThatIsNoLongerFiniteStartsAgainFromZero)
{
    // An infinite or undefined pitch leaves the accumulators at 0 rather
    // than poisoning them; the next good sample advances from there.
    for (float cents : {std::nanf(""), INFINITY}) {
        for (int waveform : {WAVE_SAW, WAVE_NOISE}) {
            Oscillator o = sawAt(0.4f);
            o.waveform = waveform;
            o.noisePhase = 0.7f;
            oscillatorTick(&o, 440.0f, 1.0f, 48000.0f, 0.5f, cents, 1.0f);
            EXPECT_EQ(o.phase, 0.0f) << cents << " " << waveform;
            // Only noise moves this second accumulator, so only noise resets it; the saw must
            // leave it at 0.7.
            EXPECT_EQ(o.noisePhase, waveform == WAVE_NOISE ? 0.0f : 0.7f);
            oscillatorTick(&o, 480.0f, 1.0f, 48000.0f, 0.5f, 0.0f, 1.0f);
            EXPECT_FLOAT_EQ(o.phase, 0.01f);
        }
    }
}

TEST(OscillatorTick, NoiseHoldsEachValueForOneCycle)
{
    randomReset();
    Oscillator o{};
    o.waveform = WAVE_NOISE;
    std::vector<int> changes;
    float last = 0.0f;
    for (int i = 1; i <= 48000; ++i) {
        const float v = oscillatorTick(&o, 100.0f, 1.0f, 48000.0f, 0.5f, 0.0f, 1.0f);
        ASSERT_GE(v, -1.0f);
        ASSERT_LE(v, 1.0f);
        if (v != last) changes.push_back(i);
        last = v;
    }
    // 100 Hz at 48000 Hz: a new value every 480 samples.
    ASSERT_GE(changes.size(), 95u);
    // The increment, 1/480, is not an exact float, so the running sum may cross a cycle one sample
    // early or late.
    for (std::size_t i = 1; i < changes.size(); ++i) {
        EXPECT_NEAR(changes[i] - changes[i - 1], 480, 1) << "change " << i;
    }
}

TEST(OscillatorInit, SetsStateAndParametersOnly)
{
    Oscillator o;
    // A non-zero fill tells a field that oscillatorInit sets to zero from one it never touches.
    // The active flag and the modulation arrays must keep the fill: callers set those themselves.
    std::memset(&o, 0x5A, sizeof o);
    Oscillator before = o;
    oscillatorInit(&o, WAVE_PULSE, 0.3f, -12.0f, 2.5f);
    EXPECT_EQ(o.phase, 0.0f);
    EXPECT_EQ(o.noiseValue, 0.0f);
    EXPECT_EQ(o.noisePhase, 0.0f);
    EXPECT_EQ(o.waveform, WAVE_PULSE);
    EXPECT_EQ(o.dutyCycle, 0.3f);
    EXPECT_EQ(o.detune, -12.0f);
    EXPECT_EQ(o.gain, 2.5f);
    EXPECT_EQ(o.octave, 0);
    EXPECT_EQ(o.active, before.active);
    EXPECT_EQ(std::memcmp(o.modRouting, before.modRouting, sizeof o.modRouting), 0);
    EXPECT_EQ(std::memcmp(o.modDepth, before.modDepth, sizeof o.modDepth), 0);
}

TEST(Random, RepeatableSequenceCoveringTheRange)
{
    randomReset();
    std::vector<int> first;
    int lo = 32767, hi = 0;
    for (int i = 0; i < 20000; ++i) {
        const int r = randomNext();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 32767);
        lo = std::min(lo, r);
        hi = std::max(hi, r);
        first.push_back(r);
    }
    // Even draws would put about 20000 x 100 / 32768 = 61 values within 100 of either end, so
    // missing an end means the range is not covered.
    EXPECT_LT(lo, 100);
    EXPECT_GT(hi, 32667);
    randomReset();
    for (int r : first) ASSERT_EQ(randomNext(), r);
}

}  // namespace
