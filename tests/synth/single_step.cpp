#include "single_step.h"

#include "synth/envelope.h"
#include "synth/filter.h"
#include "synth/lfo.h"
#include "synth/oscillator.h"
#include "synth/random.h"
#include "synth/shared_value.h"

namespace {

std::uint32_t gProcessState = kRandomStart;

}  // namespace

std::uint32_t& randomProcessState() { return gProcessState; }

int randomNext() { return randomNext(gProcessState); }

void randomReset() { gProcessState = kRandomStart; }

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
        if (phaseAdvance(noisePhase, increment)) {
            noiseValue = randomBipolar(randomProcessState());
            storeShared(oscillator->noiseValue, noiseValue);
        }
        storeShared(oscillator->noisePhase, noisePhase);
    }
    return waveformSample(static_cast<unsigned int>(waveform), phase, dutyCycle, noiseValue) * gain;
}

float envelopeTick(Envelope* envelope, float sampleRate)
{
    float level = loadShared(envelope->level);
    std::int32_t stage = loadShared(envelope->stage);
    const float next = envelopeAdvance<1>(level, stage, envelopeSlope(loadShared(envelope->attack), sampleRate),
                                          envelopeSlope(loadShared(envelope->decay), sampleRate),
                                          envelopeSlope(loadShared(envelope->release), sampleRate),
                                          loadShared(envelope->sustain));
    storeShared(envelope->level, level);
    storeShared(envelope->stage, static_cast<int>(stage));
    return next;
}

float filterTick(Filter* filter, float input, float cutoff, float resonance, float sampleRate)
{
    if (!loadShared(filter->active)) return input;
    const float fc = filterClampCutoff<1>(cutoff, sampleRate);
    const FilterCoefficients<1> c = filterCoefficients<1>(filterWarp(fc, sampleRate), filterDamping<1>(resonance));
    float low = loadShared(filter->lowState);
    float band = loadShared(filter->bandState);
    const int type = loadShared(filter->type);
    const float out = filterRun<1>(low, band, input, c, filterTypeClass(type), type);
    storeShared(filter->lowState, low);
    storeShared(filter->bandState, band);
    return out;
}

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
    storeShared(lfo->holdPhase, holdPhase);
    storeShared(lfo->holdValue, holdValue);
    return lfoValue(waveform, phase, holdValue);
}
