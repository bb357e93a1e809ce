#include "synth/oscillator.h"

#include <cmath>

float oscillatorPitchRatio(float cents)
{
    return static_cast<float>(std::pow(2.0, static_cast<double>(cents / 1200.0f)));
}

float oscillatorTick(Oscillator* oscillator, float frequency, float bend, float sampleRate,
                     float dutyCycle, float cents, float gain)
{
    const float increment = oscillatorIncrement(oscillatorPitchRatio(cents), frequency, bend, sampleRate);
    return oscillatorAdvance(oscillator, increment, dutyCycle, gain);
}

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

const char* waveformName(unsigned int waveform)
{
    static const char* const kNames[] = {"Sine", "Triangle", "Saw", "Ramp", "Pulse", "Noise"};
    return waveform < sizeof kNames / sizeof kNames[0] ? kNames[waveform] : "???";
}
