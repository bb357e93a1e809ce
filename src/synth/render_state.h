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
    bool anyBandLimited[kOscillators];  // some busy voice plays the oscillator band-limited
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

// The renderer's state of each part of the voices (an oscillator, an
// envelope, the filter) and of each LFO, in one place each: the running
// state it copies from the records and back, what it remembers of costly
// results (cleared when the sample rate changes), and the rows that the
// passes of one stretch hand on (a row of eight lanes per sample). Voices
// are columns of lanes throughout.

// A costly result per voice with the input it was computed for, and the
// lanes in which it holds: an oscillator's pitch factor for its cents, the
// filter's integrator gain for its clamped cutoff.
struct LaneMemo {
    alignas(32) float input[kVoiceCount];
    alignas(32) float result[kVoiceCount];
    alignas(32) std::int32_t valid[kVoiceCount];
};

// One oscillator of every voice.
struct OscillatorLanes {
    struct {
        alignas(32) float phase[kVoiceCount];       // 0 <= phase < 1
        alignas(32) float noiseValue[kVoiceCount];  // the value the Noise waveform holds
        alignas(32) float noisePhase[kVoiceCount];  // times the next Noise value
        // Band-limited only: the last sample's pulse width, and the
        // corrections due on the next samples (Oscillator::blepCarry).
        alignas(32) float duty[kVoiceCount];
        alignas(32) float carry[blep::kBlepTaps][kVoiceCount];
    } running;
    LaneMemo pitch;  // the pitch factor for the cents
    struct {
        alignas(32) float duty[kStretch][kVoiceCount];  // effective pulse width
        alignas(32) float gain[kStretch][kVoiceCount];  // effective gain
        alignas(32) float phase[kStretch][kVoiceCount];
        alignas(32) std::int32_t wrapped[kStretch][kVoiceCount];  // the noise accumulator
        alignas(32) float noise[kStretch][kVoiceCount];
        // The corrections of the band-limited waveform for each sample of
        // the stretch and the kBlepTaps after it.
        alignas(32) float blep[kStretch + blep::kBlepTaps][kVoiceCount];
        // Band-limited only: where the phase wrapped, and the increment it
        // stepped by.
        alignas(32) std::int32_t stepWrapped[kStretch][kVoiceCount];
        alignas(32) float increment[kStretch][kVoiceCount];
        // Band-limited only: the phase before the stretch's first sample.
        alignas(32) float startPhase[kVoiceCount];
        // Oscillator 0, under sync: how many samples before each sample its
        // cycle began again (0..1), or -1 where it did not.
        alignas(32) float syncAgo[kStretch][kVoiceCount];
        // A shared vibrato's cents and pitch factor at each sample.
        alignas(32) float sharedCents[kStretch];
        alignas(32) float sharedRatio[kStretch];
    } rows;
};

// One envelope of every voice ([0] ampEnv, [1] modEnv).
struct EnvelopeLanes {
    struct {
        alignas(32) float level[kVoiceCount];
        alignas(32) std::int32_t stage[kVoiceCount];  // EnvStage
    } running;
    struct {
        alignas(32) float level[kStretch][kVoiceCount];
    } rows;
};

// The filter of every voice.
struct FilterLanes {
    struct {
        alignas(32) float lowState[kVoiceCount];   // low-pass integrator memory
        alignas(32) float bandState[kVoiceCount];  // band-pass integrator memory
    } running;
    LaneMemo warp;  // the integrator gain for the clamped cutoff
    struct {
        // The tuning of each sample: integrator gain and damping.
        alignas(32) float warp[kStretch][kVoiceCount];
        alignas(32) float damping[kStretch][kVoiceCount];
    } rows;
};

// One LFO (the same for every voice).
struct LfoLanes {
    struct {
        float phase;
        float holdValue;  // sample-and-hold output
        float holdPhase;  // times the next held value
    } running;
    struct {
        alignas(32) float value[kStretch][kVoiceCount];  // the same in every lane
        alignas(32) float phase[kStretch];               // of a Sine LFO
    } rows;
};

// The voices themselves: the note's frequency, and whether each is busy.
struct VoiceLanes {
    alignas(32) float frequency[kVoiceCount];
    alignas(32) std::int32_t busy[kVoiceCount];  // the voice's active flag as a mask, -1 or 0
};

// The last pitch factor computed for any voice, with its input, and the
// sample rate the remembered results are for.
struct Memo {
    bool lastRatioValid;
    std::uint32_t lastCents;
    float lastRatio;
    float sampleRate;

    // The pitch factor for cents.
    float ratioFor(float cents);
};

// What the passes of one stretch hand on beyond the parts' own rows.
struct Rows {
    alignas(32) std::int32_t sounding[kStretch][kVoiceCount];
    alignas(32) float routed[3][kStretch][kVoiceCount];  // for routings that differ between voices
    alignas(32) float voice[kStretch][kVoiceCount];
};

// Everything the renderer works on while it renders a block of one Synth.
struct State {
    Synth* synth;
    float fs;    // sample rate, for the block
    float bend;  // pitch bend factor, for the block
    VoiceLanes voices;
    OscillatorLanes osc[kOscillators];
    EnvelopeLanes env[kEnvelopes];
    FilterLanes filter;
    LfoLanes lfo[kLfoCount];
    Parameters p;
    Memo m;
    Rows rows;
};

// Forgets every remembered result, for a new sample rate.
void forgetResults(State& b, float sampleRate);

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
void loadRunning(State& b, Synth* synth);
void storeRunning(const State& b, Synth* synth);

// Reads the parameters of the busy voices (a bit per voice), the LFOs and
// the master volume. All zeros is a valid Parameters to start from.
void readParameters(Parameters& p, Synth* synth, float fs, unsigned busy);

// Writes through what other threads read while a block renders: the
// envelope stages of the voices in `changedStages` and the active flag of
// those in `freed`, which have become free (bits per voice).
void publishChanges(Synth* synth, const State& b, unsigned changedStages, unsigned freed);

// The source rows of a routing: the one all busy voices share, or, where
// they differ, `scratch` filled lane by lane for the first len samples.
const float* sourceRows(const State& b, const Routing& r, float (*scratch)[kVoiceCount], int len, unsigned busy);

// The busy voices, a bit each.
unsigned busyVoices(const State& b);

// A modulation routing as the renderer treats it: MOD_E0..MOD_L1, or
// MOD_NONE for anything else.
inline int sourceClass(int route) { return route >= MOD_E0 && route <= MOD_L1 ? route : MOD_NONE; }

}  // namespace render
