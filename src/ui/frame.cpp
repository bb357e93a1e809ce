#include "ui/frame.h"

#include "synth/synth.h"
#include "ui/about_menu.h"
#include "ui/master_panel.h"
#include "ui/midi_menu.h"
#include "ui/panels.h"
#include "ui/patch_menu.h"

void uiSynthPanels(UiContext* ui, Synth* synth)
{
    Voice& t = synth->voices[0];
    uiOscillatorPanel(ui, 0, 10, 10, 220, 340, &t.osc[0], "Oscillator 0");
    uiOscillatorPanel(ui, 100, 10, 360, 220, 340, &t.osc[1], "Oscillator 1");
    uiEnvelopePanel(ui, 200, 240, 10, 180, 280, &t.ampEnv, "Envelope 0 - Amp");
    uiEnvelopePanel(ui, 250, 240, 300, 180, 280, &t.modEnv, "Envelope 1 - Mod");
    uiLfoPanel(ui, 500, 430, 10, 180, 155, &synth->lfo[0], "LFO 0");
    uiLfoPanel(ui, 600, 430, 175, 180, 155, &synth->lfo[1], "LFO 1");
    uiFilterPanel(ui, 620, 10, 200, 300, &t.filter, "Filter");
}

void uiMenus(UiContext* ui, Synth* synth, MidiContext* midi)
{
    uiMidiMenu(ui, 300, 100, 420, midi);
    uiPatchMenu(ui, 300, 80, 420, synth);
    uiAboutMenu(ui, 300, 160, 420);
}

void uiFrame(UiContext* ui, Synth* synth, MidiContext* midi)
{
    uiSynthPanels(ui, synth);
    uiMasterPanel(ui, 830, 10, 180, 360, synth);
    uiMenus(ui, synth, midi);
}
