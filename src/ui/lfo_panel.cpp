// The LFO panel.
#include "ui/panel.h"
#include "ui/panels.h"
#include "ui/widgets.h"

void uiLfoPanel(UiContext* ui, const ParamGroup& group, float x, float y, float w, float h, Lfo* lfo)
{
    // Frame, then the one mouse reading and the on/off lamp.
    Panel p = panelBegin(ui, x, y, w, h, group.title);
    panelReadMouse(&p);
    panelActiveLamp(p, &lfo->active);

    // Waveform.
    panelWaveformRow(p, &lfo->waveform);
    panelSeparator(p, y + 66);

    // Rate, centred in the panel.
    panelParamKnob(p, group, group.fields[LFO_PARAM_RATE], lfo, x + w / 2 - 16, y + 72, "Rate Hz");
}
