#pragma once
// The program's long-lived objects, statically allocated and zero-filled.
#include "midi/midi.h"
#include "synth/synth.h"
#include "ui/ui_context.h"
#include "ui/undo.h"

extern Synth gSynth;
extern MidiContext gMidi;
extern UiContext gUI;
extern UndoHistory gUndo;
extern UndoHistory gUndoB;  // slot B's (ui/compare.h)
// 1 from program start until shutdown; cleared with an atomic exchange.
extern int gRunning;
