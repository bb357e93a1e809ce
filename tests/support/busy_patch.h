#pragma once
// A patch that takes the renderer through most of its paths: noise and
// sine, every modulation target, a filter, sample and hold. For the tests
// that watch the renderer at work (the stack it takes, what it allocates)
// rather than what it plays.
#include "synth/synth.h"

inline void setBusyPatch(Synth* s)
{
    Voice& t = s->voices[0];
    t.osc[0].waveform = WAVE_NOISE;
    t.osc[0].modRouting[OSC_MOD_PITCH] = MOD_E1;
    t.osc[0].modDepth[OSC_MOD_PITCH] = 300.0f;
    t.osc[1].active = 1;
    t.osc[1].waveform = WAVE_SINE;
    t.osc[1].gain = 2.0f;
    t.osc[1].modRouting[OSC_MOD_PITCH] = MOD_L0;
    t.osc[1].modDepth[OSC_MOD_PITCH] = 50.0f;
    t.osc[1].modRouting[OSC_MOD_PULSE_WIDTH] = MOD_L1;
    t.osc[1].modDepth[OSC_MOD_PULSE_WIDTH] = 0.2f;
    t.osc[1].modRouting[OSC_MOD_GAIN] = MOD_E0;
    t.osc[1].modDepth[OSC_MOD_GAIN] = 0.5f;
    t.filter.active = 1;
    t.filter.modRouting = MOD_E1;
    t.filter.modDepth = 2000.0f;
    t.filter.resModRouting = MOD_L0;
    t.filter.resModDepth = 0.3f;
    s->lfo[0].active = 1;
    s->lfo[1].active = 1;
    s->lfo[1].waveform = WAVE_NOISE;
    synthSyncVoices(s);
}
