// The tile atlas must be exactly the pixel art below: one character per
// pixel, rows top to bottom, colours from the table. The art is kept here on
// its own, apart from the generator's source, so a fault in either shows up.
#include "assets/embedded.h"
#include "platform/image.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Compares the decoded tile atlas with a drawing in text, channel by channel. artRows() splits the
// drawing into rows, colourOf() looks each character up in kPalette, and the test walks both
// pictures together, 88 x 16 pixels. The row count, the image size and each row's length are
// asserted before they are relied on as index limits.
const char* const kAtlasArt = R"(
................................................########################.....######.....
.LLLLLLL.LLL%LLL.%%LLLLL.LLLLL%%.LLLLLLL.LLLLLL%#oooooo##oooooo##oo++oo#....#oooooo#....
.L%%LLLL.LL%L%LL.%L%LLLL.LLLL%L%.LLL%%%%.LL%LLLL#o+**+o##o+**+o##o====o#...#oooooooo#...
.%LL%LL%.LL%L%LL.%LL%LLL.LLL%LL%.LLL%LLL.LLLL%LL#o+RR+o##o+GG+o##oo++oo#..#ooo====ooo#..
.%LL%LL%.L%LLL%L.%LLL%LL.LL%LLL%.LLL%LLL.LLLLLLL#o+::+o##o+::+o##o====o#.#ooo=oooo=ooo#.
.LLLL%%L.L%LLL%L.%LLLL%L.L%LLLL%.%%%%LLL.%LL%LLL#o+**+o##o+**+o##oo++oo##ooo=oooooo=ooo#
.LLLLLLL.%LLLLL%.%LLLLL%.%LLLLL%.LLLLLLL.L%LLL%L#oooooo##oooooo##o====o##oo=oooooooo=oo#
................................................#########################oo=oooooooo=oo#
........................................................................#oo=ooo+oooo=oo#
........................................................................#oo=oo+ooooo=oo#
........................................................................#ooo=+ooooo=ooo#
.........................................................................#oo+=oooo=ooo#.
.........................................................................%#+oo====ooo#..
.........................................................................%+#oooooooo#...
.........................................................................L%%#oooooo#....
.............................................................................######.....
)";

// The channels are int, so a wanted value prints as a number, where the decoded bytes need a cast.
struct PaletteEntry {
    char symbol;
    std::array<int, 4> rgba;
};

// No two symbols share a colour, so a swapped pair of symbols in the art cannot pass unnoticed.
// The '.' entry asks for zero in the colour channels too, not just in alpha.
const PaletteEntry kPalette[] = {
    {'.', {0, 0, 0, 0}},       {'#', {16, 16, 16, 255}},   {'%', {32, 32, 32, 255}},
    {'o', {64, 64, 64, 255}},  {'=', {80, 80, 80, 255}},   {':', {144, 144, 144, 255}},
    {'+', {160, 160, 160, 255}}, {'*', {176, 176, 176, 255}}, {'L', {208, 208, 208, 255}},
    {'R', {255, 0, 0, 255}},   {'G', {0, 255, 0, 255}},
};

std::vector<std::string> artRows()
{
    std::vector<std::string> rows;
    std::istringstream in(kAtlasArt);
    // The raw string starts with a line break, which yields an empty first line; skipping empty
    // lines drops it. A row lost this way from the middle of the art would show in the row count.
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) rows.push_back(line);
    return rows;
}

// Returns a pointer into the static table, or null for a character that is not in it.
const PaletteEntry* colourOf(char symbol)
{
    for (const auto& entry : kPalette)
        if (entry.symbol == symbol) return &entry;
    return nullptr;
}

TEST(SpriteAtlas, MatchesThePixelArtExactly)
{
    const std::vector<std::string> rows = artRows();
    // The loop below indexes rows 0 to 15, so a wrong count has to end the test here.
    ASSERT_EQ(rows.size(), 16u);

    DecodedImage image;
    ASSERT_EQ(platformDecodePng(sprites_png, sprites_png_len, &image), 1);
    ASSERT_EQ(image.width, 88);
    ASSERT_EQ(image.height, 16);

    int mismatches = 0;
    for (int y = 0; y < 16; ++y) {
        // Checked before the row is indexed, because a short row would be read past its end.
        ASSERT_EQ(rows[y].size(), 88u) << "art row " << y;
        for (int x = 0; x < 88; ++x) {
            const PaletteEntry* want = colourOf(rows[y][x]);
            ASSERT_NE(want, nullptr) << "unknown art character at " << x << "," << y;
            // Pixel (1, 1) starts at byte (1 * 88 + 1) * 4 = 356; the art has 'L' there, so the
            // four bytes must be 208, 208, 208, 255.
            const std::uint8_t* got = &image.rgba[(static_cast<size_t>(y) * 88 + x) * 4];
            for (int c = 0; c < 4; ++c) {
                if (got[c] != want->rgba[c]) {
                    // Channels are counted, not pixels: one wrong pixel can add up to four. After
                    // ten messages only the count goes on, and the final check reports the total.
                    ++mismatches;
                    if (mismatches <= 10)
                        ADD_FAILURE() << "pixel (" << x << ", " << y << ") channel " << c << ": got "
                                      << int(got[c]) << ", art '" << want->symbol << "' wants "
                                      << want->rgba[c];
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

} // namespace
