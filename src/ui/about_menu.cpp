// The About box.
#include "ui/about_menu.h"

#include "ui/draw.h"
#include "ui/modal_box.h"
#include "ui/palette.h"

#ifndef QUAVERMILL_VERSION
#define QUAVERMILL_VERSION "unknown"
#endif

namespace {

// Fixed rather than derived from kLines, so adding lines means raising it: the ninth line starts
// at 28 + 8 x 14 = 140 below the top.
constexpr float kHeight = 162.0f;
constexpr float kTextInset = 8.0f;
constexpr float kCloseInset = 24.0f;
constexpr float kFirstLineY = 28.0f;
constexpr float kLineStep = 14.0f;

// One text per line; an empty one leaves its line blank.
constexpr const char* kLines[] = {
    "Quavermill  v" QUAVERMILL_VERSION,
    "",
    "Polyphonic subtractive synthesizer",
    "Built with SDL2 and RtMidi",
    "",
    "Sound and code by the Quavermill team",
    "",
    "",
    "quavermill.example.org",
};

// The plugin's window in a host: where its MIDI devices and learn went.
constexpr int kHostNoteLine = 6;
constexpr const char* kHostNote = "MIDI devices and learn: the host's mapping";

}  // namespace

// uiAboutMenu takes its own box from here, so the rectangle callers get and the one drawn stay the
// same.
Rect uiAboutMenuRect(float x, float y, float width) { return Rect{x, y, width, kHeight}; }

void uiAboutMenu(UiContext* ui, float x, float y, float width)
{
    if (!ui->aboutOpen) return;
    const Rect box = uiAboutMenuRect(x, y, width);
    if (uiModalBox(ui, box.x, box.y, box.width, box.height, "About Quavermill", kTextInset, kCloseInset)) {
        ui->aboutOpen = 0;
    }
    int line = 0;
    for (const char* text : kLines) {
        const float lineY = y + kFirstLineY + kLineStep * static_cast<float>(line++);
        // Inside a host, the line under the credits tells where MIDI went.
        if (!text[0] && line == kHostNoteLine + 1 && ui->hostMapsControllers) text = kHostNote;
        if (text[0]) drawText(ui, text, x + kTextInset, lineY, palette::kText);
    }
}
