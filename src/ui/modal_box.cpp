// The shared look of a modal box.
#include "ui/modal_box.h"

#include <cmath>

#include "ui/draw.h"
#include "ui/palette.h"
#include "ui/toolkit.h"

namespace {

// Both functions here draw first and test the click afterwards. They keep nothing between frames:
// the caller gets the hit as the return value and changes its own state. uiModalBox paints from
// back to front, the shade first, so it has to run before the caller draws the contents of its
// box.
constexpr float kTitleBarHeight = 20.0f;
constexpr float kCloseSize = 16.0f;

// Darkens the whole window, whatever part of it the canvas covers.
void darkenWindow(UiContext* ui)
{
    // With no painter or no camera the shade is skipped, and uiModalBox still goes on to its other
    // draw calls.
    if (!ui->painter || !ui->camera) return;
    const Rect window = uiVisibleCanvas(ui);
    ui->painter->fillRect(Rect{window.x, window.y, std::trunc(window.width), std::trunc(window.height)},
                          palette::kShade);
}

}  // namespace

int uiModalBox(UiContext* ui, float x, float y, float width, float height, const char* title, float titleInset,
               float closeInset)
{
    darkenWindow(ui);
    drawRect(ui, x, y, width, height, palette::kBody);
    drawRectLines(ui, x, y, width, height, palette::kBorderLight);
    drawRect(ui, x, y, width, kTitleBarHeight, palette::kTitleBar);
    drawText(ui, title, x + titleInset, y + 6, palette::kText);

    const float closeX = x + width - closeInset;
    const float closeY = y + 2;
    drawTile(ui, TILE_LAMP_OFF, closeX, closeY, palette::kUntinted);
    // Centres the "X" in the tile: a text 6 wide starts (16 - 6) / 2 = 5 units in.
    drawText(ui, "X", std::trunc(closeX + (kCloseSize - measureText(ui, "X")) / 2.0f), y + 6, palette::kText);
    return uiClicked(ui, closeX, closeY, kCloseSize, kCloseSize);
}

int uiBoxButton(UiContext* ui, float x, float y, float width, float height, Color fill, Color outline,
                const char* label, Color labelColor)
{
    drawRect(ui, x, y, width, height, fill);
    drawRectLines(ui, x, y, width, height, outline);
    drawTextCentred(ui, label, x + width / 2, y + 2, labelColor);
    return uiClicked(ui, x, y, width, height);
}
