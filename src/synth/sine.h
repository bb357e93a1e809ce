#pragma once
// The sine of the oscillators and LFOs, for one argument or for a vector of
// them (written once over the lane width of synth/lanes.h; Lanes<1> for one):
// for each float x exactly the float that the C library's sinf gives
// (std::sin of a float), at a fraction of the cost.
//
// How it stays exact: sin(x) is computed in double precision: x reduced by
// the nearest multiple k of pi / 2 (in two parts, so the remainder r is
// exact to far below a unit in its last place), then the sine or cosine of
// r (|r| <= pi / 4) from its Taylor series, to the 13th and 14th power,
// with the sign of k's quadrant. That double is within a few hundred
// units in its last place of the exact value (2^-44 of it). The C library
// computes its float from a double of its own that is far less precise:
// on this machine up to about 0.061 units in the last place of the float
// (3.3 x 10^7 units of a double's) away from the exact value, so near a
// rounding boundary (the midpoint between two floats) the two may round
// differently. So wherever the fast double lies within kBoundaryMargin of
// such a midpoint, and wherever x is outside kLow..kHigh or not a number,
// the lane is computed by the C library instead: about one argument in
// five there.
//
// bench/exactness_check.cpp compares this with the C library for every one
// of the 2^32 float arguments, in every build; tests/synth/sine_test.cpp
// checks a random slice of them in every test run.
#include <bit>
#include <cmath>
#include <cstdint>

#include "synth/lanes.h"

namespace fast_sine {

// Arguments handled without the C library: 2^-10 up to a little more than
// 2 pi (every argument an oscillator or LFO takes but the smallest), where
// every result is a normal float.
constexpr float kLow = 0x1p-10f;
constexpr float kHigh = 6.5f;

// Units in the last place of the double (2^-52 of its binade) kept clear of
// a single-precision rounding boundary: 0.09 units of the float, half as
// much again as the largest distance at which the C library was seen to
// round otherwise (bench/exactness_check measures both).
constexpr std::int32_t kBoundaryMargin = 3 << 24;

// pi / 2 as the double nearest to it (whose last 3 bits are 0, so k times it
// is exact for k up to 7), and the rest.
constexpr double kHalfPiHigh = 0x1.921fb54442d18p0;
constexpr double kHalfPiLow = 0x1.1a62633145c07p-54;
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
// Adding this rounds to an integer and leaves it in the low bits.
constexpr double kRoundBias = 0x1.8p52;

constexpr double kS1 = -1.0 / 6.0, kS2 = 1.0 / 120.0, kS3 = -1.0 / 5040.0, kS4 = 1.0 / 362880.0,
                 kS5 = -1.0 / 39916800.0, kS6 = 1.0 / 6227020800.0;
constexpr double kC1 = -1.0 / 2.0, kC2 = 1.0 / 24.0, kC3 = -1.0 / 720.0, kC4 = 1.0 / 40320.0,
                 kC5 = -1.0 / 3628800.0, kC6 = 1.0 / 479001600.0, kC7 = -1.0 / 87178291200.0;

// sin(x) for W arguments as the double described above, lane by lane, and
// in `needsLibrary` the lanes that must come from the C library instead.
template <int W>
LANES_INLINE typename Lanes<W>::D estimate(typename Lanes<W>::F x, typename Lanes<W>::I& needsLibrary)
{
    using V = Lanes<W>;
    using D = typename V::D;
    using L = typename V::L;
    using I = typename V::I;

    const D d = V::widen(x);
    const D shifted = d * kTwoOverPi + kRoundBias;
    const D k = shifted - kRoundBias;
    const D r = (d - k * kHalfPiHigh) - k * kHalfPiLow;
    const D r2 = r * r;
    const D s = r + r * r2 * (kS1 + r2 * (kS2 + r2 * (kS3 + r2 * (kS4 + r2 * (kS5 + r2 * kS6)))));
    const D c = 1.0 + r2 * (kC1 + r2 * (kC2 + r2 * (kC3 + r2 * (kC4 + r2 * (kC5 + r2 * (kC6 + r2 * kC7))))));
    // The sine or the cosine of r by the quadrant of k, negated in the
    // lower half: bit operations, the same in every lane.
    const L quadrant = V::bitsOf(shifted) & 3;
    const L odd = -(quadrant & 1);  // all ones where the cosine is wanted
    const L sBits = V::bitsOf(s);
    const L vBits = (sBits ^ ((sBits ^ V::bitsOf(c)) & odd)) ^ ((quadrant & 2) << 62);

    // The 29 bits that rounding to single precision discards, against the
    // pattern of a midpoint (the top one set, the rest clear).
    const I dropped = V::low32(vBits & 0x1FFFFFFF);
    const I near = V::atMost(V::asUnsigned(dropped - (0x10000000 - kBoundaryMargin)),
                             static_cast<std::uint32_t>(2 * kBoundaryMargin));
    const I inRange = V::ge(x, kLow) & V::le(x, kHigh);
    needsLibrary = near | ~inRange;
    return V::doubleOf(vBits);
}

// The sines of W arguments at once: sin(x) for the lanes in `wanted`; the
// other lanes hold no meaningful value.
template <int W>
LANES_INLINE typename Lanes<W>::F sines(typename Lanes<W>::F x, typename Lanes<W>::I wanted)
{
    using V = Lanes<W>;
    typename V::I needsLibrary;
    typename V::F out = V::narrow(estimate<W>(x, needsLibrary));
    for (unsigned bits = V::laneBits(needsLibrary & wanted); bits != 0; bits &= bits - 1) {
        const int i = __builtin_ctz(bits);
        V::setLane(out, i, std::sin(V::lane(x, i)));
    }
    return out;
}

// The same for one argument.
inline double estimateOne(float x, bool* needsLibrary)
{
    std::int32_t needs;
    const double d = estimate<1>(x, needs);
    *needsLibrary = needs != 0;
    return d;
}
inline float sineOne(float x)
{
    bool needsLibrary;
    const double d = estimateOne(x, &needsLibrary);
    return needsLibrary ? std::sin(x) : static_cast<float>(d);
}

}  // namespace fast_sine
