// The user-interface context's start-up and shut-down, and the frame's input.
#include "ui/toolkit.h"

#include <cmath>
#include <limits>

#include "assets/embedded.h"
#include "patch/patch_library.h"
#include "ui/keyboard_panel.h"

namespace {

// The font atlas: 16 cells of 8 x 8 to a row, cell i holding code 32 + i.
constexpr int kFontFirstCode = 32;
constexpr int kFontColumns = 16;
constexpr int kFontCell = 8;

// Glyph i sits at column i % 16 and row i / 16. Code 65, for example, is glyph 33, so its
// rectangle starts at x = 8, y = 16. The 224 glyphs take 14 rows, and each advances by the full
// cell width.
void layOutFont(Font* font, Texture texture)
{
    font->baseSize = kFontBaseSize;
    font->glyphCount = kFontGlyphCount;
    font->glyphPadding = 0;
    font->texture = texture;
    for (int i = 0; i < kFontGlyphCount; ++i) {
        font->recs[i] = Rect{static_cast<float>((i % kFontColumns) * kFontCell),
                             static_cast<float>((i / kFontColumns) * kFontCell), kFontCell, kFontCell};
        font->glyphs[i] = GlyphInfo{kFontFirstCode + i, 0, 0, kFontCell};
    }
}

// Has static storage, so uiInput can hand out a reference to it that stays valid after the call.
const InputSnapshot kNoInput{};

}  // namespace

void uiInit(UiContext* ui, MidiContext* midi, Camera2D* camera, Painter* painter)
{
    ui->painter = painter;
    const Texture none{0, 0, 0};
    // Without a painter both texture handles are zero and the rest of the context is still set up;
    // the glyph rectangles do not depend on the texture.
    ui->tiles = painter ? painter->loadTexture(sprites_png, sprites_png_len) : none;
    layOutFont(&ui->font, painter ? painter->loadTexture(font_png, font_png_len) : none);
    ui->midi = midi;
    ui->camera = camera;

    ui->aboutOpen = 0;
    ui->midiMenuOpen = 0;
    ui->knobActiveId = -1;
    ui->dragStartMouse = Vec2{0, 0};
    ui->dragStartValue = 0;
    ui->dragStartPosition = 0;
    ui->dragFine = 0;
    ui->sliderActiveId = -1;
    ui->pressControlId = -1;
    ui->previousPressControlId = -1;
    ui->pointerOnBox = 0;
    ui->readout = ValueReadout{-1, 0.0f, Rect{0, 0, 0, 0}, 0};
    ui->quitRequested = 0;
    ui->hostMapsControllers = 0;
    ui->learnState = LEARN_IDLE;
    ui->learnControlId = -1;
    ui->learnTarget = nullptr;
    ui->learnMin = 0.0f;
    ui->learnMax = 1.0f;

    ui->patchMenuOpen = 0;
    ui->textFocusId = -1;
    ui->confirmOverwrite = 0;
    ui->confirmInit = 0;
    ui->nameInput[0] = '\0';
    ui->nameSelected = 0;
    ui->currentPatch[0] = '\0';
    ui->currentPatchFolder[0] = '\0';
    ui->soundOrigin = 0;
    ui->undo = nullptr;
    ui->otherUndo = nullptr;
    ui->compareSlot = 0;
    ui->compareOther.filled = 0;
    ui->windowTitle[0] = '\0';
    ui->listScroll = 0;
    ui->listTab = 0;
    ui->selectedRow = -1;
    // The favourites are read once, here; the browser writes them back after every change.
    patchLibraryInit(&ui->library);

    ui->controlCount = 0;
    ui->pendingCount = 0;
    uiKeyboardInit(&ui->keyboard);
    // Infinity means nothing drawn depends on the clock yet; uiClockTicks only ever lowers this
    // value.
    ui->clockUntil = std::numeric_limits<double>::infinity();
}

void uiStartFrame(UiContext* ui, int pointerOnBox)
{
    ui->readout.id = -1;
    // The order matters: the last press's control moves to previousPressControlId before the
    // current one is cleared. A press that then lands on no control leaves -1, which breaks a
    // double-click pair. Frames without a press leave both ids alone.
    if (uiInput(ui).leftPressed) {
        ui->previousPressControlId = ui->pressControlId;
        ui->pressControlId = -1;
    }
    ui->pointerOnBox = pointerOnBox ? 1 : 0;
}

void uiClose(UiContext* ui)
{
    if (ui->painter) {
        ui->painter->unloadTexture(ui->tiles);
        ui->painter->unloadTexture(ui->font.texture);
    }
    ui->tiles = Texture{0, 0, 0};
    ui->font.texture = Texture{0, 0, 0};
}

const InputSnapshot& uiInput(const UiContext* ui) { return ui->input ? *ui->input : kNoInput; }

Rect uiVisibleCanvas(const UiContext* ui)
{
    const InputSnapshot& in = uiInput(ui);
    const float width = static_cast<float>(in.screenWidth);
    const float height = static_cast<float>(in.screenHeight);
    // A zoom of zero or less has no usable inverse, so the window's pixels are taken as canvas
    // units, just as without a camera.
    if (!ui->camera || ui->camera->zoom <= 0.0f) return Rect{0, 0, width, height};
    const Vec2 topLeft = cameraScreenToWorld(Vec2{0, 0}, *ui->camera);
    // At zoom 2, a window 800 pixels wide shows 400 canvas units.
    const float scale = 1.0f / ui->camera->zoom;
    return Rect{topLeft.x, topLeft.y, width * scale, height * scale};
}

Vec2 uiMouse(const UiContext* ui)
{
    const InputSnapshot& in = uiInput(ui);
    const Vec2 pixel{in.mouseX, in.mouseY};
    return ui->camera ? cameraScreenToWorld(pixel, *ui->camera) : pixel;
}

int uiPressed(const UiContext* ui) { return uiInput(ui).leftPressed && !ui->pointerOnBoxAbove ? 1 : 0; }

int uiPanelPressed(const UiContext* ui) { return uiPressed(ui) && !ui->pointerOnBox ? 1 : 0; }

int uiHeld(const UiContext* ui) { return uiInput(ui).leftDown ? 1 : 0; }

int uiHit(Vec2 m, float x, float y, float width, float height)
{
    return m.x >= x && m.x <= x + width && m.y >= y && m.y <= y + height ? 1 : 0;
}

int uiClicked(const UiContext* ui, float x, float y, float width, float height)
{
    return uiPressed(ui) && uiHit(uiMouse(ui), x, y, width, height) ? 1 : 0;
}

// With perSecond = 4 and a time of 1.3 s, the product 5.2 truncates to 5, and the next step is due
// at 6 / 4 = 1.5 s.
long long uiClockTicks(UiContext* ui, double perSecond)
{
    const double ticks = std::trunc(uiInput(ui).time * perSecond);
    // The first time at which the count is one more. The quotient may come
    // out a rounding step short of it; then the next representable times are
    // tried, so the frame drawn at that time surely shows the next step.
    double next = (ticks + 1.0) / perSecond;
    // Bounded to four nudges of one representable value each, so the search ends even where a
    // nudge no longer changes the product.
    for (int i = 0; i < 4 && std::trunc(next * perSecond) <= ticks; ++i) {
        next = std::nextafter(next, std::numeric_limits<double>::infinity());
    }
    // Keeps the earliest moment when several widgets read the clock in one frame, so the fastest
    // one decides when to draw again.
    if (next < ui->clockUntil) ui->clockUntil = next;
    return static_cast<long long>(ticks);
}

// At 1.3 s the count is 5 and the phase 1; from 1.5 s the count is 6 and the phase 0. A full
// on-off cycle thus lasts half a second.
int uiBlinkPhase(UiContext* ui) { return static_cast<int>(uiClockTicks(ui, 4.0) & 1); }
