#include "synth/lfo.h"

#include <cmath>

#include "synth/random.h"
#include "synth/shared_value.h"

float lfoTick(Lfo* lfo, float sampleRate)
{
    if (!loadShared(lfo->active)) return 0.0f;

    const float increment = loadShared(lfo->rate) / sampleRate;
    float p = loadShared(lfo->phase) + increment;
    if (p >= 1.0f) p -= 1.0f;
    storeShared(lfo->phase, p);

    switch (loadShared(lfo->waveform)) {
    case WAVE_SINE: return std::sin(6.2831855f * p);
    case WAVE_TRIANGLE: return p < 0.5f ? 4.0f * p - 1.0f : 3.0f - 4.0f * p;
    case WAVE_SAW: return 2.0f * p - 1.0f;
    case WAVE_RAMP: return 1.0f - 2.0f * p;
    case WAVE_PULSE: return p < 0.5f ? 1.0f : -1.0f;
    case WAVE_NOISE: {
        // Sample and hold: a new value once per cycle, timed by its own
        // accumulator while the phase runs alongside.
        float hold = loadShared(lfo->holdPhase) + increment;
        float value = loadShared(lfo->holdValue);
        if (hold >= 1.0f) {
            hold -= 1.0f;
            value = randomBipolar();
            storeShared(lfo->holdValue, value);
        }
        storeShared(lfo->holdPhase, hold);
        return value;
    }
    default: return 0.0f;
    }
}
