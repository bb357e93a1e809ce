#pragma once
// The voice filter: a resonant two-pole state-variable filter (trapezoidal
// integration, zero-delay feedback) with low-pass, high-pass and band-pass
// outputs. Coefficients are computed from the cutoff and resonance given for
// each sample, so both can be modulated at audio rate.
#include "synth/synth.h"

// One sample of the filter. cutoff (Hz) and resonance are the effective
// values after modulation; they are held to 20 Hz..0.499 x sampleRate and
// 0..0.99 here. When the filter's active flag is clear the input is returned
// unchanged and the state is left alone.
float filterTick(Filter* filter, float input, float cutoff, float resonance, float sampleRate);

// "LP", "HP", "BP", or "??" for any other type.
const char* filterTypeName(int type);

// The parts of one filter step that depend only on cutoff, resonance and
// sample rate. The renderer keeps the last set per voice and recomputes it
// only when the clamped cutoff or the resonance changes.
struct FilterCoefficients {
    float k;   // damping, 1 / Q
    float a1;
    float a2;
    float a3;
};

// Cutoff raised to at least 20 Hz, then lowered to at most 0.499 x sampleRate.
float filterClampCutoff(float cutoff, float sampleRate);
// Damping for a resonance, with the resonance held to 0..0.99.
float filterDamping(float resonance);
// Coefficients for an already clamped cutoff and a damping value.
FilterCoefficients filterCoefficients(float clampedCutoff, float damping, float sampleRate);
// Runs one sample with the given coefficients, whatever the active flag says.
float filterProcess(Filter* filter, float input, const FilterCoefficients& c);
