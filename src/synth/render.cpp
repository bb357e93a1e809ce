// The block renderer: for every output sample it applies pending note events,
// advances the two LFOs and every busy voice (envelopes, oscillators with
// their modulation, filter), sums the voices and writes a 16-bit sample.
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

std::int16_t toSample(float value)
{
    if (!(value == value)) return 0;  // NaN
    if (value >= 32767.0f) return 32767;
    if (value <= -32768.0f) return -32768;
    return static_cast<std::int16_t>(std::lrint(value));  // nearest, ties to even
}

float renderVoice(Voice& v, ModSources& mod, float bend, float fs)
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
    for (Oscillator& osc : v.osc) {
        if (!loadShared(osc.active)) continue;
        float duty = loadShared(osc.dutyCycle) +
                     mod(loadShared(osc.modRouting[OSC_MOD_PULSE_WIDTH])) * loadShared(osc.modDepth[OSC_MOD_PULSE_WIDTH]);
        if (duty < 0.05f) duty = 0.05f;
        else if (duty > 0.95f) duty = 0.95f;
        const float cents = static_cast<float>(loadShared(osc.octave)) * 1200.0f + loadShared(osc.detune) +
                            mod(loadShared(osc.modRouting[OSC_MOD_PITCH])) * loadShared(osc.modDepth[OSC_MOD_PITCH]);
        float gain = loadShared(osc.gain) +
                     mod(loadShared(osc.modRouting[OSC_MOD_GAIN])) * loadShared(osc.modDepth[OSC_MOD_GAIN]);
        if (gain < 0.0f) gain = 0.0f;
        else if (gain > 4.0f) gain = 4.0f;
        sum += oscillatorTick(&osc, frequency, bend, fs, duty, cents, gain);
        count += 1;
    }
    // Active oscillators are averaged, not added.
    float mix = count > 0 ? sum / static_cast<float>(count) : 0.0f;

    Filter& f = v.filter;
    if (loadShared(f.active)) {
        const float cutoff = loadShared(f.cutoff) + mod(loadShared(f.modRouting)) * loadShared(f.modDepth);
        const float resonance =
            loadShared(f.resonance) + mod(loadShared(f.resModRouting)) * loadShared(f.resModDepth);
        mix = filterTick(&f, mix, cutoff, resonance, fs);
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

    ModSources mod{};
    for (int i = 0; i < frames; ++i) {
        // Events queued since the previous sample take effect on this one.
        synthApplyEvents(synth);

        mod.value[MOD_L0] = lfoTick(&synth->lfo[0], fs);
        mod.value[MOD_L1] = lfoTick(&synth->lfo[1], fs);

        float total = 0.0f;
        for (Voice& v : synth->voices) {
            if (!std::atomic_ref<int>(v.active).load(std::memory_order_acquire)) continue;
            total += renderVoice(v, mod, bend, fs);
        }

        const float value = 0.1f * loadShared(synth->masterVolume) * total * 32767.0f;
        out[i] = toSample(value);
    }
}
