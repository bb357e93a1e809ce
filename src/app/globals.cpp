/*
 * Storage for the program-wide objects; main and the audio callbacks share gSynth and gMidi.
 */
#include "app/globals.h"

Synth gSynth;
MidiContext gMidi;
UiContext gUI;
UndoHistory gUndo;
UndoHistory gUndoB;
int gRunning = 1;
