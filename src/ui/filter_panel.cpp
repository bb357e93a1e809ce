// The filter panel.
#include <cmath>

#include "ui/panel.h"
#include "ui/panels.h"
#include "ui/widgets.h"

namespace {

constexpr int kCutoffId = 400;
constexpr int kResonanceId = 401;
constexpr int kCutoffModDepthId = 402;
constexpr int kResonanceModDepthId = 403;

constexpr int kTypeValues[3] = {FILTER_LP, FILTER_HP, FILTER_BP};
constexpr const char* kTypeCaptions[3] = {"LP", "HP", "BP"};

}  // namespace

void uiFilterPanel(UiContext* ui, float x, float y, float w, float h, Filter* filter, const char* title)
{
    // Frame, then the one mouse reading and the on/off lamp.
    Panel p = panelBegin(ui, x, y, w, h, title);
    panelReadMouse(&p);
    panelActiveLamp(p, &filter->active);

    // Type.
    panelSectionLabel(p, "Type", x + 6, y + 26);
    panelSelectorRow(p, &filter->type, kTypeValues, kTypeCaptions, 3, x + 6, y + 38, 18);

    // Cutoff and resonance, each knob centred in half the inner width.
    const float column = (w - 12) / 2;
    uiKnob(ui, kCutoffId, x + 6 + column / 2 - 16, y + 60, &filter->cutoff, 20.0f, 20000.0f, "Cutoff");
    uiKnob(ui, kResonanceId, x + 6 + column + column / 2 - 16, y + 60, &filter->resonance, 0.0f, 0.99f, "Res");
    panelSeparator(p, y + 112);

    // The two modulation rows share the depth knobs' column (placed as on
    // the oscillator panel, from the width of its longest row label).
    const float depthLeft = x + 6 + std::trunc(measureText(ui, "PWidth")) + 8;

    panelSectionLabel(p, "Cutoff Mod", x + 6, y + 118);
    uiKnob(ui, kCutoffModDepthId, depthLeft, y + 142, &filter->modDepth, -20000.0f, 20000.0f, "");
    panelSourceRow(p, y + 150, &filter->modRouting);

    panelSectionLabel(p, "Res Mod", x + 6, y + 174);
    uiKnob(ui, kResonanceModDepthId, depthLeft, y + 198, &filter->resModDepth, -0.99f, 0.99f, "");
    panelSourceRow(p, y + 206, &filter->resModRouting);
}
