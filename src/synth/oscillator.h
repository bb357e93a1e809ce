#pragma once
// Oscillators: a phase accumulator that runs from 0 to 1 once per cycle, six
// waveforms computed directly from the phase, and a pitched sample-and-hold
// noise source.
//
// Each step is written once, for W lanes side by side (synth/lanes.h): the
// block renderer runs it on vectors of voices, and the one-oscillator
// functions below (phaseAdvance, waveformSample) are the same step at
// width 1.
#include "synth/blep.h"
#include "synth/lanes.h"
#include "synth/param_table.h"
#include "synth/pitch_ratio.h"
#include "synth/shared_value.h"
#include "synth/sine.h"
#include "synth/synth.h"

// The waveform class of a waveform number outside 0..5: silent.
constexpr int kSilentWaveform = 6;

// A waveform number as the renderer treats it: 0..5, or kSilentWaveform.
inline int waveformClass(int waveform)
{
    return waveform >= WAVE_SINE && waveform <= WAVE_NOISE ? waveform : kSilentWaveform;
}

// The sine of 2 pi x phase, in the lanes of `wanted` (the others hold no
// meaningful value): float for float the C library's sine of the float
// 6.2831855 x phase (synth/sine.h).
template <int W>
LANES_INLINE typename Lanes<W>::F sineOfPhase(typename Lanes<W>::F phase, typename Lanes<W>::I wanted)
{
    // One lane takes the sine through a function of its own, which the
    // compiler may leave out of line: most single-lane callers are loops
    // that want their registers.
    if constexpr (W == 1) {
        (void)wanted;
        return fast_sine::sineOne(6.2831855f * phase);
    } else {
        return fast_sine::sines<W>(6.2831855f * phase, wanted);
    }
}

// One waveform at a phase, lane by lane, for the waveform class `shape`.
// The pulse is high while the phase is below the duty cycle; Noise is the
// value the lane holds. The sine is computed for the lanes in `wanted` only.
template <int W, int shape>
LANES_INLINE typename Lanes<W>::F waveformShape(const typename Lanes<W>::F& phase, const typename Lanes<W>::F& duty,
                                                const typename Lanes<W>::F& noise, const typename Lanes<W>::I& wanted)
{
    using V = Lanes<W>;
    if constexpr (shape == WAVE_SINE) return sineOfPhase<W>(phase, wanted);
    if constexpr (shape == WAVE_TRIANGLE) return V::pick(V::lt(phase, 0.5f), 4.0f * phase - 1.0f, 3.0f - 4.0f * phase);
    if constexpr (shape == WAVE_SAW) return 2.0f * phase - 1.0f;
    if constexpr (shape == WAVE_RAMP) return 1.0f - 2.0f * phase;
    if constexpr (shape == WAVE_PULSE) return V::pick(V::lt(phase, duty), V::splat(1.0f), V::splat(-1.0f));
    if constexpr (shape == WAVE_NOISE) return noise;
    if constexpr (shape == kSilentWaveform) return V::splat(0.0f);
}

// The waveforms at a phase, lane by lane. `common` is the class every lane
// shares, or kMixedLanes, in which case `waveform` gives each lane's
// number. Only the lanes in `wanted` are computed.
template <int W>
LANES_INLINE typename Lanes<W>::F waveformValues(int common, typename Lanes<W>::I waveform, typename Lanes<W>::F phase,
                                                 typename Lanes<W>::F duty, typename Lanes<W>::F noise,
                                                 typename Lanes<W>::I wanted)
{
    using V = Lanes<W>;
    switch (common) {
    case WAVE_SINE: return waveformShape<W, WAVE_SINE>(phase, duty, noise, wanted);
    case WAVE_TRIANGLE: return waveformShape<W, WAVE_TRIANGLE>(phase, duty, noise, wanted);
    case WAVE_SAW: return waveformShape<W, WAVE_SAW>(phase, duty, noise, wanted);
    case WAVE_RAMP: return waveformShape<W, WAVE_RAMP>(phase, duty, noise, wanted);
    case WAVE_PULSE: return waveformShape<W, WAVE_PULSE>(phase, duty, noise, wanted);
    case WAVE_NOISE: return waveformShape<W, WAVE_NOISE>(phase, duty, noise, wanted);
    case kSilentWaveform: return waveformShape<W, kSilentWaveform>(phase, duty, noise, wanted);
    default: break;
    }
    // Lanes that differ: each shape where a lane plays it, the sine only
    // where some lane does (silent lanes keep 0).
    typename V::F w = V::splat(0.0f);
    w = V::pick(V::equals(waveform, WAVE_TRIANGLE), waveformShape<W, WAVE_TRIANGLE>(phase, duty, noise, wanted), w);
    w = V::pick(V::equals(waveform, WAVE_SAW), waveformShape<W, WAVE_SAW>(phase, duty, noise, wanted), w);
    w = V::pick(V::equals(waveform, WAVE_RAMP), waveformShape<W, WAVE_RAMP>(phase, duty, noise, wanted), w);
    w = V::pick(V::equals(waveform, WAVE_PULSE), waveformShape<W, WAVE_PULSE>(phase, duty, noise, wanted), w);
    w = V::pick(V::equals(waveform, WAVE_NOISE), waveformShape<W, WAVE_NOISE>(phase, duty, noise, wanted), w);
    const typename V::I sine = wanted & V::equals(waveform, WAVE_SINE);
    if (V::anyLane(sine)) w = V::pick(sine, waveformShape<W, WAVE_SINE>(phase, duty, noise, sine), w);
    return w;
}

// The value of one waveform at one phase. A waveform number outside 0..5 is
// silent (0).
LANES_INLINE float waveformSample(unsigned int waveform, float phase, float dutyCycle, float noiseValue)
{
    const int number = waveform <= 5u ? static_cast<int>(waveform) : kSilentWaveform;
    return waveformValues<1>(number, number, phase, dutyCycle, noiseValue, -1);
}

// One step of a phase accumulator, lane by lane: adds the increment and
// subtracts 1 once when the sum reaches 1; `wrapped` tells where it did. An
// increment of a whole cycle or more (a pitch at or above the sample rate: a
// high note two octaves up with its pitch modulated up) would leave the phase
// above 1 and growing, and the waveforms far outside -1..+1; such a phase
// keeps only its fraction (exact: x - trunc(x) is representable for every
// float below 2^23; from there on every float is whole). An accumulator that
// is no longer finite (after an increment that was infinite or not a number)
// starts again from 0, so that one bad pitch or rate is not kept for ever.
template <int W>
LANES_INLINE typename Lanes<W>::F phaseStep(typename Lanes<W>::F phase, typename Lanes<W>::F increment,
                                            typename Lanes<W>::I& wrapped)
{
    using V = Lanes<W>;
    typename V::F next = phase + increment;
    wrapped = V::ge(next, 1.0f);
    next = V::pick(wrapped, next - 1.0f, next);
    const typename V::I still = V::ge(next, 1.0f);  // a cycle or more per sample: rare
    if (V::anyLane(still)) next = V::pick(still, V::fraction(next), next);
    return V::pick(V::isFinite(next), next, V::splat(0.0f));
}

// phaseStep for one accumulator; returns whether it wrapped.
inline bool phaseAdvance(float& phase, float increment)
{
    std::int32_t wrapped;
    phase = phaseStep<1>(phase, increment, wrapped);
    return wrapped != 0;
}

// A value held to low..high, lane by lane; a value that is not a number
// goes to the lower bound.
template <int W>
LANES_INLINE typename Lanes<W>::F clampToRange(typename Lanes<W>::F x, float low, float high)
{
    using V = Lanes<W>;
    return V::pick(V::ge(x, low), V::pick(V::gt(x, high), V::splat(high), x), V::splat(low));
}

// Pulse width and gain after modulation, held to their panel ranges
// (0.05..0.95 and 0..4).
template <int W>
LANES_INLINE typename Lanes<W>::F oscillatorClampDuty(typename Lanes<W>::F duty)
{
    constexpr ParamRange range = kOscillatorRanges[OSC_PARAM_DUTY_CYCLE];
    return clampToRange<W>(duty, range.min, range.max);
}
template <int W>
LANES_INLINE typename Lanes<W>::F oscillatorClampGain(typename Lanes<W>::F gain)
{
    constexpr ParamRange range = kOscillatorRanges[OSC_PARAM_GAIN];
    return clampToRange<W>(gain, range.min, range.max);
}

// Pitch factor for an offset in cents: 2^(cents / 1200), the division in
// single precision, the power as the C library's pow gives it in double
// precision, rounded to single (synth/pitch_ratio.h, float for float).
inline float oscillatorPitchRatio(float cents) { return pitch_ratio::powerOne(cents / 1200.0f); }

// The phase increment per sample, ratio x frequency x bend / sampleRate,
// lane by lane.
template <int W>
LANES_INLINE typename Lanes<W>::F oscillatorIncrements(typename Lanes<W>::F ratio, typename Lanes<W>::F frequency,
                                                       float bend, float sampleRate)
{
    return ratio * frequency * bend / sampleRate;
}

// How many samples ago a phase that has just wrapped to `phase` passed 1,
// at most 1 (where oscillator 1 starts again under hard sync).
template <int W>
LANES_INLINE typename Lanes<W>::F oscillatorSyncAgo(typename Lanes<W>::F phase, typename Lanes<W>::F increment)
{
    using V = Lanes<W>;
    const typename V::F ago = phase / increment;
    return V::pick(V::lt(ago, 1.0f), ago, V::splat(1.0f));
}

// What a band-limited triangle adds at every sample beside the corrections
// of its corners: the end of the ramp correction (blep.h) times its slope
// per sample.
template <int W>
LANES_INLINE typename Lanes<W>::F triangleSlope(typename Lanes<W>::F phase, typename Lanes<W>::F increment)
{
    using V = Lanes<W>;
    const typename V::F slope = V::pick(V::lt(phase, 0.5f), V::splat(4.0f), V::splat(-4.0f));
    return blep::tables().rampEnd * (slope * increment);
}

// The ring modulation amount as the renderer plays it: 0..1, 0 for a value
// that is not a number.
inline float oscillatorRingAmount(float ring) { return ring > 0.0f ? (ring < 1.0f ? ring : 1.0f) : 0.0f; }

// A voice's mix of both oscillators under ring modulation: (1 - ring) x
// their average + ring x their product / 4 (each output after its gain; the
// quarter brings the product of two full-gain outputs, up to 16, to the
// average's range of 4).
template <int W>
LANES_INLINE typename Lanes<W>::F oscillatorRing(typename Lanes<W>::F average, typename Lanes<W>::F output0,
                                                 typename Lanes<W>::F output1, float ring)
{
    return (1.0f - ring) * average + ring * (output0 * output1 * 0.25f);
}

// Sets the running state to the start of a cycle and the given parameters;
// active, modRouting and modDepth are left as they are.
void oscillatorInit(Oscillator* oscillator, int waveform, float dutyCycle, float detune, float gain);

// Display name of a waveform: "Sine" ... "Noise", "???" for anything else.
const char* waveformName(unsigned int waveform);
// The same names, by waveform number.
constexpr int kWaveformCount = 6;
extern const char* const kWaveformNames[kWaveformCount];
