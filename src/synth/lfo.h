#pragma once
// The two global low-frequency oscillators that feed the "L0" and "L1"
// modulation inputs of every voice.
#include "synth/synth.h"

// When the LFO's active flag is clear, returns 0 and leaves the LFO where it
// stands; otherwise advances it by one sample and returns its value, -1..+1.
// Its pulse is a fixed square (high half first); its Noise waveform holds each
// random value for one LFO cycle.
float lfoTick(Lfo* lfo, float sampleRate);
