/*
 * Defines the objects that start-up, audio callbacks and frame loop share.
 */
#include "app/globals.h"

Synth gSynth;
MidiContext gMidi;
UiContext gUI;
int gRunning = 1;
