#pragma once
// The voice filter: a resonant two-pole state-variable filter (trapezoidal
// integration, zero-delay feedback) with low-pass, high-pass and band-pass
// outputs. Coefficients are computed from the cutoff and resonance given for
// each sample, so both can be modulated at audio rate.
#include <cmath>

#include "synth/shared_value.h"
#include "synth/synth.h"

// One sample of the filter. cutoff (Hz) and resonance are the effective
// values after modulation; they are held to 20 Hz..0.499 x sampleRate and
// 0..0.99 here, a value that is not a number counting as below the range.
// When the filter's active flag is clear the input is returned unchanged and
// the state is left alone. A state that has become infinite or not a number
// (from an input of that kind) is cleared, and that sample is silent.
float filterTick(Filter* filter, float input, float cutoff, float resonance, float sampleRate);

// "LP", "HP", "BP", or "??" for any other type.
const char* filterTypeName(int type);

// filterTick in parts, so that the renderer can keep the coefficients of each
// voice and recompute them (the tangent above all) only when the clamped
// cutoff or the resonance changes. Together the parts compute exactly what
// filterTick does. The per-sample parts are inline for the renderer's loop.
struct FilterCoefficients {
    float k;  // damping, 1 / Q
    float a1;
    float a2;
    float a3;
};

// Cutoff raised to at least 20 Hz, then lowered to at most 0.499 x sampleRate.
// Not a number gives 20 Hz.
inline float filterClampCutoff(float cutoff, float sampleRate)
{
    float fc = cutoff >= 20.0f ? cutoff : 20.0f;
    const float top = 0.499f * sampleRate;
    if (fc > top) fc = top;
    return fc;
}

// Damping for a resonance, with the resonance held to 0..0.99. Not a number
// counts as resonance 0.
inline float filterDamping(float resonance)
{
    if (!(resonance >= 0.0f)) return 2.0f;
    if (resonance > 0.99f) return 0.10095911f;  // the value at 0.99
    // Q = 0.5 + 9.5 x resonance, k = 1 / Q.
    return 1.0f / (resonance * 9.5f + 0.5f);
}

// The prewarped integrator gain g = tan(pi x clampedCutoff / sampleRate).
float filterWarp(float clampedCutoff, float sampleRate);

// Coefficients for an integrator gain and a damping value.
inline FilterCoefficients filterCoefficients(float g, float damping)
{
    FilterCoefficients c;
    c.k = damping;
    c.a1 = 1.0f / (1.0f + g * (g + damping));
    c.a2 = g * c.a1;
    c.a3 = g * c.a2;
    return c;
}

// The filter memory after one sample; memory that is no longer finite
// starts again from zero, so one bad input cannot silence the voice for good.
// Returns 0 when it had to do so.
inline int filterUpdateState(float& low, float& band, float lp, float bp)
{
    const float nextLow = 2.0f * lp - low;
    const float nextBand = 2.0f * bp - band;
    if (!std::isfinite(nextLow) || !std::isfinite(nextBand)) {
        low = 0.0f;
        band = 0.0f;
        return 0;
    }
    low = nextLow;
    band = nextBand;
    return 1;
}

// Runs one sample with the given coefficients, whatever the active flag says.
inline float filterProcess(Filter* filter, float input, const FilterCoefficients& c)
{
    float low = loadShared(filter->lowState);
    float band = loadShared(filter->bandState);
    const float d = input - low;
    const float bp = c.a1 * band + c.a2 * d;
    const float lp = low + c.a2 * band + c.a3 * d;
    const int finite = filterUpdateState(low, band, lp, bp);
    storeShared(filter->lowState, low);
    storeShared(filter->bandState, band);
    if (!finite) return 0.0f;
    switch (loadShared(filter->type)) {
    case FILTER_HP: return input - c.k * bp - lp;
    case FILTER_BP: return bp;
    default: return lp;
    }
}
