// The voice panel: how the oscillators of a voice are played together.
#include "synth/shared_value.h"
#include "ui/panel.h"
#include "ui/panels.h"

namespace {

// A lamp that switches an int field between 0 and 1, lit while it is on.
void switchLamp(const Panel& p, int* field, float bx, float by, const char* caption)
{
    const int on = loadShared(*field);
    if (panelSelectorLamp(p, bx, by, on != 0, caption)) storeShared(*field, on == 0 ? 1 : 0);
}

}  // namespace

void uiVoicePanel(UiContext* ui, float x, float y, float w, float h, Synth* synth)
{
    Panel p = panelBegin(ui, x, y, w, h, "Voice");
    panelReadMouse(&p);

    // Band-limiting of each oscillator, and the sync of oscillator 1 to 0.
    Voice& t = synth->voices[0];
    panelSectionLabel(p, "Band-limit", x + 6, y + 26);
    switchLamp(p, &t.osc[0].bandLimited, x + 6, y + 40, "O0");
    switchLamp(p, &t.osc[1].bandLimited, x + 24, y + 40, "O1");
    panelSectionLabel(p, "Sync 1", x + w / 2 + 6, y + 26);
    switchLamp(p, &synth->oscSync, x + w / 2 + 6, y + 40, "On");
    panelSeparator(p, y + 66);

    // Ring modulation, centred.
    const ParamGroup& master = panelGroup(RECORD_MASTER, 0);
    panelParamKnob(p, master, master.fields[MASTER_PARAM_RING_MODULATION], synth, x + w / 2 - 16, y + 72, "Ring");
}
