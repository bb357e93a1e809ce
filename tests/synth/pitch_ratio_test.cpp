// The renderer's pitch factor against the C library: float for float the
// same, in its one-exponent form and in the four- and eight-lane forms of
// both builds of the renderer. This checks a random slice of the inputs on
// every run; bench/exactness_check.cpp checks all 2^32 of them.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "synth/pitch_ratio.h"
#include "synth/render.h"

namespace {

float reference(float t) { return static_cast<float>(std::pow(2.0, static_cast<double>(t))); }

void powers4(const float* in, float* out, int n)
{
    using V = Lanes<4>;
    for (int i = 0; i < n; i += 4) V::store(out + i, pitch_ratio::power<4>(V::loadF(in + i), V::splat(-1)));
}

__attribute__((target("avx2"))) void powers8(const float* in, float* out, int n)
{
    using V = Lanes<8>;
    for (int i = 0; i < n; i += 8) V::store(out + i, pitch_ratio::power<8>(V::loadF(in + i), V::splat(-1)));
}

// Exponents of every kind: any bit pattern (infinities, not a number and
// subnormals among them), the pitches a patch reaches, and values next to
// the points where the table index changes (k / 64).
std::vector<float> sampleInputs()
{
    std::mt19937 random(20240611u);
    std::vector<float> in;
    for (int i = 0; i < 1 << 20; ++i) in.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(random())));
    std::uniform_real_distribution<float> cents(-12000.0f, 12000.0f);
    for (int i = 0; i < 1 << 21; ++i) in.push_back(cents(random) / 1200.0f);
    for (int k = -6400; k <= 6400; ++k) {
        const float edge = static_cast<float>(k) / 64.0f;
        float below = edge, above = edge;
        for (int step = 0; step < 8; ++step) {
            below = std::nextafter(below, -INFINITY);
            above = std::nextafter(above, INFINITY);
            in.push_back(below);
            in.push_back(above);
        }
        in.push_back(edge);
    }
    for (float t : {0.0f, -0.0f, 100.0f, -100.0f, 100.00001f, -100.00001f, 1023.0f, 1024.0f, -1074.0f, -1080.0f,
                    127.99999f, 128.0f, -126.0f, -149.0f, -150.0f}) {
        in.push_back(t);
    }
    while (in.size() % 8 != 0) in.push_back(1.0f);
    return in;
}

TEST(PitchRatio, EqualsTheCLibraryFloatForFloat)
{
    const std::vector<float> in = sampleInputs();
    std::vector<float> out4(in.size()), out8(in.size());
    powers4(in.data(), out4.data(), static_cast<int>(in.size()));
    const bool wide = renderWideKernelAvailable();
    if (wide) powers8(in.data(), out8.data(), static_cast<int>(in.size()));

    long checked = 0;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const auto expected = std::bit_cast<std::uint32_t>(reference(in[i]));
        ASSERT_EQ(std::bit_cast<std::uint32_t>(pitch_ratio::powerOne(in[i])), expected) << std::hexfloat << in[i];
        ASSERT_EQ(std::bit_cast<std::uint32_t>(out4[i]), expected) << std::hexfloat << in[i];
        if (wide) {
            ASSERT_EQ(std::bit_cast<std::uint32_t>(out8[i]), expected) << std::hexfloat << in[i];
        }
        ++checked;
    }
    EXPECT_GT(checked, 3000000);
}

TEST(PitchRatio, LibraryTakesOverOnlyNearRoundingBoundariesAndOutsideTheRange)
{
    // The fast path must really carry the load: across the pitches a patch
    // reaches, the C library is asked about a few times in a million.
    std::mt19937 random(7u);
    std::uniform_real_distribution<float> cents(-12000.0f, 12000.0f);
    int library = 0;
    for (int i = 0; i < 1 << 20; ++i) {
        bool needsLibrary;
        pitch_ratio::estimateOne(cents(random) / 1200.0f, &needsLibrary);
        library += needsLibrary;
    }
    EXPECT_LT(library, 20);
    for (float t : {std::nanf(""), INFINITY, -INFINITY, 100.5f, -100.5f, 1e30f}) {
        bool needsLibrary;
        pitch_ratio::estimateOne(t, &needsLibrary);
        EXPECT_TRUE(needsLibrary) << t;
    }
}

}  // namespace
