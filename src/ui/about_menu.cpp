// The About box.
#include "ui/about_menu.h"

#include "ui/draw.h"
#include "ui/modal_box.h"
#include "ui/palette.h"

#ifndef QUAVERMILL_VERSION
#define QUAVERMILL_VERSION "unknown"
#endif

namespace {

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

}  // namespace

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
        if (text[0]) drawText(ui, text, x + kTextInset, lineY, palette::kText);
    }
}
