#pragma once
// Band-limited steps and corners for the oscillators: the corrections that
// turn a waveform computed directly from its phase (oscillator.h), whose
// jumps and corners fold their harmonics above half the sample rate back
// into the audible band, into one whose spectrum ends below it.
//
// A jump of height h that happened d samples before sample j (0 <= d <= 1)
// is corrected by adding h x step(k + d) to sample j + k, k = 0 ..
// kBlepTaps - 1, where step is the band-limited step minus the ideal one:
// the integral of a minimum-phase low-pass impulse, less 1. Minimum phase
// keeps the correction causal (nothing before the jump needs changing, so
// the oscillator needs no delay) and short. A corner, where the slope
// changes by m per sample, takes m x ramp(k + d), the integral of the step
// correction; that integral does not end at 0 but at kRampEnd, which the
// triangle takes as kRampEnd x its slope at every sample (rampSlopeTerm),
// so that the part left for the taps does end at 0.
//
// The tables are built once, at start-up, in double precision, and read as
// floats; a correction is the same scalar loop wherever it is made, so the
// renderer and the plain formulas add the same floats in the same order.
#include <cstdint>

namespace blep {

constexpr int kBlepTaps = 16;    // samples a correction lasts
constexpr int kBlepPhases = 64;  // table points per sample

// Row i, column k: at t = k + i / kBlepPhases samples after the jump (row
// kBlepPhases is row 0 one column on): the taps of one fraction side by side.
struct Tables {
    float step[kBlepPhases + 1][kBlepTaps];  // band-limited step less the ideal step
    float ramp[kBlepPhases + 1][kBlepTaps];  // its integral less rampEnd
    float rampEnd;  // where the integral ends (negative: the delay of the low-pass)
};

// The tables (built before main runs).
const Tables& tables();

// Adds the correction of a jump of `height` and a corner of `slope` (change
// of slope per sample), `ago` samples before the first sample of `out`
// (held to 0..1), to out[0], out[stride], ... out[(kBlepTaps - 1) x stride].
void addCorrection(float* out, int stride, float ago, float height, float slope);

// One oscillator's discontinuities within one sample, for the waveform
// class `shape` (Triangle, Saw, Ramp or Pulse; other shapes have none):
// the phase went from `before` to `after` (`wrapped`: through 1) at
// `increment` per sample; the pulse width was `dutyBefore` at the sample
// before and is `duty` now. When `reset` is set the phase was set to 0
// `resetAgo` samples before this sample (hard sync), and `after` is the
// phase it reached from there. Adds each correction to out as addCorrection
// does.
void addDiscontinuities(float* out, int stride, int shape, float before, float after, bool wrapped, float increment,
                        float dutyBefore, float duty, bool reset, float resetAgo);

}  // namespace blep
