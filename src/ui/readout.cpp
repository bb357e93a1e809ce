// The value readout.
#include "ui/readout.h"

#include <cmath>
#include <cstdio>

#include "synth/params.h"
#include "ui/draw.h"
#include "ui/palette.h"
#include "ui/toolkit.h"

namespace {

constexpr float kPadding = 3.0f;  // between the box's edge and the text
constexpr float kGap = 4.0f;      // between the control and the box
constexpr float kTextHeight = 8.0f;

// Moves v so that [v, v + size] lies within [low, high] (at low when it
// cannot).
float keepWithin(float v, float size, float low, float high)
{
    if (v + size > high) v = high - size;
    if (v < low) v = low;
    return v;
}

}  // namespace

int uiFormatControlValue(int id, float value, char* out, int size)
{
    if (!out || size <= 0) return 0;
    if (const SoundParam* p = soundParamByControl(id)) return paramFormat(*p->field, value, out, size);
    return std::snprintf(out, static_cast<std::size_t>(size), "%.2f", static_cast<double>(value));
}

void uiOfferReadout(UiContext* ui, int id, float value, Rect control, int above)
{
    ui->readout = ValueReadout{id, value, control, above ? 1 : 0};
}

void uiDrawReadout(UiContext* ui)
{
    const ValueReadout& r = ui->readout;
    if (r.id < 0 || !ui->painter) return;
    char text[48];
    uiFormatControlValue(r.id, r.value, text, sizeof text);

    const float width = std::trunc(measureText(ui, text)) + 2 * kPadding;
    const float height = kTextHeight + 2 * kPadding;
    float x, y;
    if (r.above) {
        x = std::trunc(r.control.x + (r.control.width - width) / 2);
        y = std::trunc(r.control.y - kGap / 2 - height);
    } else {
        x = std::trunc(r.control.x + r.control.width + kGap);
        y = std::trunc(r.control.y + (r.control.height - height) / 2);
    }
    const Rect window = uiVisibleCanvas(ui);
    // A knob near the right edge has its readout on its left instead.
    if (!r.above && x + width > window.x + window.width) x = std::trunc(r.control.x - kGap - width);
    x = std::trunc(keepWithin(x, width, std::ceil(window.x), window.x + window.width));
    y = std::trunc(keepWithin(y, height, std::ceil(window.y), window.y + window.height));

    drawRect(ui, x, y, width, height, palette::kReadoutFill);
    drawRectLines(ui, x, y, width, height, palette::kBorderLight);
    drawText(ui, text, x + kPadding, y + kPadding, palette::kText);
}
