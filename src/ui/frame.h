#pragma once
// One frame of the window's contents: every panel and box in the fixed order
// and places of the layout, later calls lying over earlier ones. The frame
// loop calls uiFrame once per frame, after the background is cleared.
#include "ui/ui_context.h"

struct Synth;
struct MidiContext;

// The seven synth panels: the oscillators and envelopes edit the template
// voice, the LFO panels the global LFOs.
void uiSynthPanels(UiContext* ui, Synth* synth);
// The MIDI devices menu, the patch browser and the About box, each drawn
// only while open.
void uiMenus(UiContext* ui, Synth* synth, MidiContext* midi);
// The synth panels, the master panel, then the boxes.
void uiFrame(UiContext* ui, Synth* synth, MidiContext* midi);
