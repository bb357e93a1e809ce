#pragma once
// The voice filter: a resonant two-pole state-variable filter (trapezoidal
// integration, zero-delay feedback) with low-pass, high-pass and band-pass
// outputs. Coefficients are computed from the cutoff and resonance given for
// each sample, so both can be modulated at audio rate.
//
// Each part is written once, for W lanes side by side (synth/lanes.h): the
// block renderer runs the parts on vectors of voices, keeping each voice's
// integrator gain and recomputing it (the tangent above all) only when the
// clamped cutoff changes, for every lane that changed at once.
#include "synth/lanes.h"
#include "synth/param_table.h"
#include "synth/synth.h"
#include "synth/tangent.h"

// "LP", "HP", "BP", or "??" for any other type.
const char* filterTypeName(int type);
// The same names, by filter type.
constexpr int kFilterTypeCount = 3;
extern const char* const kFilterTypeNames[kFilterTypeCount];

// A filter type as the filter treats it: any number but HP and BP is LP.
inline int filterTypeClass(int type) { return type == FILTER_HP || type == FILTER_BP ? type : FILTER_LP; }

// Cutoff raised to at least the bottom of its panel range (20 Hz), then
// lowered to at most 0.499 x sampleRate, lane by lane. Not a number gives
// 20 Hz.
template <int W>
LANES_INLINE typename Lanes<W>::F filterClampCutoff(typename Lanes<W>::F cutoff, float sampleRate)
{
    using V = Lanes<W>;
    constexpr float bottom = kFilterRanges[FILTER_PARAM_CUTOFF].min;
    const float top = 0.499f * sampleRate;
    const typename V::F fc = V::pick(V::ge(cutoff, bottom), cutoff, V::splat(bottom));
    return V::pick(V::gt(fc, top), V::splat(top), fc);
}

// Damping 1 / Q for a resonance held to its range 0..0.99, Q = 0.5 + 9.5 x
// resonance, lane by lane. Not a number counts as resonance 0.
template <int W>
LANES_INLINE typename Lanes<W>::F filterDamping(typename Lanes<W>::F resonance)
{
    using V = Lanes<W>;
    constexpr ParamRange range = kFilterRanges[FILTER_PARAM_RESONANCE];
    static_assert(range.min == 0.0f && range.max == 0.99f, "the damping at the limits is written for 0..0.99");
    // Above the range: 1 / 9.905, the damping of 0.99 to the nearest float
    // (the formula at 0.99 gives the float above it).
    const typename V::F k =
        V::pick(V::gt(resonance, range.max), V::splat(0.10095911f), 1.0f / (resonance * 9.5f + 0.5f));
    return V::pick(V::ge(resonance, range.min), k, V::splat(2.0f));
}

// The prewarped integrator gain g = tan(pi x clampedCutoff / sampleRate).
float filterWarp(float clampedCutoff, float sampleRate);

// The same for W lanes at once, float for float (the tangent of
// synth/tangent.h), for the lanes in `wanted`; the others hold no
// meaningful value.
template <int W>
LANES_INLINE typename Lanes<W>::F filterWarps(typename Lanes<W>::F clampedCutoff, float sampleRate,
                                              typename Lanes<W>::I wanted)
{
    return fast_tangent::tangents<W>(clampedCutoff * 3.1415927f / sampleRate, wanted);
}

// Coefficients for an integrator gain g and a damping k, lane by lane.
template <int W>
struct FilterCoefficients {
    typename Lanes<W>::F k;  // damping, 1 / Q
    typename Lanes<W>::F a1;
    typename Lanes<W>::F a2;
    typename Lanes<W>::F a3;
};

template <int W>
LANES_INLINE FilterCoefficients<W> filterCoefficients(typename Lanes<W>::F g, typename Lanes<W>::F damping)
{
    FilterCoefficients<W> c;
    c.k = damping;
    c.a1 = 1.0f / (1.0f + g * (g + damping));
    c.a2 = g * c.a1;
    c.a3 = g * c.a2;
    return c;
}

// One sample through the filter memory (low, band), lane by lane, returning
// the output of the type: `common` is the type class every lane shares, or
// kMixedLanes, in which case `type` gives each lane's. Memory that is
// no longer finite starts again from zero, so one bad input cannot silence
// the voice for good, and that sample's output is 0.
template <int W>
LANES_INLINE typename Lanes<W>::F filterRun(typename Lanes<W>::F& low, typename Lanes<W>::F& band,
                                            typename Lanes<W>::F input, const FilterCoefficients<W>& c, int common,
                                            typename Lanes<W>::I type)
{
    using V = Lanes<W>;
    using F = typename V::F;
    const F d = input - low;
    const F bp = c.a1 * band + c.a2 * d;
    const F lp = low + c.a2 * band + c.a3 * d;
    const F nextLow = 2.0f * lp - low;
    const F nextBand = 2.0f * bp - band;
    const typename V::I finite = V::isFinite(nextLow) & V::isFinite(nextBand);
    low = V::pick(finite, nextLow, V::splat(0.0f));
    band = V::pick(finite, nextBand, V::splat(0.0f));

    F out;
    switch (common) {
    case FILTER_LP: out = lp; break;
    case FILTER_HP: out = input - c.k * bp - lp; break;
    case FILTER_BP: out = bp; break;
    default:
        out = lp;
        out = V::pick(V::equals(type, FILTER_HP), input - c.k * bp - lp, out);
        out = V::pick(V::equals(type, FILTER_BP), bp, out);
    }
    return V::pick(finite, out, V::splat(0.0f));
}
