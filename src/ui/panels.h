#pragma once
// The synth panels: one immediate-mode call per module and frame that draws
// the module's controls and writes the user's edits straight into it. The
// frame loop hands them the template voice's blocks and the global LFOs.
//
// Knob and slider ids are stored in the controller-mapping files, so each
// control keeps its id for good: an oscillator panel's are idBase + 0, 1, 2
// (pulse width, tune, gain) and idBase + 10, 11, 12 (the three modulation
// depths); an envelope panel's idBase + 0 to 3 (attack, decay, sustain,
// release); an LFO panel's rate knob is idBase; the filter's are 400 to 403
// (cutoff, resonance, cutoff and resonance modulation depth).
#include "synth/synth.h"
#include "ui/ui_context.h"

// Waveform, pulse width, tune, gain, on/off, octave and the three modulation
// rows (pulse width, pitch, gain), each with its depth and source.
void uiOscillatorPanel(UiContext* ui, int idBase, float x, float y, float w, float h, Oscillator* osc,
                       const char* title);
// The envelope's shape, its four sliders and the stage it is in.
void uiEnvelopePanel(UiContext* ui, int idBase, float x, float y, float w, float h, Envelope* env,
                     const char* title);
// On/off, waveform and rate.
void uiLfoPanel(UiContext* ui, int idBase, float x, float y, float w, float h, Lfo* lfo, const char* title);
// On/off, type, cutoff and resonance, and a modulation row for each of the two.
void uiFilterPanel(UiContext* ui, float x, float y, float w, float h, Filter* filter, const char* title);
