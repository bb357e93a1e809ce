// The bitmap-font atlas: 16 x 14 cells of 8 x 8, cell i for character code
// 32 + i, white glyphs on a transparent ground.
#include "assets/embedded.h"
#include "platform/image.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>

namespace {

// Decodes the embedded font picture and checks its size, its pixel colours, which character codes
// have ink, that no two drawn glyphs match, and that text glyphs keep a clear edge. The tests
// share one decoded image from fontAtlas(), and the glyph tests turn each cell into a 64-bit mask
// with cellBits(), so that glyphs can be compared as plain numbers. pixel() does no bounds check,
// so tests that read pixels assert the image height, and in places the width, first.
constexpr int kCell = 8;
constexpr int kColumns = 16;
constexpr int kFirstCode = 32;
constexpr int kLastCode = 255;

const DecodedImage& fontAtlas()
{
    // Decoding runs once, at the first call; later calls get the same image by reference.
    static const DecodedImage image = [] {
        DecodedImage decoded;
        platformDecodePng(font_png, font_png_len, &decoded);
        return decoded;
    }();
    return image;
}

const std::uint8_t* pixel(const DecodedImage& image, int x, int y)
{
    // Four bytes per pixel, rows without padding: in a 128-wide image, pixel (8, 16) starts at
    // byte (16 * 128 + 8) * 4 = 8224.
    return &image.rgba[(static_cast<size_t>(y) * image.width + x) * 4];
}

// The 64 pixels of one glyph cell, one bit each (lit = white and opaque).
std::uint64_t cellBits(int code)
{
    const DecodedImage& image = fontAtlas();
    const int cell = code - kFirstCode;
    // Code 65 is cell 33, so column 1 and row 2: its top left pixel is (8, 16).
    const int x0 = (cell % kColumns) * kCell;
    const int y0 = (cell / kColumns) * kCell;
    std::uint64_t bits = 0;
    // The top left pixel is bit 0 and the bottom right one bit 63, hence the 64-bit one in the
    // shift. Alpha alone decides; colours have their own test.
    for (int y = 0; y < kCell; ++y)
        for (int x = 0; x < kCell; ++x)
            if (pixel(image, x0 + x, y0 + y)[3] != 0) bits |= std::uint64_t{1} << (y * kCell + x);
    return bits;
}

TEST(FontAtlas, Is128By112)
{
    EXPECT_EQ(fontAtlas().width, 128);
    EXPECT_EQ(fontAtlas().height, 112);
    EXPECT_EQ(fontAtlas().rgba.size(), 128u * 112u * 4u);
}

TEST(FontAtlas, HoldsOnlyOpaqueWhiteAndClearPixels)
{
    const DecodedImage& image = fontAtlas();
    ASSERT_EQ(image.width, 128);
    ASSERT_EQ(image.height, 112);
    // Counts all stray pixels but reports the first five, so a wrong picture does not flood the
    // log.
    int stray = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const std::uint8_t* p = pixel(image, x, y);
            const bool white = p[0] == 255 && p[1] == 255 && p[2] == 255 && p[3] == 255;
            // A transparent pixel that still carries colour counts as stray.
            const bool clear = p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 0;
            if (!white && !clear && ++stray <= 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << int(p[0]) << ","
                              << int(p[1]) << "," << int(p[2]) << "," << int(p[3]);
        }
    EXPECT_EQ(stray, 0);
}

// Both ends are inclusive. The label also becomes the test's name, so it must be unique and made
// of letters, digits or underscores.
struct CodeRange {
    int first;
    int last;
    bool drawn;
    const char* what;
};

std::ostream& operator<<(std::ostream& out, const CodeRange& range)
{
    return out << range.what << " codes " << range.first << ".." << range.last;
}

class FontCells : public ::testing::TestWithParam<CodeRange> {};

TEST_P(FontCells, AreDrawnOrEmptyAsTheirCodesRequire)
{
    ASSERT_EQ(fontAtlas().width, 128);
    ASSERT_EQ(fontAtlas().height, 112);
    const CodeRange& range = GetParam();
    for (int code = range.first; code <= range.last; ++code) {
        if (range.drawn)
            EXPECT_NE(cellBits(code), 0u) << "code " << code << " has no lit pixel";
        else
            EXPECT_EQ(cellBits(code), 0u) << "code " << code << " should be empty";
    }
}

// The ranges join without gaps: 1 + 94 + 1 + 39 + 89 = 224 codes, one for each of the 16 x 14
// cells.
INSTANTIATE_TEST_SUITE_P(Ranges, FontCells,
                         ::testing::Values(CodeRange{32, 32, false, "space"},
                                           CodeRange{33, 126, true, "printable"},
                                           CodeRange{127, 127, true, "arrow"},
                                           CodeRange{128, 166, true, "symbols"},
                                           CodeRange{167, kLastCode, false, "unused"}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(FontAtlas, DrawnGlyphsAreAllDifferent)
{
    ASSERT_EQ(fontAtlas().height, 112);
    // emplace keeps the entry already there, so a clash reports the first code with that shape.
    std::map<std::uint64_t, int> seen;
    for (int code = 33; code <= 166; ++code) {
        const auto [it, fresh] = seen.emplace(cellBits(code), code);
        EXPECT_TRUE(fresh) << "code " << code << " looks the same as code " << it->second;
    }
}

// Text glyphs keep the cell's last column and last row clear, so characters
// set 8 units apart never touch their neighbours.
TEST(FontAtlas, TextGlyphsLeaveTheRightColumnAndBottomRowClear)
{
    ASSERT_EQ(fontAtlas().height, 112);
    std::uint64_t edge = 0;
    for (int i = 0; i < kCell; ++i) {
        edge |= std::uint64_t{1} << (i * kCell + kCell - 1);   // right column
        edge |= std::uint64_t{1} << ((kCell - 1) * kCell + i); // bottom row
    }
    for (int code = 32; code <= 127; ++code)
        EXPECT_EQ(cellBits(code) & edge, 0u) << "code " << code;
}

} // namespace
