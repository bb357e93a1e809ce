#pragma once
// The master panel: output volume and pitch-bend range, the voices that sound,
// and the push lamps that open the MIDI devices menu and the patch browser,
// start or cancel MIDI learn, and open the About box. It is also where a MIDI
// learn is completed, first thing in every call.
#include "synth/synth.h"
#include "ui/ui_context.h"

// Draws the master group's panel (its title and knob ids from kParamGroups)
// in the rectangle (x, y, w, h) and handles its clicks. Reaches the MIDI
// input manager through ui->midi.
void uiMasterPanel(UiContext* ui, float x, float y, float w, float h, Synth* synth);
