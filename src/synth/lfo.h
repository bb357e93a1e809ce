#pragma once
// The two global low-frequency oscillators that feed the "L0" and "L1"
// modulation inputs of every voice.
//
// A running LFO's step is lfoAdvance followed by lfoValue, which the block
// renderer takes on its copy of the LFOs' state.
#include "synth/oscillator.h"
#include "synth/random.h"
#include "synth/synth.h"

// Phase increment per sample of an LFO of the given rate.
inline float lfoIncrement(float rate, float sampleRate) { return rate / sampleRate; }

// One sample of a running LFO's accumulators: the phase and, for the Noise
// waveform, the hold accumulator alongside it, which draws a new held value
// from the generator each time it wraps.
inline void lfoAdvance(float& phase, float& holdPhase, float& holdValue, int waveform, float increment,
                       std::uint32_t& random)
{
    phaseAdvance(phase, increment);
    if (waveform == WAVE_NOISE && phaseAdvance(holdPhase, increment)) holdValue = randomBipolar(random);
}

// A running LFO's value at a phase: the oscillator's shapes with a square for
// the pulse; for Noise, the held value.
inline float lfoValue(int waveform, float phase, float holdValue)
{
    if (waveform == WAVE_NOISE) return holdValue;
    return waveformSample(static_cast<unsigned int>(waveform), phase, 0.5f, 0.0f);
}
