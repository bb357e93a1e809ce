#pragma once
// Oscillators: a phase accumulator that runs from 0 to 1 once per cycle, six
// waveforms computed directly from the phase, and a pitched sample-and-hold
// noise source.
//
// The per-sample steps are defined inline here so that the renderer's loop
// over the voices compiles into one piece.
#include <cmath>

#include "synth/random.h"
#include "synth/shared_value.h"
#include "synth/synth.h"

// The value of one waveform at one phase. A waveform number outside 0..5 is
// silent (0).
inline float waveformSample(unsigned int waveform, float phase, float dutyCycle, float noiseValue)
{
    switch (waveform) {
    case WAVE_SINE: return std::sin(6.2831855f * phase);
    case WAVE_TRIANGLE: return phase < 0.5f ? 4.0f * phase - 1.0f : 3.0f - 4.0f * phase;
    case WAVE_SAW: return 2.0f * phase - 1.0f;
    case WAVE_RAMP: return 1.0f - 2.0f * phase;
    case WAVE_PULSE: return phase < dutyCycle ? 1.0f : -1.0f;
    case WAVE_NOISE: return noiseValue;
    default: return 0.0f;
    }
}

// What is left of a phase that is still 1 or more after its one wrap: its
// fraction (exact: x - trunc(x) is representable for every float below 2^23;
// from there on every float is whole).
inline float phaseFraction(float phase) { return phase < 8388608.0f ? phase - std::trunc(phase) : 0.0f; }

// One step of a phase accumulator: adds the increment and subtracts 1 once
// when the sum reaches 1; returns whether it did. An increment of a whole
// cycle or more (a pitch at or above the sample rate: a high note two octaves
// up with its pitch modulated up) would leave the phase above 1 and growing,
// and the waveforms far outside -1..+1; such a phase keeps only its fraction.
// An accumulator that is no longer finite (after an increment that was
// infinite or not a number) starts again from 0, so that one bad pitch or rate
// is not kept for ever.
inline bool phaseAdvance(float& phase, float increment)
{
    phase += increment;
    const bool wrapped = phase >= 1.0f;
    if (wrapped) phase -= 1.0f;
    if (phase >= 1.0f) phase = phaseFraction(phase);
    if (!std::isfinite(phase)) phase = 0.0f;
    return wrapped;
}

// Pitch factor for an offset in cents: 2^(cents / 1200), the division in
// single precision, the power in double precision, rounded to single.
float oscillatorPitchRatio(float cents);

// oscillatorTick in two halves, for callers that reuse the phase increment
// while its inputs are unchanged (the power function is the costly part):
// the increment per sample, ratio x frequency x bend / sampleRate ...
inline float oscillatorIncrement(float ratio, float frequency, float bend, float sampleRate)
{
    return ratio * frequency * bend / sampleRate;
}

// ... and the advance by that increment, returning the output.
inline float oscillatorAdvance(Oscillator* oscillator, float increment, float dutyCycle, float gain)
{
    const int waveform = loadShared(oscillator->waveform);

    float phase = loadShared(oscillator->phase);
    phaseAdvance(phase, increment);
    storeShared(oscillator->phase, phase);

    float noiseValue = loadShared(oscillator->noiseValue);
    if (waveform == WAVE_NOISE) {
        // One random value per cycle of the oscillator's own pitch.
        float noisePhase = loadShared(oscillator->noisePhase);
        if (phaseAdvance(noisePhase, increment)) {
            noiseValue = randomBipolar();
            storeShared(oscillator->noiseValue, noiseValue);
        }
        storeShared(oscillator->noisePhase, noisePhase);
    }
    return waveformSample(static_cast<unsigned int>(waveform), phase, dutyCycle, noiseValue) * gain;
}

// Advances the oscillator by one sample and returns its output. dutyCycle,
// cents and gain are the effective values after modulation and clamping;
// cents is the whole pitch offset (octave, detune and modulation together).
float oscillatorTick(Oscillator* oscillator, float frequency, float bend, float sampleRate,
                     float dutyCycle, float cents, float gain);

// Sets the running state to the start of a cycle and the given parameters;
// active, modRouting and modDepth are left as they are.
void oscillatorInit(Oscillator* oscillator, int waveform, float dutyCycle, float detune, float gain);

// Display name of a waveform: "Sine" ... "Noise", "???" for anything else.
const char* waveformName(unsigned int waveform);
