#pragma once
// Scripted frames of the synth panels: a real synthesizer and MIDI input
// manager, the user-interface context on a recording painter, the camera of
// the start-up window (zoom 1, canvas origin at pixel (8, 8)), and the panels
// placed as the frame loop places them.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "input_script.h"
#include "midi/midi.h"
#include "midi_input/midi_input.h"
#include "recording_painter.h"
#include "synth/shared_value.h"
#include "synth/synth.h"
#include "ui/frame.h"
#include "ui/panels.h"
#include "ui/toolkit.h"
#include "ui/viewport.h"

class PanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        synthInit(synth.get(), 48000.0f);
        midiInit(midi.get(), synth.get());
        recomputeViewPort(&camera, kCanvasWidth, kCanvasHeight, kCanvasMargin, 1036, 726);
        uiInit(ui.get(), midi.get(), &camera, &painter);
        ui->input = &in.snapshot();
        tilesId = ui->tiles.id;
        fontId = ui->font.texture.id;
    }
    void TearDown() override { midiClose(midi.get()); }

    // One frame of the synth panels, in the frame loop's order and places,
    // with the frame's first and last steps (the value readout last); the
    // painter holds only this frame's drawing afterwards.
    void frame()
    {
        painter.reset();
        uiFrameBegin(ui.get(), synth.get(), midi.get());
        uiSynthPanels(ui.get(), synth.get());
        readoutFrom = painter.calls.size();
        uiFrameEnd(ui.get());
    }

    // A press at (x, y) in one frame, released in the next.
    void click(float x, float y)
    {
        in.nextFrame().mouseAt(x, y).press();
        frame();
        in.nextFrame().release();
        frame();
    }

    // The tile drawn with its top-left corner at (x, y) in the last frame:
    // its index and tint; index -1 when there is none.
    struct DrawnTile {
        int index;
        Color tint;
    };
    DrawnTile tileAt(float x, float y) const
    {
        for (const PaintCall& c : painter.texturesFrom(tilesId)) {
            if (c.rect.x == x && c.rect.y == y && c.rect.width == 16 && c.source.width == 8) {
                return DrawnTile{static_cast<int>(c.source.x / 8), c.color};
            }
        }
        return DrawnTile{-1, {}};
    }

    // The characters drawn side by side on row y from x on in the last frame
    // (a single skipped cell reads as a space), and the colours they were
    // drawn in (one entry per colour change).
    struct TextAt {
        std::string text;
        std::vector<Color> colors;
    };
    TextAt textAt(float x, float y) const { return textSince(0, x, y); }
    // As textAt, over the painter calls from index `first` on.
    TextAt textSince(std::size_t first, float x, float y) const
    {
        TextAt out;
        float next = x;
        for (std::size_t i = first; i < painter.calls.size(); ++i) {
            const PaintCall& c = painter.calls[i];
            if (c.kind != PaintCall::Kind::Texture || c.tex.id != fontId || c.rect.y != y) continue;
            if (c.rect.x == next + 8 && !out.text.empty()) {
                out.text += ' ';
                next += 8;
            }
            if (c.rect.x != next) continue;
            const int cell = static_cast<int>(c.source.y / 8) * 16 + static_cast<int>(c.source.x / 8);
            out.text += static_cast<char>(32 + cell);
            if (out.colors.empty() || !sameColor(out.colors.back(), c.color)) out.colors.push_back(c.color);
            next += 8;
        }
        return out;
    }

    static bool sameColor(Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

    std::unique_ptr<Synth> synth = std::make_unique<Synth>();
    std::unique_ptr<MidiContext> midi = std::make_unique<MidiContext>();
    std::unique_ptr<UiContext> ui = std::make_unique<UiContext>();
    Camera2D camera{{0, 0}, {0, 0}, 0, 1};
    RecordingPainter painter;
    InputScript in{&camera};
    int tilesId = 0;
    int fontId = 0;
    std::size_t readoutFrom = 0;  // the first painter call of the frame's last step
};

inline std::ostream& operator<<(std::ostream& os, Color c)
{
    return os << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
}
