#pragma once
// A/B compare: two sounds side by side, one edited and heard at a time.
//
// Slot A is the sound as the program runs it; the first press of "A/B" makes
// slot B a copy of it and switches to B. From then on each press puts the
// sound being edited away into its slot and brings back the other one,
// with its patch name and folder, exactly as it was left. Everything that
// edits the sound (the panels, a load, a program change, Init, Random, a
// controller) edits the slot shown. Each slot has its own edit history
// (ui/undo.h) and its own changed mark; a switch is no step of either. The
// title shows the slot once B exists ("Quavermill - Warm Pad [B] *").
#include "synth/synth.h"
#include "ui/ui_context.h"

// Switches between A and B (see above).
void uiToggleCompare(UiContext* ui, Synth* synth);
