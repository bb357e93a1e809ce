#pragma once
// Oscillators: a phase accumulator that runs from 0 to 1 once per cycle, six
// waveforms computed directly from the phase, and a pitched sample-and-hold
// noise source.
#include "synth/synth.h"

// The value of one waveform at one phase. A waveform number outside 0..5 is
// silent (0).
float waveformSample(unsigned int waveform, float phase, float dutyCycle, float noiseValue);

// Pitch factor for an offset in cents: 2^(cents / 1200), the division in
// single precision, the power in double precision, rounded to single.
float oscillatorPitchRatio(float cents);

// Advances the oscillator by one sample and returns its output. dutyCycle,
// cents and gain are the effective values after modulation and clamping;
// cents is the whole pitch offset (octave, detune and modulation together).
float oscillatorTick(Oscillator* oscillator, float frequency, float bend, float sampleRate,
                     float dutyCycle, float cents, float gain);

// The same step with the pitch factor already computed by
// oscillatorPitchRatio, for callers that can reuse it while cents is unchanged.
float oscillatorTickWithRatio(Oscillator* oscillator, float ratio, float frequency, float bend,
                              float sampleRate, float dutyCycle, float gain);

// Sets the running state to the start of a cycle and the given parameters;
// active, modRouting and modDepth are left as they are.
void oscillatorInit(Oscillator* oscillator, int waveform, float dutyCycle, float detune, float gain);

// Display name of a waveform: "Sine" ... "Noise", "???" for anything else.
const char* waveformName(unsigned int waveform);
