/*
 * Keeps every painter call in one list, in call order, and answers questions about it afterwards.
 * The texture methods build a PaintCall and pass it to record, the single place where the list
 * grows; the query methods filter that list into copies. texts goes further and turns glyph draws
 * back into strings.
 */
#include "recording_painter.h"

#include <cmath>

void RecordingPainter::record(const PaintCall& call)
{
    // Stored before the callback runs, so onCall already finds the call in the list.
    calls.push_back(call);
    if (onCall) onCall(calls.back());
}

Texture RecordingPainter::loadTexture(const unsigned char* png, unsigned int length)
{
    Texture tex{nextId_++, 0, 0};
    // The IHDR chunk follows the 8-byte signature: width and height big-endian.
    auto be32 = [&](int at) {
        return (png[at] << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3];
    };
    // The height ends at byte 24. Shorter or null data leaves the size 0 x 0 but still gets an id
    // and a recorded call.
    if (png && length >= 24) {
        tex.width = be32(16);
        tex.height = be32(20);
    }
    PaintCall c{};
    c.kind = PaintCall::Kind::LoadTexture;
    c.tex = tex;
    record(c);
    return tex;
}

void RecordingPainter::unloadTexture(Texture tex)
{
    PaintCall c{};
    c.kind = PaintCall::Kind::UnloadTexture;
    c.tex = tex;
    record(c);
}

std::vector<PaintCall> RecordingPainter::of(PaintCall::Kind kind) const
{
    std::vector<PaintCall> out;
    for (const PaintCall& c : calls) {
        if (c.kind == kind) out.push_back(c);
    }
    return out;
}

std::vector<PaintCall> RecordingPainter::texturesFrom(int id) const
{
    std::vector<PaintCall> out;
    for (const PaintCall& c : calls) {
        // Load and unload records carry a texture id too, so the kind is checked as well.
        if (c.kind == PaintCall::Kind::Texture && c.tex.id == id) out.push_back(c);
    }
    return out;
}

std::vector<DrawnText> RecordingPainter::texts(int fontId) const
{
    std::vector<DrawnText> out;
    float nextX = 0;
    for (const PaintCall& c : calls) {
        if (c.kind != PaintCall::Kind::Texture || c.tex.id != fontId) continue;
        // A source at (8, 16) is row 2, column 1: cell 33, character 65, "A".
        const int cell = static_cast<int>(c.source.y / 8) * 16 + static_cast<int>(c.source.x / 8);
        const char ch = static_cast<char>(32 + cell);
        DrawnText* run = out.empty() ? nullptr : &out.back();
        // After a glyph at x 10, nextX is 18. One at 34 on the same row adds two spaces first; one
        // at 58 is 40 units on, past the limit of 32, and starts a new text. Colour is not
        // compared: a text keeps that of its first glyph.
        const bool continues = run && c.rect.y == run->y && c.rect.x >= nextX &&
                               std::fmod(c.rect.x - nextX, 8.0f) == 0.0f &&
                               c.rect.x - nextX <= 8.0f * 4;  // at most a few skipped spaces
        if (continues) {
            run->text.append(static_cast<std::size_t>((c.rect.x - nextX) / 8), ' ');
            run->text += ch;
        } else {
            out.push_back(DrawnText{std::string(1, ch), c.rect.x, c.rect.y, c.color});
        }
        nextX = c.rect.x + 8;
    }
    return out;
}
