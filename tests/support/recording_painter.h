#pragma once
// A painter that draws nothing and remembers every call with its arguments,
// so a test can drive a widget, panel or menu and read what it drew.
#include <functional>
#include <string>
#include <vector>

#include "canvas/frame_recorder.h"

// A run of glyphs of the font atlas drawn side by side on one row.
struct DrawnText {
    std::string text;
    float x;
    float y;
    Color color;
};

// The drawing calls are recorded as the window's frame recorder records
// them (CallRecorder); the texture calls too.
class RecordingPainter final : public CallRecorder {
public:
    std::vector<PaintCall> calls;
    // Called after each call is recorded (for example to act as another
    // thread would between a widget's read and its write).
    std::function<void(const PaintCall&)> onCall;

    // Hands out ids 1, 2, 3, ...; width and height come from the PNG header.
    Texture loadTexture(const unsigned char* png, unsigned int length) override;
    void unloadTexture(Texture tex) override;

    // The recorded calls of one kind, in order.
    std::vector<PaintCall> of(PaintCall::Kind kind) const;
    // The texture calls that drew from texture id.
    std::vector<PaintCall> texturesFrom(int id) const;
    // Texts drawn with the font texture `fontId` (8 x 8 cells, 16 to a row,
    // cell i being character 32 + i): consecutive glyphs on one row, 8 units
    // apart, form one text; skipped cells between them read as spaces.
    std::vector<DrawnText> texts(int fontId) const;
    // Forgets the calls recorded so far (texture ids keep counting).
    void reset() { calls.clear(); }

private:
    void record(const PaintCall& call) override;
    int nextId_ = 1;
};
