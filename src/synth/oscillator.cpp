/*
 * Plays one oscillator a sample at a time and sets its starting state. A tick works on local
 * copies of the phase and noise state and writes them back through the shared accessors.
 */
#include "synth/oscillator.h"

#include "synth/random.h"

float oscillatorTick(Oscillator* oscillator, float frequency, float bend, float sampleRate,
                     float dutyCycle, float cents, float gain)
{
    const float increment = oscillatorIncrements<1>(oscillatorPitchRatio(cents), frequency, bend, sampleRate);
    const int waveform = loadShared(oscillator->waveform);

    float phase = loadShared(oscillator->phase);
    phaseAdvance(phase, increment);
    storeShared(oscillator->phase, phase);

    float noiseValue = loadShared(oscillator->noiseValue);
    if (waveform == WAVE_NOISE) {
        float noisePhase = loadShared(oscillator->noisePhase);
        // This accumulator moves only while Noise is selected, so another waveform leaves its
        // phase and held value untouched. At 441 Hz and 44100 samples per second the increment is
        // 0.01, so a value lasts about 100 samples.
        if (phaseAdvance(noisePhase, increment)) {
            noiseValue = randomBipolar(randomProcessState());
            storeShared(oscillator->noiseValue, noiseValue);
        }
        storeShared(oscillator->noisePhase, noisePhase);
    }
    // The cast turns a negative number into a very large one, which waveformSample treats as
    // silent.
    return waveformSample(static_cast<unsigned int>(waveform), phase, dutyCycle, noiseValue) * gain;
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

const char* const kWaveformNames[kWaveformCount] = {"Sine", "Triangle", "Saw", "Ramp", "Pulse", "Noise"};

const char* waveformName(unsigned int waveform)
{
    return waveform < static_cast<unsigned int>(kWaveformCount) ? kWaveformNames[waveform] : "???";
}
