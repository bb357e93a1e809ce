// The LFO panel.
#include "synth/shared_value.h"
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
    panelSectionLabel(p, "Wave", x + 6, y + 26);
    const int waveform = loadShared(lfo->waveform);
    const int chosen = uiWaveformSelector(ui, x + 6, y + 38, waveform);
    if (chosen != waveform) storeShared(lfo->waveform, chosen);
    panelSeparator(p, y + 66);

    // Rate, centred in the panel.
    uiKnob(ui, idBase, x + w / 2 - 16, y + 72, &lfo->rate, 0.01f, 20.0f, "Rate Hz");
}
