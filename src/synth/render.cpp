// The block renderer: for every output sample it applies pending note events,
// advances the two LFOs and every busy voice (envelopes, oscillators with
// their modulation, filter), sums the voices and writes a 16-bit sample.
//
// The power function of each oscillator and the tangent of each filter are
// by far the costliest steps, and their inputs rarely change from one sample
// to the next while a note is held. The renderer therefore remembers, per
// oscillator and per filter, the last inputs and what was computed from
// them, and reuses the result while the inputs are bit for bit the same. The
// output is exactly what computing everything afresh would give. The memory
// lives on the stack for one block: it needs no shared state and always
// starts empty.
#include <bit>
#include <cmath>
#include <cstdint>

#include "synth/envelope.h"
#include "synth/filter.h"
#include "synth/lfo.h"
#include "synth/oscillator.h"
#include "synth/shared_value.h"
#include "synth/synth.h"

namespace {

// This sample's values of the modulation sources, indexed by ModSource.
struct ModSources {
    float value[5];  // none, E0, E1, L0, L1

    float operator()(int source) const
    {
        return source >= MOD_E0 && source <= MOD_L1 ? value[source] : 0.0f;
    }
};

// The phase increment of one oscillator for the last cents and frequency.
// Bend and sample rate are fixed for the block.
struct IncrementMemo {
    bool valid = false;
    std::uint32_t cents = 0;
    std::uint32_t frequency = 0;
    float increment = 0.0f;

    float get(float centsValue, float frequencyValue, float bend, float fs)
    {
        const auto c = std::bit_cast<std::uint32_t>(centsValue);
        const auto f = std::bit_cast<std::uint32_t>(frequencyValue);
        if (!valid || c != cents || f != frequency) {
            increment = oscillatorIncrement(oscillatorPitchRatio(centsValue), frequencyValue, bend, fs);
            cents = c;
            frequency = f;
            valid = true;
        }
        return increment;
    }
};

// The coefficients of one filter for the last clamped cutoff and resonance;
// the tangent is kept apart, since a moving resonance alone does not need it.
struct FilterMemo {
    bool warpValid = false;
    std::uint32_t cutoff = 0;
    float warp = 0.0f;
    bool coefficientsValid = false;
    std::uint32_t resonance = 0;
    FilterCoefficients coefficients{};

    const FilterCoefficients& get(float clampedCutoff, float resonanceValue, float fs)
    {
        const auto c = std::bit_cast<std::uint32_t>(clampedCutoff);
        const auto r = std::bit_cast<std::uint32_t>(resonanceValue);
        if (!warpValid || c != cutoff) {
            warp = filterWarp(clampedCutoff, fs);
            cutoff = c;
            warpValid = true;
            coefficientsValid = false;
        }
        if (!coefficientsValid || r != resonance) {
            coefficients = filterCoefficients(warp, filterDamping(resonanceValue));
            resonance = r;
            coefficientsValid = true;
        }
        return coefficients;
    }
};

struct VoiceMemo {
    IncrementMemo osc[kOscillatorsPerVoice];
    FilterMemo filter;
};

std::int16_t toSample(float value)
{
    if (!(value == value)) return 0;  // NaN
    if (value >= 32767.0f) return 32767;
    if (value <= -32768.0f) return -32768;
    return static_cast<std::int16_t>(std::lrint(value));  // nearest, ties to even
}

float renderVoice(Voice& v, VoiceMemo& memo, ModSources& mod, float bend, float fs)
{
    mod.value[MOD_E0] = envelopeTick(&v.ampEnv, fs);
    mod.value[MOD_E1] = envelopeTick(&v.modEnv, fs);
    if (loadShared(v.ampEnv.stage) == ENV_IDLE) {
        storeShared(v.active, 0);
        return 0.0f;
    }

    const float frequency = loadShared(v.frequency);
    float sum = 0.0f;
    int count = 0;
    for (int n = 0; n < kOscillatorsPerVoice; ++n) {
        Oscillator& osc = v.osc[n];
        if (!loadShared(osc.active)) continue;
        float duty = loadShared(osc.dutyCycle) +
                     mod(loadShared(osc.modRouting[OSC_MOD_PULSE_WIDTH])) * loadShared(osc.modDepth[OSC_MOD_PULSE_WIDTH]);
        // Clamps that send a value that is not a number to the lower bound.
        if (!(duty >= 0.05f)) duty = 0.05f;
        else if (duty > 0.95f) duty = 0.95f;
        const float cents = static_cast<float>(loadShared(osc.octave)) * 1200.0f + loadShared(osc.detune) +
                            mod(loadShared(osc.modRouting[OSC_MOD_PITCH])) * loadShared(osc.modDepth[OSC_MOD_PITCH]);
        float gain = loadShared(osc.gain) +
                     mod(loadShared(osc.modRouting[OSC_MOD_GAIN])) * loadShared(osc.modDepth[OSC_MOD_GAIN]);
        if (!(gain >= 0.0f)) gain = 0.0f;
        else if (gain > 4.0f) gain = 4.0f;
        sum += oscillatorAdvance(&osc, memo.osc[n].get(cents, frequency, bend, fs), duty, gain);
        count += 1;
    }
    // Active oscillators are averaged, not added.
    float mix = count > 0 ? sum / static_cast<float>(count) : 0.0f;

    Filter& f = v.filter;
    if (loadShared(f.active)) {
        const float cutoff = loadShared(f.cutoff) + mod(loadShared(f.modRouting)) * loadShared(f.modDepth);
        const float resonance =
            loadShared(f.resonance) + mod(loadShared(f.resModRouting)) * loadShared(f.resModDepth);
        mix = filterProcess(&f, mix, memo.filter.get(filterClampCutoff(cutoff, fs), resonance, fs));
    }
    // The amplitude envelope comes after the filter.
    return mod.value[MOD_E0] * mix;
}

}  // namespace

void synthFillBuffer(Synth* synth, std::int16_t* out, int frames)
{
    if (frames <= 0) return;

    // Pitch bend, its range and the sample rate hold for the whole block.
    const float fs = loadShared(synth->sampleRate);
    const float bendSemitones = loadShared(synth->pitchBend) * loadShared(synth->pitchBendRange) / 12.0f;
    const float bend = static_cast<float>(std::pow(2.0, static_cast<double>(bendSemitones)));

    VoiceMemo memo[kVoiceCount];
    ModSources mod{};
    for (int i = 0; i < frames; ++i) {
        // Events queued since the previous sample take effect on this one.
        synthApplyEvents(synth);

        mod.value[MOD_L0] = lfoTick(&synth->lfo[0], fs);
        mod.value[MOD_L1] = lfoTick(&synth->lfo[1], fs);

        float total = 0.0f;
        for (int v = 0; v < kVoiceCount; ++v) {
            Voice& voice = synth->voices[v];
            if (!std::atomic_ref<int>(voice.active).load(std::memory_order_acquire)) continue;
            total += renderVoice(voice, memo[v], mod, bend, fs);
        }

        const float value = 0.1f * loadShared(synth->masterVolume) * total * 32767.0f;
        out[i] = toSample(value);
    }
}
