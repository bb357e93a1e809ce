// The filter panel.
#include <cmath>

#include "synth/filter.h"
#include "ui/panel.h"
#include "ui/panels.h"
#include "ui/widgets.h"

namespace {

constexpr int kTypeValues[3] = {FILTER_LP, FILTER_HP, FILTER_BP};

}  // namespace

void uiFilterPanel(UiContext* ui, const ParamGroup& group, float x, float y, float w, float h, Filter* filter)
{
    // Frame, then the one mouse reading and the on/off lamp.
    Panel p = panelBegin(ui, x, y, w, h, group.title);
    panelReadMouse(&p);
    panelActiveLamp(p, &filter->active);

    // Type.
    panelSectionLabel(p, "Type", x + 6, y + 26);
    panelSelectorRow(p, &filter->type, kTypeValues, kFilterTypeNames, 3, x + 6, y + 38, 18);

    // Cutoff and resonance, each knob centred in half the inner width.
    const float column = (w - 12) / 2;
    panelParamKnob(p, group, group.fields[FILTER_PARAM_CUTOFF], filter, x + 6 + column / 2 - 16, y + 60,
                   "Cutoff");
    panelParamKnob(p, group, group.fields[FILTER_PARAM_RESONANCE], filter, x + 6 + column + column / 2 - 16,
                   y + 60, "Res");
    panelSeparator(p, y + 112);

    // The two modulation rows share the depth knobs' column (placed as on
    // the oscillator panel, from the width of its longest row label).
    const float depthLeft = x + 6 + std::trunc(measureText(ui, "PWidth")) + 8;

    panelSectionLabel(p, "Cutoff Mod", x + 6, y + 118);
    panelParamKnob(p, group, group.fields[FILTER_PARAM_MOD_DEPTH], filter, depthLeft, y + 142, "");
    panelSourceRow(p, y + 150, &filter->modRouting);

    panelSectionLabel(p, "Res Mod", x + 6, y + 174);
    panelParamKnob(p, group, group.fields[FILTER_PARAM_RES_MOD_DEPTH], filter, depthLeft, y + 198, "");
    panelSourceRow(p, y + 206, &filter->resModRouting);
}
