#pragma once
// The oscillators' pitch factor, for one exponent or for a vector of them
// (written once over the lane width of synth/lanes.h; Lanes<1> for one):
// for each exponent t (cents / 1200 in single precision) exactly the float
// that
//     static_cast<float>(std::pow(2.0, static_cast<double>(t)))
// gives, at a fraction of the cost.
//
// How it stays exact: 2^t is computed in double precision as
// 2^k x 2^(j/64) x 2^r, with n = k x 64 + j the nearest integer to 64 t,
// |r| <= 1/128, 2^(j/64) from a table and 2^r from its Taylor series to the
// fifth power. The error of that double is a few units in its last place
// (far below 2^-40 of the value), and the C library's pow is within about
// half a unit. Rounding to single precision discards 29 bits; the two
// doubles round to the same float unless a rounding boundary (the midpoint
// between two floats) lies between them. So wherever the double lies within
// kBoundaryMargin units of such a midpoint, and wherever t is outside
// -100..100 or not a number, the lane is computed by the C library instead.
// That happens for about one exponent in four million.
//
// bench/exactness_check.cpp compares this with the C library for every one
// of the 2^32 float inputs, in every build; tests/synth/pitch_ratio_test.cpp
// checks a random slice of them in every test run.
#include <bit>
#include <cmath>
#include <cstdint>

#include "synth/lanes.h"

namespace pitch_ratio {

// 2^(j/64), j = 0..63, each the double nearest to the exact value.
alignas(64) inline constexpr double kTable[64] = {
    0x1.0000000000000p+0, 0x1.02c9a3e778061p+0, 0x1.059b0d3158574p+0, 0x1.0874518759bc8p+0,
    0x1.0b5586cf9890fp+0, 0x1.0e3ec32d3d1a2p+0, 0x1.11301d0125b51p+0, 0x1.1429aaea92de0p+0,
    0x1.172b83c7d517bp+0, 0x1.1a35beb6fcb75p+0, 0x1.1d4873168b9aap+0, 0x1.2063b88628cd6p+0,
    0x1.2387a6e756238p+0, 0x1.26b4565e27cddp+0, 0x1.29e9df51fdee1p+0, 0x1.2d285a6e4030bp+0,
    0x1.306fe0a31b715p+0, 0x1.33c08b26416ffp+0, 0x1.371a7373aa9cbp+0, 0x1.3a7db34e59ff7p+0,
    0x1.3dea64c123422p+0, 0x1.4160a21f72e2ap+0, 0x1.44e086061892dp+0, 0x1.486a2b5c13cd0p+0,
    0x1.4bfdad5362a27p+0, 0x1.4f9b2769d2ca7p+0, 0x1.5342b569d4f82p+0, 0x1.56f4736b527dap+0,
    0x1.5ab07dd485429p+0, 0x1.5e76f15ad2148p+0, 0x1.6247eb03a5585p+0, 0x1.6623882552225p+0,
    0x1.6a09e667f3bcdp+0, 0x1.6dfb23c651a2fp+0, 0x1.71f75e8ec5f74p+0, 0x1.75feb564267c9p+0,
    0x1.7a11473eb0187p+0, 0x1.7e2f336cf4e62p+0, 0x1.82589994cce13p+0, 0x1.868d99b4492edp+0,
    0x1.8ace5422aa0dbp+0, 0x1.8f1ae99157736p+0, 0x1.93737b0cdc5e5p+0, 0x1.97d829fde4e50p+0,
    0x1.9c49182a3f090p+0, 0x1.a0c667b5de565p+0, 0x1.a5503b23e255dp+0, 0x1.a9e6b5579fdbfp+0,
    0x1.ae89f995ad3adp+0, 0x1.b33a2b84f15fbp+0, 0x1.b7f76f2fb5e47p+0, 0x1.bcc1e904bc1d2p+0,
    0x1.c199bdd85529cp+0, 0x1.c67f12e57d14bp+0, 0x1.cb720dcef9069p+0, 0x1.d072d4a07897cp+0,
    0x1.d5818dcfba487p+0, 0x1.da9e603db3285p+0, 0x1.dfc97337b9b5fp+0, 0x1.e502ee78b3ff6p+0,
    0x1.ea4afa2a490dap+0, 0x1.efa1bee615a27p+0, 0x1.f50765b6e4540p+0, 0x1.fa7c1819e90d8p+0,
};

// Exponents handled without the C library: the results are normal floats.
constexpr float kLimit = 100.0f;

// Units in the last place of the double (2^-52 of its binade) kept clear of
// a single-precision rounding boundary. The error of the double and of the
// C library together stay below 4 (bench/exactness_check measures them).
constexpr std::int32_t kBoundaryMargin = 64;

// Adding this rounds 64 t to an integer n and leaves n + 1023 x 64 in the
// low bits, positive for every t >= -1023.
constexpr double kRoundBias = 0x1.8p52 + 1023.0 * 64.0;

constexpr double kLn2Over64 = 0x1.62e42fefa39efp-7;

// 2^t for W exponents as the double described above, lane by lane, and in
// `needsLibrary` the lanes that must come from the C library instead.
template <int W>
LANES_INLINE typename Lanes<W>::D estimate(typename Lanes<W>::F t, typename Lanes<W>::I& needsLibrary)
{
    using V = Lanes<W>;
    using D = typename V::D;
    using L = typename V::L;
    using I = typename V::I;

    const D scaled = V::widen(t) * 64.0;
    const D shifted = scaled + kRoundBias;
    const D x = scaled - (shifted - kRoundBias);  // exact, |x| <= 1/2
    const D y = x * kLn2Over64;
    const D q = 1.0 + y * (0.5 + y * (1.0 / 6.0 + y * (1.0 / 24.0 + y * (1.0 / 120.0))));
    const D p = 1.0 + y * q;

    const L biased = V::bitsOf(shifted) & 0xFFFFFFFF;  // n + 1023 x 64
    const L scale = (biased >> 6) << 52;               // the bits of 2^k
    const D d = V::gather(kTable, biased & 63) * p * V::doubleOf(scale);

    // The 29 bits that rounding to single precision discards, against the
    // pattern of a midpoint (the top one set, the rest clear).
    const I dropped = V::low32(V::bitsOf(d) & 0x1FFFFFFF);
    const I nearBoundary = V::atMost(V::asUnsigned(dropped - (0x10000000 - kBoundaryMargin)),
                                     static_cast<std::uint32_t>(2 * kBoundaryMargin));
    const I inRange = V::ge(t, -kLimit) & V::le(t, kLimit);
    needsLibrary = nearBoundary | ~inRange;
    return d;
}

// The pitch factor for W exponents at once: 2^t for the lanes in `wanted`;
// the other lanes hold no meaningful value.
template <int W>
LANES_INLINE typename Lanes<W>::F power(typename Lanes<W>::F t, typename Lanes<W>::I wanted)
{
    using V = Lanes<W>;
    typename V::I needsLibrary;
    typename V::F r = V::narrow(estimate<W>(t, needsLibrary));
    for (unsigned bits = V::laneBits(needsLibrary & wanted); bits != 0; bits &= bits - 1) {
        const int i = __builtin_ctz(bits);
        V::setLane(r, i, static_cast<float>(std::pow(2.0, static_cast<double>(V::lane(t, i)))));
    }
    return r;
}

// The same for one exponent.
inline double estimateOne(float t, bool* needsLibrary)
{
    std::int32_t needs;
    const double d = estimate<1>(t, needs);
    *needsLibrary = needs != 0;
    return d;
}
inline float powerOne(float t)
{
    bool needsLibrary;
    const double d = estimateOne(t, &needsLibrary);
    return needsLibrary ? static_cast<float>(std::pow(2.0, static_cast<double>(t))) : static_cast<float>(d);
}

}  // namespace pitch_ratio
