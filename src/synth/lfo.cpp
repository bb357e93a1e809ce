#include "synth/lfo.h"

#include "synth/oscillator.h"
#include "synth/random.h"
#include "synth/shared_value.h"

float lfoTick(Lfo* lfo, float sampleRate)
{
    if (!loadShared(lfo->active)) return 0.0f;

    const float increment = loadShared(lfo->rate) / sampleRate;
    float p = loadShared(lfo->phase);
    phaseAdvance(p, increment);
    storeShared(lfo->phase, p);

    const int waveform = loadShared(lfo->waveform);
    if (waveform == WAVE_NOISE) {
        // Sample and hold: a new value once per cycle, timed by its own
        // accumulator while the phase runs alongside.
        float hold = loadShared(lfo->holdPhase);
        float value = loadShared(lfo->holdValue);
        if (phaseAdvance(hold, increment)) {
            value = randomBipolar();
            storeShared(lfo->holdValue, value);
        }
        storeShared(lfo->holdPhase, hold);
        return value;
    }
    // The oscillator's shapes; the LFO's pulse is always a square, high first.
    return waveformSample(static_cast<unsigned int>(waveform), p, 0.5f, 0.0f);
}
