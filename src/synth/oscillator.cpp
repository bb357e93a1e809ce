#include "synth/oscillator.h"

#include <cmath>

#include "synth/random.h"
#include "synth/shared_value.h"

float waveformSample(unsigned int waveform, float phase, float dutyCycle, float noiseValue)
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

float oscillatorPitchRatio(float cents)
{
    return static_cast<float>(std::pow(2.0, static_cast<double>(cents / 1200.0f)));
}

float oscillatorTickWithRatio(Oscillator* oscillator, float ratio, float frequency, float bend,
                              float sampleRate, float dutyCycle, float gain)
{
    const float increment = ratio * frequency * bend / sampleRate;
    const int waveform = loadShared(oscillator->waveform);

    float phase = loadShared(oscillator->phase) + increment;
    if (phase >= 1.0f) phase -= 1.0f;
    storeShared(oscillator->phase, phase);

    float noiseValue = loadShared(oscillator->noiseValue);
    if (waveform == WAVE_NOISE) {
        // One random value per cycle of the oscillator's own pitch.
        float noisePhase = loadShared(oscillator->noisePhase) + increment;
        if (noisePhase >= 1.0f) {
            noisePhase -= 1.0f;
            noiseValue = randomBipolar();
            storeShared(oscillator->noiseValue, noiseValue);
        }
        storeShared(oscillator->noisePhase, noisePhase);
    }
    return waveformSample(static_cast<unsigned int>(waveform), phase, dutyCycle, noiseValue) * gain;
}

float oscillatorTick(Oscillator* oscillator, float frequency, float bend, float sampleRate,
                     float dutyCycle, float cents, float gain)
{
    return oscillatorTickWithRatio(oscillator, oscillatorPitchRatio(cents), frequency, bend, sampleRate,
                                   dutyCycle, gain);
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
