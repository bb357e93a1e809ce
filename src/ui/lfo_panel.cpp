// The LFO panel.
#include "ui/panel.h"
#include "ui/panels.h"
#include "ui/widgets.h"

void uiLfoPanel(UiContext* ui, int idBase, float x, float y, float w, float h, Lfo* lfo, const char* title)
{
    // Frame, then the one mouse reading and the on/off lamp.
    Panel p = panelBegin(ui, x, y, w, h, title);
    panelReadMouse(&p);
    panelActiveLamp(p, &lfo->active);

    // Waveform.
    panelWaveformRow(p, &lfo->waveform);
    panelSeparator(p, y + 66);

    // Rate, centred in the panel.
    panelParamKnob(p, idBase, kLfoParams[LFO_PARAM_RATE], lfo, x + w / 2 - 16, y + 72, "Rate Hz");
}
