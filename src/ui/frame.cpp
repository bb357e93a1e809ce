#include "ui/frame.h"

#include <atomic>

#include "midi/midi.h"
#include "synth/synth.h"
#include "ui/about_menu.h"
#include "ui/master_panel.h"
#include "ui/midi_menu.h"
#include "ui/panels.h"
#include "ui/patch_menu.h"
#include "ui/readout.h"
#include "ui/toolkit.h"

namespace {

// Where the boxes stand: one column, the browser highest, the About box lowest.
constexpr float kBoxX = 300;
constexpr float kBoxWidth = 420;
constexpr float kMidiMenuY = 100;
constexpr float kPatchMenuY = 80;
constexpr float kAboutY = 160;

bool midiMenuShown(const UiContext* ui, const MidiContext* midi) { return ui->midiMenuOpen && midi; }

bool pointerOn(const UiContext* ui, Rect r) { return uiHit(uiMouse(ui), r.x, r.y, r.width, r.height) != 0; }

int pointerOnOpenBox(const UiContext* ui, const MidiContext* midi)
{
    if (midiMenuShown(ui, midi) && pointerOn(ui, uiMidiMenuRect(midi, kBoxX, kMidiMenuY, kBoxWidth))) return 1;
    if (ui->patchMenuOpen && pointerOn(ui, uiPatchMenuRect(kBoxX, kPatchMenuY, kBoxWidth))) return 1;
    if (ui->aboutOpen && pointerOn(ui, uiAboutMenuRect(kBoxX, kAboutY, kBoxWidth))) return 1;
    return 0;
}

// The box drawn last is the one on top.
void escape(UiContext* ui, const MidiContext* midi)
{
    if (ui->aboutOpen) {
        ui->aboutOpen = 0;
    } else if (ui->patchMenuOpen) {
        uiClosePatchMenu(ui);
    } else if (midiMenuShown(ui, midi)) {
        ui->midiMenuOpen = 0;
    } else {
        ui->quitRequested = 1;
    }
}

void takeProgramChange(UiContext* ui, Synth* synth, MidiContext* midi)
{
    if (!midi) return;
    const int request = std::atomic_ref<int>(midi->programRequest).exchange(0, std::memory_order_acq_rel);
    if (request > 0) uiLoadPatchAtPosition(ui, synth, request - 1);
}

}  // namespace

void uiFrameBegin(UiContext* ui, Synth* synth, MidiContext* midi)
{
    if (uiInput(ui).escapePressed) escape(ui, midi);
    takeProgramChange(ui, synth, midi);
    uiStartFrame(ui, pointerOnOpenBox(ui, midi));
}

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
    uiMidiMenu(ui, kBoxX, kMidiMenuY, kBoxWidth, midi);
    uiPatchMenu(ui, kBoxX, kPatchMenuY, kBoxWidth, synth);
    uiAboutMenu(ui, kBoxX, kAboutY, kBoxWidth);
}

void uiFrameEnd(UiContext* ui) { uiDrawReadout(ui); }

void uiFrame(UiContext* ui, Synth* synth, MidiContext* midi)
{
    uiFrameBegin(ui, synth, midi);
    uiSynthPanels(ui, synth);
    uiMasterPanel(ui, 830, 10, 180, 360, synth);
    uiMenus(ui, synth, midi);
    uiFrameEnd(ui);
}
