/*
 * Advances an LFO record by one sample on local copies, stores them back and returns the value at
 * the new phase.
 */
#include "synth/lfo.h"

#include "synth/shared_value.h"

float lfoTick(Lfo* lfo, float sampleRate)
{
    if (!loadShared(lfo->active)) return 0.0f;
    const int waveform = loadShared(lfo->waveform);
    float phase = loadShared(lfo->phase);
    float holdPhase = loadShared(lfo->holdPhase);
    float holdValue = loadShared(lfo->holdValue);
    lfoAdvance(phase, holdPhase, holdValue, waveform, lfoIncrement(loadShared(lfo->rate), sampleRate),
               randomProcessState());
    storeShared(lfo->phase, phase);
    // Only Noise moves the hold pair; other waveforms store it back unchanged.
    storeShared(lfo->holdPhase, holdPhase);
    storeShared(lfo->holdValue, holdValue);
    return lfoValue(waveform, phase, holdValue);
}
