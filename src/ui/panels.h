#pragma once
// The synth panels: one immediate-mode call per module and frame that draws
// the module's controls and writes the user's edits straight into it. The
// frame loop hands them the template voice's blocks and the global LFOs.
//
// Each panel shows one parameter group (kParamGroups): the group's title,
// and for each knob or slider the control id its table gives
// (panelParamControl). The ids are stored in the controller-mapping files.
#include "synth/params.h"
#include "synth/synth.h"
#include "ui/ui_context.h"

// Waveform, pulse width, tune, gain, on/off, octave and the three modulation
// rows (pulse width, pitch, gain), each with its depth and source.
void uiOscillatorPanel(UiContext* ui, const ParamGroup& group, float x, float y, float w, float h, Oscillator* osc);
// The envelope's shape, its four sliders and the stage it is in.
void uiEnvelopePanel(UiContext* ui, const ParamGroup& group, float x, float y, float w, float h, Envelope* env);
// On/off, waveform and rate.
void uiLfoPanel(UiContext* ui, const ParamGroup& group, float x, float y, float w, float h, Lfo* lfo);
// On/off, type, cutoff and resonance, and a modulation row for each of the two.
void uiFilterPanel(UiContext* ui, const ParamGroup& group, float x, float y, float w, float h, Filter* filter);
// How the oscillators play together: each one's band-limiting switch, the
// sync of oscillator 1 to oscillator 0 and the ring modulation.
void uiVoicePanel(UiContext* ui, float x, float y, float w, float h, Synth* synth);
