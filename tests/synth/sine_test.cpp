// The renderer's sine against the C library: float for float the same, in
// its one-argument form and in the four- and eight-lane forms of both
// builds of the renderer. This checks a random slice of the arguments on
// every run; bench/exactness_check.cpp checks all 2^32 of them.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "synth/render.h"
#include "synth/sine.h"

namespace {

void sines4(const float* in, float* out, int n)
{
    using V = Lanes<4>;
    for (int i = 0; i < n; i += 4) V::store(out + i, fast_sine::sines<4>(V::loadF(in + i), V::splat(-1)));
}

__attribute__((target("avx2"))) void sines8(const float* in, float* out, int n)
{
    using V = Lanes<8>;
    for (int i = 0; i < n; i += 8) V::store(out + i, fast_sine::sines<8>(V::loadF(in + i), V::splat(-1)));
}

// Arguments of every kind: any bit pattern (infinities, not a number and
// subnormals among them), the arguments the oscillators and LFOs take
// (2 pi x phase), values next to the quadrant boundaries k pi / 2 and the
// ends of the fast range.
std::vector<float> sampleInputs()
{
    std::mt19937 random(20240612u);
    std::vector<float> in;
    for (int i = 0; i < 1 << 20; ++i) in.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(random())));
    std::uniform_real_distribution<float> phase(0.0f, 1.0f);
    for (int i = 0; i < 1 << 21; ++i) in.push_back(6.2831855f * phase(random));
    for (int k = 0; k <= 4; ++k) {
        float below = static_cast<float>(k * 1.5707963267948966), above = below;
        for (int step = 0; step < 64; ++step) {
            below = std::nextafter(below, -INFINITY);
            above = std::nextafter(above, INFINITY);
            in.push_back(below);
            in.push_back(above);
        }
    }
    for (float x : {0.0f, -0.0f, fast_sine::kLow, std::nextafter(fast_sine::kLow, 0.0f), fast_sine::kHigh,
                    std::nextafter(fast_sine::kHigh, INFINITY), 6.2831855f, 3.1415927f, 1e-30f, 1e30f}) {
        in.push_back(x);
    }
    while (in.size() % 8 != 0) in.push_back(1.0f);
    return in;
}

TEST(Sine, EqualsTheCLibraryFloatForFloat)
{
    const std::vector<float> in = sampleInputs();
    std::vector<float> out4(in.size()), out8(in.size());
    sines4(in.data(), out4.data(), static_cast<int>(in.size()));
    const bool wide = renderWideKernelAvailable();
    if (wide) sines8(in.data(), out8.data(), static_cast<int>(in.size()));

    long checked = 0;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const auto expected = std::bit_cast<std::uint32_t>(std::sin(in[i]));
        ASSERT_EQ(std::bit_cast<std::uint32_t>(fast_sine::sineOne(in[i])), expected) << std::hexfloat << in[i];
        ASSERT_EQ(std::bit_cast<std::uint32_t>(out4[i]), expected) << std::hexfloat << in[i];
        if (wide) {
            ASSERT_EQ(std::bit_cast<std::uint32_t>(out8[i]), expected) << std::hexfloat << in[i];
        }
        ++checked;
    }
    EXPECT_GT(checked, 3000000);
}

TEST(Sine, LibraryTakesOverOnlyNearRoundingBoundariesAndOutsideTheRange)
{
    // The fast path must carry most of the load over the arguments the
    // oscillators take: the library sees about one in five.
    std::mt19937 random(11u);
    std::uniform_real_distribution<float> phase(0.0f, 1.0f);
    int library = 0;
    constexpr int kCount = 1 << 20;
    for (int i = 0; i < kCount; ++i) {
        bool needsLibrary;
        fast_sine::estimateOne(6.2831855f * phase(random), &needsLibrary);
        library += needsLibrary;
    }
    EXPECT_LT(library, kCount / 4);
    for (float x : {std::nanf(""), INFINITY, -INFINITY, -1.0f, 7.0f, 1e-5f}) {
        bool needsLibrary;
        fast_sine::estimateOne(x, &needsLibrary);
        EXPECT_TRUE(needsLibrary) << x;
    }
}

}  // namespace
