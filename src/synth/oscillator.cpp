/*
 * Puts an oscillator at the start of its cycle with the given settings, and turns waveform numbers
 * into display names.
 */
#include "synth/oscillator.h"

void oscillatorInit(Oscillator* oscillator, int waveform, float dutyCycle, float detune, float gain)
{
    storeShared(oscillator->phase, 0.0f);
    storeShared(oscillator->dutyCycle, dutyCycle);
    storeShared(oscillator->waveform, waveform);
    storeShared(oscillator->detune, detune);
    storeShared(oscillator->noiseValue, 0.0f);
    storeShared(oscillator->noisePhase, 0.0f);
    storeShared(oscillator->gain, gain);
    storeShared(oscillator->octave, 0);
}

const char* const kWaveformNames[kWaveformCount] = {"Sine", "Triangle", "Saw", "Ramp", "Pulse", "Noise"};

const char* waveformName(unsigned int waveform)
{
    // One unsigned comparison covers both ends: a caller's -1 arrives as 4294967295, fails it and
    // never indexes the table.
    return waveform < static_cast<unsigned int>(kWaveformCount) ? kWaveformNames[waveform] : "???";
}
