#pragma once
// The block renderer's working state: its copy of the voices' running state,
// the parameters as last read, results of costly functions it remembers, and
// the rows that the passes of one stretch hand on to each other. Voices are
// columns (one lane each, synth/lanes.h); rows hold a value per voice for
// each sample of a stretch.
#include <cstdint>
#include <new>
#include <type_traits>

#include "synth/lanes.h"
#include "synth/params.h"
#include "synth/synth.h"

namespace render {

// Parameters are read once for every kParameterStretch samples (two thirds
// of a millisecond at 48000 Hz); samples are computed in stretches of up to
// kStretch.
constexpr int kParameterStretch = 32;
constexpr int kStretch = 16;
constexpr int kOscillators = kOscillatorsPerVoice;
constexpr int kEnvelopes = 2;  // [0] ampEnv, [1] modEnv

// Running state of the eight voices, a column each, and of the two LFOs.
struct Running {
    alignas(32) float phase[kOscillators][kVoiceCount];
    alignas(32) float noiseValue[kOscillators][kVoiceCount];
    alignas(32) float noisePhase[kOscillators][kVoiceCount];
    alignas(32) float level[kEnvelopes][kVoiceCount];
    alignas(32) std::int32_t stage[kEnvelopes][kVoiceCount];
    alignas(32) float lowState[kVoiceCount];
    alignas(32) float bandState[kVoiceCount];
    alignas(32) float frequency[kVoiceCount];
    alignas(32) std::int32_t busy[kVoiceCount];  // the voice's active flag as a mask, -1 or 0
    float lfoPhase[kLfoCount];
    float lfoHoldValue[kLfoCount];
    float lfoHoldPhase[kLfoCount];
};

// The parameter columns: every field of every voice record (both
// oscillators, both envelopes, the filter), in the order of its table
// (synth/param_table.h), a column of a lane per voice each.
constexpr int kVoiceColumns = 2 * OSC_PARAM_COUNT + 2 * ENV_PARAM_COUNT + FILTER_PARAM_COUNT;

// The column of field `field` of record `instance` of a voice record kind.
constexpr int voiceColumn(ParamRecord record, int instance, int field)
{
    switch (record) {
    case RECORD_OSCILLATOR: return instance * OSC_PARAM_COUNT + field;
    case RECORD_ENVELOPE: return 2 * OSC_PARAM_COUNT + instance * ENV_PARAM_COUNT + field;
    default: return 2 * OSC_PARAM_COUNT + 2 * ENV_PARAM_COUNT + field;  // RECORD_FILTER
    }
}

// The fields of an oscillator's modulation slot (OscModSlot).
constexpr OscillatorParam modRoutingField(int slot) { return OscillatorParam(OSC_PARAM_MOD_ROUTING0 + slot); }
constexpr OscillatorParam modDepthField(int slot) { return OscillatorParam(OSC_PARAM_MOD_DEPTH0 + slot); }

// A set of parameter columns, a bit each.
struct ColumnSet {
    std::uint64_t bits[(kVoiceColumns + 63) / 64];

    constexpr void add(int column) { bits[column / 64] |= std::uint64_t{1} << (column % 64); }
    constexpr bool has(int column) const { return (bits[column / 64] >> (column % 64) & 1) != 0; }
    // Whether the two sets share a column.
    constexpr bool meets(const ColumnSet& other) const
    {
        for (int w = 0; w < (kVoiceColumns + 63) / 64; ++w) {
            if ((bits[w] & other.bits[w]) != 0) return true;
        }
        return false;
    }
    constexpr void addAll(const ColumnSet& other)
    {
        for (int w = 0; w < (kVoiceColumns + 63) / 64; ++w) bits[w] |= other.bits[w];
    }
};

// The lanes of a column, as the field's type gives them.
union alignas(32) ParamColumn {
    float f[kVoiceCount];         // PARAM_FLOAT
    std::int32_t i[kVoiceCount];  // the other types
};

// A field of an LFO or of the master settings.
union ParamWord {
    float f;
    std::int32_t i;
};

// A modulation routing: the column of its source (in every voice), and the
// source all busy voices take (MOD_NONE for any value outside 1..4) or
// kMixedLanes.
struct Routing {
    int column;
    int common;
};

// Every parameter the renderer uses, a column per voice, as read at the
// start of a stretch, with what can be derived from them alone. Only the
// columns of busy voices are read; the others hold older values, which no
// result depends on. Kept from block to block: what is derived is worked
// out again only when what it comes from has changed.
struct Parameters {
    // The fields themselves, by voiceColumn; through column() and
    // intColumn() below.
    ParamColumn columns[kVoiceColumns];
    // The LFOs' fields and the master fields, by their table index.
    ParamWord lfoFields[kLfoCount][LFO_PARAM_COUNT];
    ParamWord masterFields[MASTER_PARAM_COUNT];

    // What is derived from the fields.
    alignas(32) std::int32_t oscOn[kOscillators][kVoiceCount];  // -1 or 0
    alignas(32) float cents[kOscillators][kVoiceCount];  // octave x 1200 + detune
    alignas(32) std::int32_t filterOn[kVoiceCount];     // -1 or 0
    // Level change per sample of each stage (envelopeSlope), worked out
    // again when its time or the sample rate has changed.
    alignas(32) float attackSlope[kEnvelopes][kVoiceCount];
    alignas(32) float decaySlope[kEnvelopes][kVoiceCount];
    alignas(32) float releaseSlope[kEnvelopes][kVoiceCount];
    float slopeRate[kVoiceCount];  // the sample rate the slopes are for
    bool slopesValid[kVoiceCount];
    // Each voice's level for its note-on velocity (velocityLevel).
    alignas(32) float velocityLevel[kVoiceCount];
    float lfoIncrement[kLfoCount];
    float outputScale;  // 0.1 x masterVolume

    // What the busy voices share, and which cases occur among them, made
    // again when a column they come from (kSummaryInputs in
    // render_state.cpp) or the busy voices change.
    Routing dutySource[kOscillators];
    Routing pitchSource[kOscillators];
    Routing gainSource[kOscillators];
    // Vibrato that every busy voice playing the oscillator shares: its pitch
    // comes from an LFO, and their cents and pitch depth are the same.
    bool sharedPitch[kOscillators];
    float sharedCents[kOscillators];
    float sharedPitchDepth[kOscillators];
    int commonWave[kOscillators];  // waveformClass, or kMixedLanes
    bool anyOscOn[kOscillators];
    bool anyNoise;  // some busy voice has a Noise oscillator switched on
    Routing cutoffSource;
    Routing resonanceSource;
    int commonType;  // filterTypeClass, or kMixedLanes
    bool anyFilterOn;
    // The busy voices the summaries were made for.
    unsigned summaryBusy;
    bool summaryValid;

    // A voice field's column, by its record and its table index:
    // column(RECORD_OSCILLATOR, n, OSC_PARAM_DUTY_CYCLE) for a float field,
    // intColumn(RECORD_FILTER, 0, FILTER_PARAM_TYPE) for the others.
    const float* column(ParamRecord record, int instance, int field) const
    {
        return columns[voiceColumn(record, instance, field)].f;
    }
    const std::int32_t* intColumn(ParamRecord record, int instance, int field) const
    {
        return columns[voiceColumn(record, instance, field)].i;
    }
    // An LFO's field, by its table index.
    float lfoFloat(int l, LfoParam field) const { return lfoFields[l][field].f; }
    int lfoInt(int l, LfoParam field) const { return lfoFields[l][field].i; }
};

// Results of the costly functions, each with the input it was computed for:
// per voice, and the last one computed for any voice. Kept from block to
// block while the sample rate stays the same.
struct Memo {
    alignas(32) float cents[kOscillators][kVoiceCount];
    alignas(32) float ratio[kOscillators][kVoiceCount];
    alignas(32) std::int32_t ratioValid[kOscillators][kVoiceCount];
    alignas(32) float cutoff[kVoiceCount];  // clamped
    alignas(32) float warp[kVoiceCount];
    alignas(32) std::int32_t warpValid[kVoiceCount];
    bool lastRatioValid;
    std::uint32_t lastCents;
    float lastRatio;
    bool lastWarpValid;
    std::uint32_t lastCutoff;
    float lastWarp;
    float sampleRate;  // the one the integrator gains are for

    // The pitch factor for cents, and the filter's integrator gain for a
    // clamped cutoff.
    float ratioFor(float cents);
    float warpFor(float clampedCutoff, float sampleRate);
};

// What the passes of one stretch hand on: a row of eight lanes per sample.
struct Rows {
    alignas(32) float lfo[kLfoCount][kStretch][kVoiceCount];  // the same in every lane
    alignas(32) float lfoPhase[kLfoCount][kStretch];          // of a Sine LFO
    alignas(32) float envelope[kEnvelopes][kStretch][kVoiceCount];
    alignas(32) std::int32_t sounding[kStretch][kVoiceCount];
    alignas(32) float routed[3][kStretch][kVoiceCount];  // for routings that differ between voices
    alignas(32) float duty[kOscillators][kStretch][kVoiceCount];
    alignas(32) float gain[kOscillators][kStretch][kVoiceCount];
    alignas(32) float phase[kOscillators][kStretch][kVoiceCount];
    alignas(32) std::int32_t wrapped[kOscillators][kStretch][kVoiceCount];  // the noise accumulator
    alignas(32) float noise[kOscillators][kStretch][kVoiceCount];
    alignas(32) float warp[kStretch][kVoiceCount];
    alignas(32) float damping[kStretch][kVoiceCount];
    alignas(32) float voice[kStretch][kVoiceCount];
    // A shared vibrato's cents and pitch factor at each sample.
    alignas(32) float sharedCents[kOscillators][kStretch];
    alignas(32) float sharedRatio[kOscillators][kStretch];
};

// Everything the renderer works on while it renders a block of one Synth.
struct State {
    Synth* synth;
    float fs;    // sample rate, for the block
    float bend;  // pitch bend factor, for the block
    Running s;
    Parameters p;
    Memo m;
    Rows rows;
};

// The renderer's state for a Synth, in the storage the record keeps for it.
// The storage, an array of bytes, holds a State from the record's creation
// on (State is a plain aggregate, which such storage creates implicitly).
inline State& stateOf(Synth* synth)
{
    static_assert(sizeof(State) <= RenderStorage::kBytes, "RenderStorage::kBytes is too small for render::State");
    static_assert(alignof(State) <= alignof(RenderStorage));
    static_assert(std::is_trivially_default_constructible_v<State> && std::is_trivially_destructible_v<State>);
    return *std::launder(reinterpret_cast<State*>(synth->renderStorage.bytes));
}

// The running state from the record, and back. `active` is not written
// back: the renderer only ever clears it, and does so at once.
void loadRunning(Running& s, Synth* synth);
void storeRunning(const Running& s, Synth* synth);

// Reads the parameters of the busy voices (a bit per voice), the LFOs and
// the master volume. All zeros is a valid Parameters to start from.
void readParameters(Parameters& p, Synth* synth, float fs, unsigned busy);

// Writes through what other threads read while a block renders: the
// envelope stages of the voices in `changedStages` and the active flag of
// those in `freed`, which have become free (bits per voice).
void publishChanges(Synth* synth, const Running& s, unsigned changedStages, unsigned freed);

// The source rows of a routing: the one all busy voices share, or, where
// they differ, `scratch` filled lane by lane for the first len samples.
const float* sourceRows(const State& b, const Routing& r, float (*scratch)[kVoiceCount], int len, unsigned busy);

// The busy voices, a bit each.
unsigned busyVoices(const Running& s);

// A modulation routing as the renderer treats it: MOD_E0..MOD_L1, or
// MOD_NONE for anything else.
inline int sourceClass(int route) { return route >= MOD_E0 && route <= MOD_L1 ? route : MOD_NONE; }

}  // namespace render
