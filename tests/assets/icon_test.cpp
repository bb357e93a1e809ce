// The window icon: a grey cogwheel with teeth round its rim and a
// three-spoke hub, on a fully transparent ground.
#include "assets/embedded.h"
#include "platform/image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 128;
constexpr double kCentre = (kSize - 1) / 2.0;
constexpr double kPi = 3.14159265358979323846;

const DecodedImage& icon()
{
    static const DecodedImage image = [] {
        DecodedImage decoded;
        platformDecodePng(icon_png, icon_png_len, &decoded);
        return decoded;
    }();
    return image;
}

const std::uint8_t* pixel(int x, int y)
{
    return &icon().rgba[(static_cast<size_t>(y) * kSize + x) * 4];
}

bool isGrey(const std::uint8_t* p)
{
    return std::abs(p[0] - p[1]) <= 2 && std::abs(p[1] - p[2]) <= 2 && std::abs(p[0] - p[2]) <= 2;
}

// Opacity sampled round a circle about the centre, starting straight up.
std::vector<bool> opaqueRound(double radius, int samples)
{
    std::vector<bool> ring;
    for (int i = 0; i < samples; ++i) {
        const double a = 2.0 * kPi * i / samples;
        const int x = static_cast<int>(std::lround(kCentre + radius * std::sin(a)));
        const int y = static_cast<int>(std::lround(kCentre - radius * std::cos(a)));
        ring.push_back(pixel(x, y)[3] == 255);
    }
    return ring;
}

// Number of separate transparent stretches round a closed ring of samples.
int openings(const std::vector<bool>& ring)
{
    int count = 0;
    for (size_t i = 0; i < ring.size(); ++i)
        if (!ring[i] && ring[(i + ring.size() - 1) % ring.size()]) ++count;
    return count;
}

class WindowIcon : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(icon().width, kSize);
        ASSERT_EQ(icon().height, kSize);
        ASSERT_EQ(icon().rgba.size(), static_cast<size_t>(kSize) * kSize * 4);
    }
};

TEST_F(WindowIcon, CornersAreFullyTransparent)
{
    const int corners[4][2] = {{0, 0}, {kSize - 8, 0}, {0, kSize - 8}, {kSize - 8, kSize - 8}};
    for (const auto& c : corners)
        for (int y = c[1]; y < c[1] + 8; ++y)
            for (int x = c[0]; x < c[0] + 8; ++x)
                EXPECT_EQ(pixel(x, y)[3], 0) << "at " << x << "," << y;
}

TEST_F(WindowIcon, CentreIsOpaqueGrey)
{
    for (int y = 61; y <= 66; ++y)
        for (int x = 61; x <= 66; ++x) {
            const std::uint8_t* p = pixel(x, y);
            EXPECT_EQ(p[3], 255) << "at " << x << "," << y;
            EXPECT_TRUE(isGrey(p)) << "at " << x << "," << y;
        }
}

TEST_F(WindowIcon, HasNoColouredPixels)
{
    int coloured = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            if (pixel(x, y)[3] != 0 && !isGrey(pixel(x, y))) ++coloured;
    EXPECT_EQ(coloured, 0);
}

TEST_F(WindowIcon, IsShadedRatherThanFlat)
{
    int darkest = 255, brightest = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            if (pixel(x, y)[3] == 255) {
                darkest = std::min<int>(darkest, pixel(x, y)[0]);
                brightest = std::max<int>(brightest, pixel(x, y)[0]);
            }
    EXPECT_GE(brightest - darkest, 96);
}

struct RingCase {
    double radius; // fraction of half the icon's size
    int minOpenings;
    int maxOpenings;
    const char* what;
};

std::ostream& operator<<(std::ostream& out, const RingCase& ring)
{
    return out << ring.what << " ring at " << ring.radius;
}

class IconRings : public WindowIcon, public ::testing::WithParamInterface<RingCase> {};

// Circles about the centre: between hub and rim they cross the three spokes,
// on the rim they stay on metal all the way round, among the teeth they pass
// in and out of every tooth.
TEST_P(IconRings, CrossMetalAndOpeningsAsTheWheelRequires)
{
    const RingCase& ring = GetParam();
    const std::vector<bool> samples = opaqueRound(ring.radius * kSize / 2.0, 720);
    EXPECT_TRUE(std::any_of(samples.begin(), samples.end(), [](bool b) { return b; }));
    EXPECT_GE(openings(samples), ring.minOpenings);
    EXPECT_LE(openings(samples), ring.maxOpenings);
}

INSTANTIATE_TEST_SUITE_P(Wheel, IconRings,
                         ::testing::Values(RingCase{0.40, 3, 3, "spokes"},
                                           RingCase{0.66, 0, 0, "rim"},
                                           RingCase{0.85, 8, 24, "teeth"}),
                         [](const auto& info) { return std::string(info.param.what); });

} // namespace
