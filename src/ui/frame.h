#pragma once
// One frame of the window's contents: every panel and box in the fixed order
// and places of the layout, later calls lying over earlier ones, and the
// value readout over everything. The frame loop calls uiFrame once per
// frame, after the background is cleared.
#include "ui/ui_context.h"

struct Synth;
struct MidiContext;

// What the frame settles before anything draws: Escape closes the topmost
// open box (the About box, else the patch browser, else the MIDI devices
// menu) or, with none open, sets ui->quitRequested; a program change that
// the MIDI input recorded is taken and its patch loaded; then whether the
// pointer lies on an open box is decided once, for every panel widget and
// lamp of the frame (uiStartFrame).
void uiFrameBegin(UiContext* ui, Synth* synth, MidiContext* midi);
// The seven synth panels: the oscillators and envelopes edit the template
// voice, the LFO panels the global LFOs.
void uiSynthPanels(UiContext* ui, Synth* synth);
// The MIDI devices menu, the patch browser and the About box, each drawn
// only while open.
void uiMenus(UiContext* ui, Synth* synth, MidiContext* midi);
// The frame's last step: the value readout of the knob or slider under the
// pointer or being dragged.
void uiFrameEnd(UiContext* ui);
// uiFrameBegin, the synth panels, the master panel, the boxes, uiFrameEnd.
void uiFrame(UiContext* ui, Synth* synth, MidiContext* midi);
