#include "app/globals.h"

Synth gSynth;
MidiContext gMidi;
UiContext gUI;
UndoHistory gUndo;
int gRunning = 1;
