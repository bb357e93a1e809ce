/*
 * Each tick function copies the shared fields it needs into locals with loadShared, runs the
 * width-1 step on them, and puts the changed ones back with storeShared. The noise waveform and
 * the LFOs share the one generator state kept here, so the order of the tick calls decides which
 * random number each of them gets. For hard sync, the leading oscillator is ticked first, and the
 * OscillatorCycle it fills is passed to the follower for the same sample.
 */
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

// Handed out by reference, so that a draw made through it moves the same state that randomNext and
// randomReset use.
std::uint32_t& randomProcessState() { return gProcessState; }

int randomNext() { return randomNext(gProcessState); }

void randomReset() { gProcessState = kRandomStart; }

float oscillatorTick(Oscillator* oscillator, float frequency, float bend, float sampleRate,
                     float dutyCycle, float cents, float gain, const OscillatorCycle* sync, OscillatorCycle* wrap)
{
    const float increment = oscillatorIncrements<1>(oscillatorPitchRatio(cents), frequency, bend, sampleRate);
    const int waveform = loadShared(oscillator->waveform);

    float phase = loadShared(oscillator->phase);
    // The phase before the step is kept because addDiscontinuities is given both ends of the step.
    const float before = phase;
    const bool wrapped = phaseAdvance(phase, increment);
    // Filled in before any sync reset, so it tells of this oscillator's own wrap and not of a
    // restart forced by its leader.
    if (wrap) *wrap = OscillatorCycle{wrapped, wrapped ? oscillatorSyncAgo<1>(phase, increment) : -1.0f};
    const bool reset = sync && sync->began;
    if (reset) {
        phase = 0.0f;
        // The new cycle has already run for the part of a sample since the leader wrapped: with
        // ago 0.25 and an increment of 0.01, the phase lands on 0.0025 instead of 0.
        phaseAdvance(phase, sync->ago * increment);
    }
    storeShared(oscillator->phase, phase);

    float noiseValue = loadShared(oscillator->noiseValue);
    // The noise accumulator moves only while Noise is selected, and a sync reset leaves it alone.
    // Between its wraps the stored noiseValue is repeated and nothing is drawn from the generator.
    if (waveform == WAVE_NOISE) {
        float noisePhase = loadShared(oscillator->noisePhase);
        if (phaseAdvance(noisePhase, increment)) {
            noiseValue = randomBipolar(randomProcessState());
            storeShared(oscillator->noiseValue, noiseValue);
        }
        storeShared(oscillator->noisePhase, noisePhase);
    }
    float wave = waveformSample(static_cast<unsigned int>(waveform), phase, dutyCycle, noiseValue);
    if (oscillator->bandLimited) {
        float* carry = oscillator->blepCarry;
        // The duty cycle of the last band-limited sample goes in beside the new one, and replaces
        // it only after this call.
        blep::addDiscontinuities(carry, 1, waveformClass(waveform), before, phase, wrapped, increment,
                                 oscillator->blepDuty, dutyCycle, reset, reset ? sync->ago : -1.0f);
        if (waveform == WAVE_TRIANGLE) carry[0] += triangleSlope<1>(phase, increment);
        oscillator->blepDuty = dutyCycle;
        wave = wave + carry[0];
        // The order matters: add the corrections, output the first, then shift. The last slot is
        // cleared because the shift leaves its old value there, which would otherwise sound a
        // second time.
        for (int k = 0; k + 1 < blep::kBlepTaps; ++k) carry[k] = carry[k + 1];
        carry[blep::kBlepTaps - 1] = 0.0f;
    }
    return wave * gain;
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
    // Clamped before the warp, whose tangent grows without bound towards half the sample rate. At
    // 48000 Hz the cutoff stops at 23952 Hz.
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
    // Read after the advance, so the first value returned already lies one increment into the
    // cycle.
    return lfoValue(waveform, phase, holdValue);
}
