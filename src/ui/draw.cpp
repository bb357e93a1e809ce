// Text, tiles, rectangles and lines in canvas units.
#include "ui/draw.h"

#include <cmath>

namespace {

constexpr int kFirstCode = 32;        // glyph i of the font is character 32 + i
constexpr int kFallbackCode = '?';    // drawn for a character the font lacks
constexpr float kTileSize = 8.0f;     // in the atlas
constexpr float kTileDrawn = 16.0f;   // on the canvas

// Toward zero, not down: -0.5 becomes 0, where a floor would give -1.
float trunc0(float v) { return std::trunc(v); }

// The next character of a UTF-8 text; a byte that starts no valid sequence
// counts as one unknown character.
int nextCodepoint(const unsigned char*& p)
{
    // The lead byte is consumed before any check, so a bad sequence still moves p on and the
    // callers' loops reach the terminating zero.
    const unsigned c = *p++;
    if (c < 0x80) return static_cast<int>(c);
    int extra = 0;
    unsigned cp = 0;
    // C0 and C1 could only begin overlong forms and F5 upward would pass U+10FFFF, so they end in
    // the last branch, as does a stray continuation byte.
    if (c >= 0xC2 && c <= 0xDF) {
        extra = 1;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        extra = 2;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        extra = 3;
        cp = c & 0x07;
    } else {
        return -1;
    }
    // q looks ahead while p stays put until the whole sequence has passed. The terminating zero
    // fails the continuation test, so a cut-off text is never read past its end.
    const unsigned char* q = p;
    for (int i = 0; i < extra; ++i, ++q) {
        if ((*q & 0xC0) != 0x80) return -1;  // cut short: resume at the odd byte
        // E2 82 AC goes 0x2, 0x82, 0x20AC.
        cp = (cp << 6) | (*q & 0x3F);
    }
    p = q;
    return static_cast<int>(cp);
}

int glyphIndex(const Font& font, int code)
{
    // Control characters and the -1 of a bad byte fall below the range and get '?', index 31, so
    // the font needs at least 32 glyphs.
    if (code >= kFirstCode && code < kFirstCode + font.glyphCount) return code - kFirstCode;
    return kFallbackCode - kFirstCode;
}

}  // namespace

float measureText(const UiContext* ui, const char* text)
{
    if (!text) return 0.0f;
    const Font& font = ui->font;
    float width = 0.0f;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p;) {
        width += static_cast<float>(font.glyphs[glyphIndex(font, nextCodepoint(p))].advanceX);
    }
    return width;
}

void drawText(UiContext* ui, const char* text, float x, float y, Color color)
{
    if (!ui->painter || !text) return;
    const Font& font = ui->font;
    const float size = static_cast<float>(font.baseSize);
    float penX = trunc0(x);
    const float penY = trunc0(y);
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p;) {
        const int code = nextCodepoint(p);
        const int i = glyphIndex(font, code);
        // A tab has no glyph of its own, so it stays invisible but moves the pen by the advance of
        // '?'.
        if (code != ' ' && code != '\t') {
            const Rect& src = font.recs[i];
            ui->painter->texture(font.texture, src, Rect{penX, penY, size, size}, Vec2{0, 0}, 0.0f, color);
        }
        penX += static_cast<float>(font.glyphs[i].advanceX);
    }
}

void drawTextCentred(UiContext* ui, const char* text, float centreX, float y, Color color)
{
    // With a width of 24 and centreX 100.5, the left edge is 88.5, cut to 88.
    drawText(ui, text, trunc0(centreX - trunc0(measureText(ui, text)) / 2.0f), y, color);
}

void drawTile(UiContext* ui, int index, float x, float y, Color tint)
{
    if (!ui->painter) return;
    // The index is not checked; tile 7 reads the atlas from x 56 to 64.
    const Rect src{static_cast<float>(index) * kTileSize, 0.0f, kTileSize, kTileSize};
    ui->painter->texture(ui->tiles, src, Rect{x, y, kTileDrawn, kTileDrawn}, Vec2{0, 0}, 0.0f, tint);
}

void drawRect(UiContext* ui, float x, float y, float width, float height, Color color)
{
    if (!ui->painter) return;
    // Size is truncated apart from position: x 10.6 with width 5.6 covers 10 to 15, not 16.
    ui->painter->fillRect(Rect{trunc0(x), trunc0(y), trunc0(width), trunc0(height)}, color);
}

void drawRectLines(UiContext* ui, float x, float y, float width, float height, Color color)
{
    if (!ui->painter) return;
    ui->painter->outlineRect(Rect{trunc0(x), trunc0(y), trunc0(width), trunc0(height)}, color);
}

void drawLine(UiContext* ui, float x0, float y0, float x1, float y1, Color color)
{
    if (!ui->painter) return;
    ui->painter->line(Vec2{trunc0(x0), trunc0(y0)}, Vec2{trunc0(x1), trunc0(y1)}, color);
}
