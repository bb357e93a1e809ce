// The common elements of the synth panels.
#include "ui/panel.h"

#include <cmath>

#include "synth/shared_value.h"
#include "synth/synth.h"
#include "ui/palette.h"
#include "ui/toolkit.h"
#include "ui/widgets.h"

namespace {

constexpr float kTitleInset = 6.0f;
constexpr float kSeparatorInset = 6.0f;
// The lamp is 16 wide, so 22 from the edge leaves a 6-unit margin on its right, equal to the
// title's inset on the left.
constexpr float kActiveLampInset = 22.0f;  // from the right edge
constexpr float kActiveLampTop = 2.0f;
constexpr float kActiveTextGap = 4.0f;
constexpr float kCaptionLeft = 1.0f;
constexpr float kCaptionTop = 4.0f;

constexpr int kSourceCount = 4;
// Paired by index with kSourceCaptions, so both lists must keep the same order. No entry may be 0,
// because panelSourceRow stores 0 for "no source".
constexpr int kSourceCodes[kSourceCount] = {MOD_E0, MOD_E1, MOD_L0, MOD_L1};
constexpr const char* kSourceCaptions[kSourceCount] = {"E0", "E1", "L0", "L1"};
// Four lamps at a step of 18 put the last one at 78 - 54 = 24 from the right edge; being 16 wide,
// it ends 8 units inside the panel.
constexpr float kSourceRowInset = 78.0f;  // first lamp from the right edge
constexpr float kSourceStep = 18.0f;

}  // namespace

Panel panelBegin(UiContext* ui, float x, float y, float w, float h, const char* title)
{
    drawRect(ui, x, y, w, h, palette::kBody);
    drawRectLines(ui, x, y, w, h, palette::kBorder);
    // Drawn after the body and outline, so the bar lies over both across the top 20 units.
    drawRect(ui, x, y, w, kPanelTitleBarHeight, palette::kTitleBar);
    if (title) drawText(ui, title, x + kTitleInset, y + kTitleInset, palette::kText);
    // The zero mouse position is only a filler: panelLampHit refuses every hit while mouseRead is
    // 0.
    return Panel{ui, x, y, w, h, Vec2{0, 0}, 0};
}

void panelReadMouse(Panel* p)
{
    p->mouse = uiMouse(p->ui);
    p->mouseRead = 1;
}

void panelSeparator(const Panel& p, float yy)
{
    drawLine(p.ui, p.x + kSeparatorInset, yy, p.x + p.w - kSeparatorInset, yy, palette::kBorder);
}

void panelSectionLabel(const Panel& p, const char* text, float tx, float ty)
{
    drawText(p.ui, text, tx, ty, palette::kTextDim);
}

void panelRowLabel(const Panel& p, const char* text, float tx, float ty)
{
    drawText(p.ui, text, tx, ty, palette::kText);
}

int panelLampHit(const Panel& p, float bx, float by)
{
    // Without the call's mouse reading nothing is hit, nor under an open box.
    return p.mouseRead && uiPanelPressed(p.ui) && uiHit(p.mouse, bx, by, kLampSize, kLampSize) ? 1 : 0;
}

int panelLampButton(const Panel& p, int tile, float bx, float by, Color tint)
{
    drawTile(p.ui, tile, bx, by, tint);
    return panelLampHit(p, bx, by);
}

void panelActiveLamp(const Panel& p, int* active)
{
    // Read once, so the lamp drawn and the value flipped below come from the same reading.
    const int on = loadShared(*active);
    const float bx = p.x + p.w - kActiveLampInset;
    const float by = p.y + kActiveLampTop;
    const float textWidth = std::trunc(measureText(p.ui, "Active"));
    // Placed leftwards from the lamp: with the lamp at 178 and a text 36 wide, the word starts at
    // 178 - 36 - 4 = 138.
    drawText(p.ui, "Active", std::trunc(bx - textWidth - kActiveTextGap), p.y + kTitleInset, palette::kText);
    if (panelLampButton(p, on ? TILE_LAMP_ON : TILE_LAMP_OFF, bx, by, palette::kUntinted)) {
        storeShared(*active, on == 0 ? 1 : 0);
    }
}

int panelSelectorLamp(const Panel& p, float bx, float by, int lit, const char* caption, LampCaption placement)
{
    // The hit is kept until the end because the caption must be drawn after the tile to stay
    // visible on it.
    const int hit = panelLampButton(p, lit ? TILE_LAMP_ON : TILE_LAMP_OFF, bx, by,
                                    lit ? palette::kLampGreen : palette::kTextDim);
    if (placement == CAPTION_CENTRED) {
        drawTextCentred(p.ui, caption, bx + kLampSize / 2, by + kCaptionTop, palette::kText);
    } else {
        drawText(p.ui, caption, bx + kCaptionLeft, by + kCaptionTop, palette::kText);
    }
    return hit;
}

void panelSelectorRow(const Panel& p, int* field, const int* values, const char* const* captions, int count,
                      float bx, float by, float step, LampCaption placement)
{
    // One reading serves the whole row. A field holding none of the values lights no lamp and
    // stays unchanged until a hit.
    const int current = loadShared(*field);
    int chosen = current;
    for (int i = 0; i < count; ++i) {
        const float lampX = bx + step * static_cast<float>(i);
        // Lit state is compared with current, not chosen, so a hit cannot light a second lamp
        // midway. Squares include their edges: at step 17 they stay apart (0 to 16, 17 to 33),
        // while at 16 a press on the shared edge would hit both and the later lamp would win.
        if (panelSelectorLamp(p, lampX, by, values[i] == current, captions[i], placement)) chosen = values[i];
    }
    if (chosen != current) storeShared(*field, chosen);
}

void panelSourceRow(const Panel& p, float rowY, int* routing)
{
    const int current = loadShared(*routing);
    int chosen = current;
    for (int l = 0; l < kSourceCount; ++l) {
        const int code = kSourceCodes[l];
        const float bx = p.x + p.w - kSourceRowInset + kSourceStep * static_cast<float>(l);
        if (panelSelectorLamp(p, bx, rowY, code == current, kSourceCaptions[l])) {
            chosen = code == current ? 0 : code;  // a second click on the lit lamp clears the routing
        }
    }
    // Clearing passes this test too, since 0 differs from the lit lamp's code.
    if (chosen != current) storeShared(*routing, chosen);
}

void panelWaveformRow(const Panel& p, int* waveform)
{
    panelSectionLabel(p, "Wave", p.x + 6, p.y + 26);
    const int current = loadShared(*waveform);
    // The selector gets the context, not the panel's mouse reading, and its result is stored only
    // when it differs from the value passed in.
    const int chosen = uiWaveformSelector(p.ui, p.x + 6, p.y + 38, current);
    if (chosen != current) storeShared(*waveform, chosen);
}

const ParamGroup& panelGroup(ParamRecord record, int instance)
{
    // The first entry matching both record and instance wins, and the caller gets a reference into
    // the table, not a copy.
    for (const ParamGroup& g : kParamGroups) {
        if (g.record == record && g.instance == instance) return g;
    }
    return kParamGroups[0];  // every record instance a panel shows has its group
}

int panelParamControl(const ParamGroup& group, const ParamField& f) { return group.controlBase + f.controlOffset; }

void panelParamKnob(const Panel& p, const ParamGroup& group, const ParamField& f, void* record, float kx, float ky,
                    const char* label)
{
    // The record is untyped, so it must be of the kind whose table f comes from; the compiler
    // cannot catch a mismatch. Since no panel mouse reading is passed, a knob may be drawn before
    // panelReadMouse, as the master panel does with its volume knob.
    uiKnob(p.ui, panelParamControl(group, f), kx, ky, paramFloat(record, f), paramTaper(f), label);
}

void panelParamSlider(const Panel& p, const ParamGroup& group, const ParamField& f, void* record, float sx, float sy,
                      float width, const char* label)
{
    uiSlider(p.ui, panelParamControl(group, f), sx, sy, width, paramFloat(record, f), paramTaper(f), label);
}
