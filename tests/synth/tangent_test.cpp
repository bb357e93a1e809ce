// The filter's tangent against the C library: float for float the same, in
// its one-argument form and in the four- and eight-lane forms of both
// builds of the renderer, and through the filter's integrator gain. This
// checks a random slice of the arguments on every run;
// bench/exactness_check.cpp checks every float of the handled range.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "synth/filter.h"
#include "synth/render.h"
#include "synth/tangent.h"

namespace {

void tangents4(const float* in, float* out, int n)
{
    using V = Lanes<4>;
    for (int i = 0; i < n; i += 4) V::store(out + i, fast_tangent::tangents<4>(V::loadF(in + i), V::splat(-1)));
}

__attribute__((target("avx2"))) void tangents8(const float* in, float* out, int n)
{
    using V = Lanes<8>;
    for (int i = 0; i < n; i += 8) V::store(out + i, fast_tangent::tangents<8>(V::loadF(in + i), V::splat(-1)));
}

// Arguments of every kind: any float of the handled range, the arguments
// the filter takes at the usual sample rates, the neighbours of the places
// where the library's steps change (2^-13, 0.6744, pi/4, pi/2) and of the
// range's ends, and any bit pattern (infinities, not a number, subnormals,
// negative numbers among them).
std::vector<float> sampleInputs()
{
    std::mt19937 random(20260101u);
    std::vector<float> in;
    const auto low = std::bit_cast<std::uint32_t>(fast_tangent::kLow);
    const auto high = std::bit_cast<std::uint32_t>(fast_tangent::kHigh);
    std::uniform_int_distribution<std::uint32_t> handled(low, high);
    for (int i = 0; i < 1 << 21; ++i) in.push_back(std::bit_cast<float>(handled(random)));
    for (float fs : {22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f}) {
        std::uniform_real_distribution<float> cutoff(20.0f, 0.499f * fs);
        for (int i = 0; i < 1 << 17; ++i) in.push_back(cutoff(random) * 3.1415927f / fs);
        in.push_back(0.499f * fs * 3.1415927f / fs);
    }
    for (float edge : {0x1p-13f, 0.6744f, 0.78539816f, 1.5707964f, fast_tangent::kLow, fast_tangent::kHigh}) {
        float below = edge, above = edge;
        for (int step = 0; step < 256; ++step) {
            in.push_back(below = std::nextafter(below, 0.0f));
            in.push_back(above = std::nextafter(above, INFINITY));
        }
    }
    for (int i = 0; i < 1 << 18; ++i) in.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(random())));
    for (float x : {0.0f, -0.0f, INFINITY, -INFINITY, std::nanf(""), 1e-30f, 3.0f, -1.0f}) in.push_back(x);
    while (in.size() % 8 != 0) in.push_back(1.0f);
    return in;
}

TEST(Tangent, EqualsTheCLibraryFloatForFloat)
{
    const std::vector<float> in = sampleInputs();
    std::vector<float> out4(in.size()), out8(in.size());
    tangents4(in.data(), out4.data(), static_cast<int>(in.size()));
    const bool wide = renderWideKernelAvailable();
    if (wide) tangents8(in.data(), out8.data(), static_cast<int>(in.size()));
    for (std::size_t i = 0; i < in.size(); ++i) {
        const auto expected = std::bit_cast<std::uint32_t>(std::tan(in[i]));
        ASSERT_EQ(std::bit_cast<std::uint32_t>(fast_tangent::tangentOne(in[i])), expected) << std::hexfloat << in[i];
        ASSERT_EQ(std::bit_cast<std::uint32_t>(out4[i]), expected) << std::hexfloat << in[i];
        if (wide) {
            ASSERT_EQ(std::bit_cast<std::uint32_t>(out8[i]), expected) << std::hexfloat << in[i];
        }
    }
}

TEST(Tangent, FilterGainsEqualTheFormulaInEveryLaneWanted)
{
    // Lanes not wanted may hold anything; the wanted ones are filterWarp's
    // floats, for every clamped cutoff of a sweep at several rates.
    using V = Lanes<4>;
    for (float fs : {8000.0f, 44100.0f, 48000.0f, 192000.0f}) {
        for (float fc = 20.0f; fc <= 0.499f * fs; fc *= 1.0007f) {
            const V::F cutoff = filterClampCutoff<4>(V::F{fc, fc * 1.5f, fc * 0.75f, fc * 3.0f}, fs);
            const V::I wanted{-1, 0, -1, -1};
            const V::F gains = filterWarps<4>(cutoff, fs, wanted);
            for (int i : {0, 2, 3}) {
                ASSERT_EQ(std::bit_cast<std::uint32_t>(gains[i]), std::bit_cast<std::uint32_t>(filterWarp(cutoff[i], fs)))
                    << fc << " Hz at " << fs;
            }
        }
    }
}

}  // namespace
