#include "patch/random_sound.h"

#include "synth/param_taper.h"
#include "synth/params.h"
#include "synth/shared_value.h"
#include "synth/synth.h"

namespace {

// A small generator of its own (xorshift32): the sound depends on the seed
// only, and the engine's own random generator is left alone.
struct Draw {
    std::uint32_t state;
    std::uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    float unit() { return static_cast<float>(next() >> 8) / 16777216.0f; }  // 0 .. 1
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }
    float within(float lo, float hi) { return lo + unit() * (hi - lo); }
};

// The span of a float field's travel (taper positions) that a random sound
// draws from.
struct Span {
    float lo;
    float hi;
};

Span spanOf(const ParamGroup& g, int field)
{
    switch (g.record) {
    case RECORD_ENVELOPE:
        switch (field) {
        case ENV_PARAM_ATTACK: return {0.0f, 0.55f};   // 1 ms .. about 70 ms
        case ENV_PARAM_DECAY: return {0.2f, 0.8f};     // 5 ms .. about 0.4 s
        case ENV_PARAM_SUSTAIN: return {0.3f, 1.0f};
        case ENV_PARAM_RELEASE: return {0.25f, 0.75f};  // 7 ms .. about 0.3 s
        default: break;
        }
        break;
    case RECORD_OSCILLATOR:
        switch (field) {
        case OSC_PARAM_GAIN: return g.instance == 0 ? Span{0.5f, 1.0f} : Span{0.0f, 0.75f};
        case OSC_PARAM_DETUNE: return {0.45f, 0.55f};   // within 10 cents
        case OSC_PARAM_DUTY_CYCLE: return {0.2f, 0.8f};
        default: return {0.35f, 0.65f};                 // the depths, near 0 on their centred tapers
        }
    case RECORD_FILTER:
        switch (field) {
        case FILTER_PARAM_CUTOFF: return {0.45f, 1.0f};  // 450 Hz up
        case FILTER_PARAM_RESONANCE: return {0.0f, 0.75f};
        default: return {0.35f, 0.65f};
        }
    case RECORD_LFO: return {0.25f, 0.75f};  // 0.07 .. 3 Hz
    case RECORD_MASTER: break;
    }
    return {0.2f, 0.8f};
}

bool isRouting(const ParamGroup& g, int field)
{
    if (g.record == RECORD_OSCILLATOR) return field >= OSC_PARAM_MOD_ROUTING0 && field <= OSC_PARAM_MOD_ROUTING2;
    return g.record == RECORD_FILTER && (field == FILTER_PARAM_MOD_ROUTING || field == FILTER_PARAM_RES_MOD_ROUTING);
}

// A choice or switch: a value of its range, with the few that must hold.
int choiceOf(const ParamGroup& g, int field, const ParamField& f, Draw& d)
{
    const int any = static_cast<int>(f.min) + d.below(static_cast<int>(f.max - f.min) + 1);
    if (g.record == RECORD_OSCILLATOR && field == OSC_PARAM_ACTIVE) return g.instance == 0 ? 1 : d.below(2);
    if (g.record == RECORD_OSCILLATOR && field == OSC_PARAM_OCTAVE) {
        return g.instance == 0 ? -d.below(2) : d.below(3) - 1;  // oscillator 0 at 0 or an octave down
    }
    // Noise has no pitch: the oscillators draw among the pitched waves.
    if (g.record == RECORD_OSCILLATOR && field == OSC_PARAM_WAVEFORM) return d.below(5);
    // Half the routings stay off, so that not everything moves at once.
    if (isRouting(g, field)) return d.below(2) == 0 ? 0 : any;
    // High-pass (1) takes the body away: one filter in six.
    if (g.record == RECORD_FILTER && field == FILTER_PARAM_TYPE) return d.below(6) == 0 ? 1 : 2 * d.below(2);
    return any;
}

}  // namespace

void patchRandomSound(Synth* synth, std::uint32_t seed)
{
    Draw d{seed ? seed : 0x9E3779B9u};
    for (const ParamGroup& g : kParamGroups) {
        if (g.record == RECORD_MASTER) continue;
        void* record = paramRecord(synth, g);
        for (int i = 0; i < g.fieldCount; ++i) {
            const ParamField& f = g.fields[i];
            if (f.type == PARAM_FLOAT) {
                const Span s = spanOf(g, i);
                storeShared(*paramFloat(record, f), taperValue(paramTaper(f), d.within(s.lo, s.hi)));
            } else {
                storeShared(*paramInt(record, f), choiceOf(g, i, f, d));
            }
        }
    }
}
