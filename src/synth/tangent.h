#pragma once
// The tangent of the filter's tuning (filterWarp), for one argument or for a
// vector of them (written once over the lane width of synth/lanes.h;
// Lanes<1> for one): for each float x from kLow to kHigh exactly the float
// that the C library's tanf gives (std::tan of a float), at a fraction of
// the cost where several lanes want one at once.
//
// Why it follows the library's own steps rather than rounding a precise
// value: unlike its sinf, the library's tanf is not within a small distance
// of the exactly rounded result. It computes in single precision and is off
// by up to about one unit in the last place: about one argument in 110 of
// this range gets another float than the exact tangent rounded, some of
// them with the exact value a few thousandths of a unit from a float. No
// margin around rounding boundaries (as synth/sine.h keeps) could tell
// those arguments apart. So each lane takes the library's steps, operation
// for operation in the same precision and order (lanes.h: no fused
// multiply-add), which gives its floats, errors included:
//   - above pi/4 the argument is reduced in double precision to
//     r = x - pi/2, split into two floats (the kernel then gives -1/tan(r));
//   - the kernel: below 2^-13 the argument itself (or -1/r); from 0.6744 on
//     tan(pi/4 - |r|) with the remainder of pi/4 folded in, and close to
//     pi/4 its first-order form; between, the odd polynomial to the 27th
//     power, split in two halves as the library splits it, and -1/tan
//     through a split divisor for the reduced arguments.
// Every path is computed in every lane and the lane's path picked. Outside
// kLow..kHigh, or not a number, the lane is computed by the C library.
//
// bench/exactness_check.cpp compares this with the C library for every float
// from kLow to kHigh, in every build; tests/synth/tangent_test.cpp checks a
// random slice of them in every test run (and would tell at once if the C
// library of a system computed its tangent otherwise).
#include <bit>
#include <cmath>
#include <cstdint>

#include "synth/lanes.h"

namespace fast_tangent {

// Arguments handled without the C library: every argument the filter takes
// (20 Hz up to 0.499 x the sample rate, times pi / sample rate) at sample
// rates up to a megahertz, up to a little past pi / 2.
constexpr float kLow = 0x1p-14f;
constexpr float kHigh = 1.5708f;

// The library's constants: pi / 4 rounded down and the rest, the kernel's
// thresholds, and the coefficients of tan(x) = x + x^3 (T0 + x^2 T1 + ...).
constexpr float kQuarterPi = std::bit_cast<float>(0x3f490fdau);
constexpr float kQuarterPiLow = std::bit_cast<float>(0x33222168u);
constexpr std::int32_t kTinyBits = 0x39000000;  // 2^-13
constexpr std::int32_t kWideBits = 0x3f2ca140;  // 0.6744
constexpr float kTiny = 0x1p-13f;
constexpr double kHalfPi = 0x1.921fb54442d18p0;
constexpr float kT0 = std::bit_cast<float>(0x3eaaaaabu), kT1 = std::bit_cast<float>(0x3e088889u),
                kT2 = std::bit_cast<float>(0x3d5d0dd1u), kT3 = std::bit_cast<float>(0x3cb327a4u),
                kT4 = std::bit_cast<float>(0x3c11371fu), kT5 = std::bit_cast<float>(0x3b6b6916u),
                kT6 = std::bit_cast<float>(0x3abede48u), kT7 = std::bit_cast<float>(0x3a1a26c8u),
                kT8 = std::bit_cast<float>(0x398137b9u), kT9 = std::bit_cast<float>(0x38a3f445u),
                kT10 = std::bit_cast<float>(0x3895c07au), kT11 = std::bit_cast<float>(0xb79bae5fu),
                kT12 = std::bit_cast<float>(0x37d95384u);

// Floats from their bits, lane by lane.
template <int W>
LANES_INLINE typename Lanes<W>::F floatOfBits(typename Lanes<W>::I bits)
{
    if constexpr (W == 1) {
        return std::bit_cast<float>(bits);
    } else {
        return reinterpret_cast<typename Lanes<W>::F>(bits);
    }
}

// tan(x) for W arguments as the library computes it, lane by lane, for the
// lanes from kLow to kHigh, and in `needsLibrary` the others.
template <int W>
LANES_INLINE typename Lanes<W>::F estimate(typename Lanes<W>::F x, typename Lanes<W>::I& needsLibrary)
{
    using V = Lanes<W>;
    using F = typename V::F;
    using I = typename V::I;
    using D = typename V::D;

    // Above pi/4 (the float below it) the library reduces by one pi/2, in
    // double precision, into a float and the float of what is left.
    const I reduced = V::gt(x, kQuarterPi);
    const D r = V::widen(x) - kHalfPi;
    const F high = V::narrow(r);
    const F low = V::narrow(r - V::widen(high));
    const F a = V::pick(reduced, high, x);
    const F y = V::pick(reduced, low, V::splat(0.0f));
    const F iy = V::pick(reduced, V::splat(-1.0f), V::splat(1.0f));  // 1: tan, -1: -1/tan

    const I hx = V::bitsOf(a);
    const I ix = hx & 0x7fffffff;
    const I negative = hx >> 31;
    const F sign = V::pick(negative, V::splat(-1.0f), V::splat(1.0f));
    const I tiny = ~V::gt(ix, kTinyBits - 1);
    const I wide = V::gt(ix, kWideBits - 1);

    // From 0.6744 on: the tangent of pi/4 - |a|.
    const F aPositive = V::pick(negative, -a, a);
    const F yPositive = V::pick(negative, -y, y);
    const F z0 = kQuarterPi - aPositive;
    const F w0 = kQuarterPiLow - yPositive;
    const F folded = w0 + z0;
    const I nearQuarter = wide & V::lt(folded, kTiny) & V::gt(folded, -kTiny);

    const F t = V::pick(wide, folded, a);
    const F ty = V::pick(wide, V::splat(0.0f), y);
    const F z = t * t;
    const F s = t * z;
    const F w = z * z;
    const F even = ((((((w * kT12 + kT10) * w + kT8) * w + kT6) * w + kT4) * w + kT2));
    const F odd = ((((w * kT11 + kT9) * w + kT7) * w + kT5) * w + kT3) * w + kT1;
    const F sum = even * z + odd;
    F rest = ty + ((sum * s + ty) * z);
    rest = s * kT0 + rest;
    const F tangent = t + rest;

    // The paths' results.
    const F tinyResult = V::pick(reduced, -1.0f / a, a);
    const F nearResult = (sign * iy) * (1.0f - (iy + iy) * folded);
    const F d = t - (tangent * tangent / (tangent + iy) - rest);
    const F wideResult = sign * (iy - (d + d));
    // -1 / tangent, through a divisor cut to its top 12 bits.
    const F inverse = -1.0f / tangent;
    const F cut = floatOfBits<W>(V::bitsOf(tangent) & static_cast<std::int32_t>(0xfffff000));
    const F cutRest = rest - (cut - t);
    const F cutInverse = floatOfBits<W>(V::bitsOf(inverse) & static_cast<std::int32_t>(0xfffff000));
    const F one = cut * cutInverse + 1.0f;
    const F inverseResult = cutInverse + (cutRest * cutInverse + one) * inverse;

    F out = V::pick(reduced, inverseResult, tangent);
    out = V::pick(wide, wideResult, out);
    out = V::pick(nearQuarter, nearResult, out);
    out = V::pick(tiny, tinyResult, out);
    needsLibrary = ~(V::ge(x, kLow) & V::le(x, kHigh));
    return out;
}

// The tangents of W arguments at once: tan(x) for the lanes in `wanted`;
// the other lanes hold no meaningful value.
template <int W>
LANES_INLINE typename Lanes<W>::F tangents(typename Lanes<W>::F x, typename Lanes<W>::I wanted)
{
    using V = Lanes<W>;
    typename V::I needsLibrary;
    typename V::F out = estimate<W>(x, needsLibrary);
    for (unsigned bits = V::laneBits(needsLibrary & wanted); bits != 0; bits &= bits - 1) {
        const int i = __builtin_ctz(bits);
        V::setLane(out, i, std::tan(V::lane(x, i)));
    }
    return out;
}

// The same for one argument.
inline float tangentOne(float x)
{
    std::int32_t needsLibrary;
    const float t = estimate<1>(x, needsLibrary);
    return needsLibrary ? std::tan(x) : t;
}

}  // namespace fast_tangent
