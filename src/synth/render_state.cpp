/*
 * Moves state between the shared Synth, laid out voice by voice, and the renderer's State, laid
 * out as one column per field with a lane per voice. loadRunning takes in phases, levels and
 * filter states along with the busy mask, which busyVoices packs into one bit per voice.
 * readParameters then refreshes the busy lanes, recomputes what depends on a changed field, and
 * summarises what the busy voices have in common. sourceRows relies on those summaries, so it
 * needs a readParameters call with the same busy mask first. storeRunning writes the running state
 * back, while publishChanges hands over just envelope stages and freed voices.
 */
#include "synth/render_state.h"

#include <atomic>
#include <bit>
#include <cstddef>
#include <iterator>
#include <type_traits>
#include <utility>

#include "synth/envelope.h"
#include "synth/filter.h"
#include "synth/lfo.h"
#include "synth/oscillator.h"
#include "synth/params.h"
#include "synth/shared_value.h"
#include "synth/velocity.h"

namespace render {

namespace {

// Any index but 0 gives modEnv, which fixes the order used throughout: env[0] of the State is
// ampEnv and env[1] is modEnv.
Envelope& envelopeOf(Voice& v, int e) { return e == 0 ? v.ampEnv : v.modEnv; }

// The class all busy voices share, or kMixedLanes.
template <class Classify>
int commonClass(const std::int32_t* lanes, unsigned busy, Classify classify)
{
    // __builtin_ctz is undefined for 0, so an empty mask has to leave before the first lane is
    // looked up.
    if (busy == 0) return kMixedLanes;
    const int first = classify(lanes[__builtin_ctz(busy)]);
    // bits &= bits - 1 clears the lowest set bit, so 0b1010 visits lane 1, then lane 3, then
    // stops. Idle lanes are skipped, and whatever old values they hold cannot make the result
    // mixed.
    for (unsigned bits = busy; bits != 0; bits &= bits - 1) {
        if (classify(lanes[__builtin_ctz(bits)]) != first) return kMixedLanes;
    }
    return first;
}

// The lanes of a column of masks that are set, a bit each.
unsigned lanesSet(const std::int32_t* column)
{
    unsigned bits = 0;
    // Lanes of -1, 0, -1 and zeros after that give 0b101. The shift needs kVoiceCount to be no
    // more than the bits of an unsigned.
    for (int v = 0; v < kVoiceCount; ++v) bits |= (column[v] != 0 ? 1u : 0u) << v;
    return bits;
}

// Comparing bits tells 0.0 from -0.0 and lets a NaN equal itself, where == would do the opposite
// in both cases.
bool sameBits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

// Stores a value, telling whether it differs bit for bit from the one it
// replaces.
template <class T>
bool renew(T& slot, T value)
{
    static_assert(sizeof(T) == sizeof(std::uint32_t));
    // Has to be worked out before the store, which overwrites the old value.
    const bool changed = std::bit_cast<std::uint32_t>(slot) != std::bit_cast<std::uint32_t>(value);
    slot = value;
    return changed;
}

constexpr int oscColumn(int n, OscillatorParam field) { return voiceColumn(RECORD_OSCILLATOR, n, field); }
constexpr int filterColumn(FilterParam field) { return voiceColumn(RECORD_FILTER, 0, field); }

// The columns the summaries below depend on.
constexpr ColumnSet summaryInputs()
{
    // Each parameter column summarise reads, directly or through oscOn, cents and filterOn, has to
    // be in this set. readParameters skips summarise when none of these changed, so a column left
    // out would leave its summary stale.
    ColumnSet set{};
    for (int n = 0; n < kOscillators; ++n) {
        for (OscillatorParam f : {OSC_PARAM_ACTIVE, OSC_PARAM_WAVEFORM, OSC_PARAM_OCTAVE, OSC_PARAM_DETUNE,
                                  modDepthField(OSC_MOD_PITCH), OSC_PARAM_BAND_LIMITED}) {
            set.add(oscColumn(n, f));
        }
        for (int slot = 0; slot < kModSlots; ++slot) set.add(oscColumn(n, modRoutingField(slot)));
    }
    for (FilterParam f : {FILTER_PARAM_ACTIVE, FILTER_PARAM_TYPE, FILTER_PARAM_MOD_ROUTING, FILTER_PARAM_RES_MOD_ROUTING}) {
        set.add(filterColumn(f));
    }
    return set;
}
constexpr ColumnSet kSummaryInputs = summaryInputs();

// The columns whose changes are told (readVoiceColumns): the summaries'
// inputs (which include what the masks and cents come from) and the
// envelope times, from which the slopes are worked out.
constexpr ColumnSet watchedColumns()
{
    // Starting from the summary inputs is required: a column outside this set reports no change,
    // so testing the changes against kSummaryInputs would miss it.
    ColumnSet set = kSummaryInputs;
    for (int e = 0; e < kEnvelopes; ++e) {
        // Sustain is left out because no slope is derived from it; its lane is simply overwritten
        // on each read.
        for (EnvelopeParam f : {ENV_PARAM_ATTACK, ENV_PARAM_DECAY, ENV_PARAM_RELEASE}) {
            set.add(voiceColumn(RECORD_ENVELOPE, e, f));
        }
    }
    return set;
}
constexpr ColumnSet kWatchedColumns = watchedColumns();

// Where a field lies in its record (a Voice for the voice records), and
// whether it is a float: the rows of the lists of synth/param_table.h.
struct FieldSource {
    // In bytes from the start of the outer struct, which is Voice for the voice columns and Synth
    // for the LFO and master fields.
    std::size_t offset;
    // When false, the field is read as a 32-bit integer.
    bool isFloat;
};
// Expands to one array element with its trailing comma, so several parameter lists can be written
// one after another inside a single initialiser. The offset is the record's place in the outer
// struct plus the member's place in the record.
#define QM_FIELD_SOURCE(Outer, place, Record, index, name, label, type, member, ...) \
    FieldSource{offsetof(Outer, place) + offsetof(Record, member), type == PARAM_FLOAT},
#define QM_OSC0_COLUMN(...) QM_FIELD_SOURCE(Voice, osc[0], Oscillator, __VA_ARGS__)
#define QM_OSC1_COLUMN(...) QM_FIELD_SOURCE(Voice, osc[1], Oscillator, __VA_ARGS__)
#define QM_AMP_ENV_COLUMN(...) QM_FIELD_SOURCE(Voice, ampEnv, Envelope, __VA_ARGS__)
#define QM_MOD_ENV_COLUMN(...) QM_FIELD_SOURCE(Voice, modEnv, Envelope, __VA_ARGS__)
#define QM_FILTER_COLUMN(...) QM_FIELD_SOURCE(Voice, filter, Filter, __VA_ARGS__)
#define QM_LFO_FIELD(...) QM_FIELD_SOURCE(Synth, lfo[0], Lfo, __VA_ARGS__)
#define QM_MASTER_FIELD(index, name, label, type, member, ...) \
    FieldSource{offsetof(Synth, member), type == PARAM_FLOAT},
// In the order of voiceColumn.
constexpr FieldSource kFieldSources[] = {
    QM_OSCILLATOR_PARAMS(QM_OSC0_COLUMN) QM_OSCILLATOR_PARAMS(QM_OSC1_COLUMN) QM_ENVELOPE_PARAMS(QM_AMP_ENV_COLUMN)
        QM_ENVELOPE_PARAMS(QM_MOD_ENV_COLUMN) QM_FILTER_PARAMS(QM_FILTER_COLUMN)};
// Of lfo[0] within the Synth, and of the master fields.
constexpr FieldSource kLfoSources[] = {QM_LFO_PARAMS(QM_LFO_FIELD)};
constexpr FieldSource kMasterSources[] = {QM_MASTER_PARAMS(QM_MASTER_FIELD)};
#undef QM_OSC0_COLUMN
#undef QM_OSC1_COLUMN
#undef QM_AMP_ENV_COLUMN
#undef QM_MOD_ENV_COLUMN
#undef QM_FILTER_COLUMN
#undef QM_LFO_FIELD
#undef QM_MASTER_FIELD
#undef QM_FIELD_SOURCE
// Column numbers index this table directly, so a record left out or listed twice would shift the
// columns after it.
static_assert(std::size(kFieldSources) == kVoiceColumns);
// The count alone would not notice the two envelope lists being swapped; this checks that the
// second one really lands on modEnv.
static_assert(kFieldSources[voiceColumn(RECORD_ENVELOPE, 1, ENV_PARAM_SUSTAIN)].offset ==
              offsetof(Voice, modEnv) + offsetof(Envelope, sustain));

// Reads field c of a voice into lane v of column c; returns whether it
// changed (bit for bit) if the column is watched, else false.
template <int c, class T>
LANES_INLINE bool readVoiceField(T& lane, const char* voice)
{
    // T has to agree with isFloat for this column, which readVoiceColumn sees to by choosing the
    // lane type from it.
    const T value = loadShared(*reinterpret_cast<const T*>(voice + kFieldSources[c].offset));
    // Decided at compile time, so an unwatched column costs a load and a store with no comparison.
    if constexpr (kWatchedColumns.has(c)) return renew(lane, value);
    lane = value;
    return false;
}
template <int c>
LANES_INLINE void readVoiceColumn(Parameters& p, const char* voice, int v, ColumnSet& changed)
{
    bool renewed;
    if constexpr (kFieldSources[c].isFloat) {
        renewed = readVoiceField<c>(p.columns[c].f[v], voice);
    } else {
        renewed = readVoiceField<c>(p.columns[c].i[v], voice);
    }
    // Parameters seldom change: a branch not taken costs less than merging
    // a bit.
    if (__builtin_expect(renewed, false)) changed.add(c);
}

// Reads the fields of an LFO or of the master settings, `offset` bytes on
// from where the sources place them.
template <std::size_t N>
LANES_INLINE void readWords(ParamWord* words, const Synth* synth, std::size_t offset, const FieldSource (&sources)[N])
{
    const char* base = reinterpret_cast<const char*>(synth) + offset;
#pragma GCC unroll 16
    // Once inlined and unrolled, the loop lets the compiler settle the isFloat test of each entry
    // from the constant table.
    for (std::size_t i = 0; i < N; ++i) {
        const char* field = base + sources[i].offset;
        if (sources[i].isFloat) {
            words[i].f = loadShared(*reinterpret_cast<const float*>(field));
        } else {
            words[i].i = loadShared(*reinterpret_cast<const std::int32_t*>(field));
        }
    }
}

// Reads every field of a voice into its lane of the columns, telling which
// of the watched columns changed.
template <int... c>
LANES_INLINE ColumnSet readVoiceColumns(Parameters& p, const Voice& voice, int v, std::integer_sequence<int, c...>)
{
    // A char pointer, since the table's offsets count bytes.
    const char* fields = reinterpret_cast<const char*>(&voice);
    ColumnSet changed{};
    (readVoiceColumn<c>(p, fields, v, changed), ...);
    return changed;
}

// What the busy voices share, and which cases occur among them.
void summarise(Parameters& p, unsigned busy)
{
    p.anyNoise = false;
    for (int n = 0; n < kOscillators; ++n) {
        // The column is kept even when the voices share a source, because sourceRows goes back to
        // it for the source of each lane when they don't.
        p.dutySource[n].column = oscColumn(n, modRoutingField(OSC_MOD_PULSE_WIDTH));
        p.pitchSource[n].column = oscColumn(n, modRoutingField(OSC_MOD_PITCH));
        p.gainSource[n].column = oscColumn(n, modRoutingField(OSC_MOD_GAIN));
        for (Routing* r : {&p.dutySource[n], &p.pitchSource[n], &p.gainSource[n]}) {
            r->common = commonClass(p.columns[r->column].i, busy, sourceClass);
        }
        const std::int32_t* waveform = p.intColumn(RECORD_OSCILLATOR, n, OSC_PARAM_WAVEFORM);
        const float* pitchDepth = p.column(RECORD_OSCILLATOR, n, modDepthField(OSC_MOD_PITCH));
        // Taken over all busy voices, including those with this oscillator switched off, so a
        // silent oscillator with another waveform class still makes it mixed.
        p.commonWave[n] = commonClass(waveform, busy, waveformClass);
        const std::int32_t* bandLimited = p.intColumn(RECORD_OSCILLATOR, n, OSC_PARAM_BAND_LIMITED);
        p.anyOscOn[n] = false;
        p.anyBandLimited[n] = false;
        for (unsigned bits = busy; bits != 0; bits &= bits - 1) {
            const int v = __builtin_ctz(bits);
            // Noise and band limiting count only where the oscillator is on, unlike the common
            // classes above.
            if (p.oscOn[n][v]) {
                p.anyOscOn[n] = true;
                if (waveform[v] == WAVE_NOISE) p.anyNoise = true;
                if (bandLimited[v] != 0) p.anyBandLimited[n] = true;
            }
        }
        const int source = p.pitchSource[n].common;
        const unsigned playing = busy & lanesSet(p.oscOn[n]);
        p.sharedPitch[n] = false;
        // An LFO has one running state for the whole synth, so it can bend all voices alike,
        // whereas envelopes run per voice. When this skips, sharedCents and sharedPitchDepth keep
        // old values and mean nothing, as sharedPitch is false.
        if ((source != MOD_L0 && source != MOD_L1) || playing == 0) continue;
        const int v0 = __builtin_ctz(playing);
        p.sharedCents[n] = p.cents[n][v0];
        p.sharedPitchDepth[n] = pitchDepth[v0];
        // Only lanes with the oscillator on are compared. With lanes 0 and 2 playing at 1200 cents
        // and equal depth the pitch is shared; if lane 2 were at 1207 it would not be.
        bool same = true;
        for (unsigned bits = playing; bits != 0; bits &= bits - 1) {
            const int v = __builtin_ctz(bits);
            same = same && sameBits(p.cents[n][v], p.sharedCents[n]) && sameBits(pitchDepth[v], p.sharedPitchDepth[n]);
        }
        p.sharedPitch[n] = same;
    }
    p.cutoffSource.column = filterColumn(FILTER_PARAM_MOD_ROUTING);
    p.resonanceSource.column = filterColumn(FILTER_PARAM_RES_MOD_ROUTING);
    p.cutoffSource.common = commonClass(p.columns[p.cutoffSource.column].i, busy, sourceClass);
    p.resonanceSource.common = commonClass(p.columns[p.resonanceSource.column].i, busy, sourceClass);
    p.commonType = commonClass(p.intColumn(RECORD_FILTER, 0, FILTER_PARAM_TYPE), busy, filterTypeClass);
    p.anyFilterOn = false;
    for (unsigned bits = busy; bits != 0; bits &= bits - 1) p.anyFilterOn |= p.filterOn[__builtin_ctz(bits)] != 0;
    // Remembered so that readParameters can tell when a voice has started or stopped, which
    // changes the summaries even if no field did.
    p.summaryBusy = busy;
    p.summaryValid = true;
}

}  // namespace

// Covers all voices, busy or not, since it is also what finds out which are busy.
void loadRunning(State& b, Synth* synth)
{
    for (int v = 0; v < kVoiceCount; ++v) {
        Voice& voice = synth->voices[v];
        for (int n = 0; n < kOscillators; ++n) {
            const Oscillator& o = voice.osc[n];
            auto& running = b.osc[n].running;
            running.phase[v] = loadShared(o.phase);
            running.noiseValue[v] = loadShared(o.noiseValue);
            running.noisePhase[v] = loadShared(o.noisePhase);
            running.duty[v] = o.blepDuty;
            // Turns the layout around: a voice's row of taps becomes one lane in each of the
            // kBlepTaps rows.
            for (int k = 0; k < blep::kBlepTaps; ++k) running.carry[k][v] = o.blepCarry[k];
        }
        for (int e = 0; e < kEnvelopes; ++e) {
            const Envelope& env = envelopeOf(voice, e);
            b.env[e].running.level[v] = loadShared(env.level);
            b.env[e].running.stage[v] = loadShared(env.stage);
        }
        b.filter.running.lowState[v] = loadShared(voice.filter.lowState);
        b.filter.running.bandState[v] = loadShared(voice.filter.bandState);
        b.voices.frequency[v] = loadShared(voice.frequency);
        // A busy lane is all ones and an idle one zero, so the column can serve as a bitwise mask
        // as well as a flag.
        b.voices.busy[v] = std::atomic_ref<int>(voice.active).load(std::memory_order_acquire) != 0 ? -1 : 0;
    }
    for (int l = 0; l < kLfoCount; ++l) {
        const Lfo& lfo = synth->lfo[l];
        auto& running = b.lfo[l].running;
        running.phase = loadShared(lfo.phase);
        running.holdValue = loadShared(lfo.holdValue);
        running.holdPhase = loadShared(lfo.holdPhase);
    }
}

// The counterpart of loadRunning for the state that rendering advances. Frequency and the active
// flag are not written back; clearing the flag is left to publishChanges.
void storeRunning(const State& b, Synth* synth)
{
    for (int v = 0; v < kVoiceCount; ++v) {
        Voice& voice = synth->voices[v];
        for (int n = 0; n < kOscillators; ++n) {
            Oscillator& o = voice.osc[n];
            const auto& running = b.osc[n].running;
            storeShared(o.phase, running.phase[v]);
            storeShared(o.noiseValue, running.noiseValue[v]);
            storeShared(o.noisePhase, running.noisePhase[v]);
            o.blepDuty = running.duty[v];
            for (int k = 0; k < blep::kBlepTaps; ++k) o.blepCarry[k] = running.carry[k][v];
        }
        for (int e = 0; e < kEnvelopes; ++e) {
            Envelope& env = envelopeOf(voice, e);
            storeShared(env.level, b.env[e].running.level[v]);
            storeShared(env.stage, static_cast<int>(b.env[e].running.stage[v]));
        }
        storeShared(voice.filter.lowState, b.filter.running.lowState[v]);
        storeShared(voice.filter.bandState, b.filter.running.bandState[v]);
    }
    for (int l = 0; l < kLfoCount; ++l) {
        Lfo& lfo = synth->lfo[l];
        const auto& running = b.lfo[l].running;
        storeShared(lfo.phase, running.phase);
        storeShared(lfo.holdValue, running.holdValue);
        storeShared(lfo.holdPhase, running.holdPhase);
    }
}

void forgetResults(State& b, float sampleRate)
{
    // Replacing the whole Memo also wipes its sample rate, so the rate has to be set after this.
    b.m = Memo{};
    b.m.sampleRate = sampleRate;
    // These memos lie outside b.m and need their own reset. The envelope slopes need none, because
    // readParameters keeps the rate they were made for in slopeRate.
    for (OscillatorLanes& o : b.osc) o.pitch = LaneMemo{};
    b.filter.warp = LaneMemo{};
}

// Only busy lanes are refreshed. An idle lane keeps its old fields together with the values
// derived from them, so when the voice becomes busy again the comparison with the old fields still
// finds what must be recomputed.
void readParameters(Parameters& p, Synth* synth, float fs, unsigned busy)
{
    // The source table describes lfo[0]; l * sizeof(Lfo) moves it on to the LFO wanted.
    for (int l = 0; l < kLfoCount; ++l) readWords(p.lfoFields[l], synth, l * sizeof(Lfo), kLfoSources);
    readWords(p.masterFields, synth, 0, kMasterSources);
    ColumnSet changed{};
    // Needed inside the voice loop, so the master fields have to be read before it.
    const float sensitivity = p.masterFields[MASTER_PARAM_VELOCITY_SENSITIVITY].f;
    for (unsigned bits = busy; bits != 0; bits &= bits - 1) {
        const int v = __builtin_ctz(bits);
        const Voice& voice = synth->voices[v];
        const ColumnSet voiceChanged = readVoiceColumns(p, voice, v, std::make_integer_sequence<int, kVoiceColumns>{});
        changed.addAll(voiceChanged);
        // What is derived from the fields alone changes with them (all
        // zeros, the start, is derived from zero fields).
        for (int n = 0; n < kOscillators; ++n) {
            if (voiceChanged.has(oscColumn(n, OSC_PARAM_ACTIVE))) {
                p.oscOn[n][v] = p.intColumn(RECORD_OSCILLATOR, n, OSC_PARAM_ACTIVE)[v] != 0 ? -1 : 0;
            }
            if (voiceChanged.has(oscColumn(n, OSC_PARAM_OCTAVE)) || voiceChanged.has(oscColumn(n, OSC_PARAM_DETUNE))) {
                // An octave of 1 with a detune of 7 gives 1207 cents; an octave of -1 with a
                // detune of 50 gives -1150.
                p.cents[n][v] = static_cast<float>(p.intColumn(RECORD_OSCILLATOR, n, OSC_PARAM_OCTAVE)[v]) * 1200.0f +
                                p.column(RECORD_OSCILLATOR, n, OSC_PARAM_DETUNE)[v];
            }
        }
        // The slopes are worked out again only when a time or the sample
        // rate has changed.
        const bool rateChanged = !p.slopesValid[v] || renew(p.slopeRate[v], fs);
        // When slopesValid is false, the || above stops before renew runs, so the rate has to be
        // stored here for the next comparison to work.
        p.slopeRate[v] = fs;
        p.slopesValid[v] = true;
        // The rate is tracked per voice, so a voice that was idle while the sample rate changed
        // gets all its slopes recomputed the next time it is busy.
        for (int e = 0; e < kEnvelopes; ++e) {
            auto timeChanged = [&](EnvelopeParam field) {
                return rateChanged || voiceChanged.has(voiceColumn(RECORD_ENVELOPE, e, field));
            };
            auto slope = [&](EnvelopeParam field) {
                return envelopeSlope(p.column(RECORD_ENVELOPE, e, field)[v], fs);
            };
            if (timeChanged(ENV_PARAM_ATTACK)) p.attackSlope[e][v] = slope(ENV_PARAM_ATTACK);
            if (timeChanged(ENV_PARAM_DECAY)) p.decaySlope[e][v] = slope(ENV_PARAM_DECAY);
            if (timeChanged(ENV_PARAM_RELEASE)) p.releaseSlope[e][v] = slope(ENV_PARAM_RELEASE);
        }
        if (voiceChanged.has(filterColumn(FILTER_PARAM_ACTIVE))) {
            p.filterOn[v] = p.intColumn(RECORD_FILTER, 0, FILTER_PARAM_ACTIVE)[v] != 0 ? -1 : 0;
        }
        // Worked out on each call, since neither the velocity nor the sensitivity is among the
        // watched columns.
        p.velocityLevel[v] = velocityLevel(sensitivity, loadShared(voice.velocity));
    }
    // Has to follow the voice loop, because summarise reads the lanes just refreshed. A busy mask
    // going from 0b0011 to 0b0111 is enough to run it, even with no watched field changed.
    if (!p.summaryValid || busy != p.summaryBusy || changed.meets(kSummaryInputs)) summarise(p, busy);
    for (int l = 0; l < kLfoCount; ++l) p.lfoIncrement[l] = lfoIncrement(p.lfoFloat(l, LFO_PARAM_RATE), fs);
    // A volume of 0.5 gives a scale of 0.05.
    p.outputScale = 0.1f * p.masterFields[MASTER_PARAM_VOLUME].f;
}

// Both masks carry one bit per voice. A bit in changedStages stores the stages of both envelopes,
// even if only one of them moved on.
void publishChanges(Synth* synth, const State& b, unsigned changedStages, unsigned freed)
{
    for (unsigned bits = changedStages; bits != 0; bits &= bits - 1) {
        const int v = __builtin_ctz(bits);
        storeShared(synth->voices[v].ampEnv.stage, static_cast<int>(b.env[0].running.stage[v]));
        storeShared(synth->voices[v].modEnv.stage, static_cast<int>(b.env[1].running.stage[v]));
    }
    // A mask of 0b100 clears the active flag of voices[2]. The busy column in the State is left as
    // it was, so busyVoices still counts the voice until the next loadRunning.
    for (unsigned bits = freed; bits != 0; bits &= bits - 1) {
        storeShared(synth->voices[__builtin_ctz(bits)].active, 0);
    }
}

// Gives len rows of kVoiceCount values, either straight from the State or built in scratch. The
// caller must treat the result as borrowed: it lasts only until the rows or scratch are refilled.
// The level and value rows have to be filled before the call, and len may not exceed kStretch.
const float* sourceRows(const State& b, const Routing& r, float (*scratch)[kVoiceCount], int len, unsigned busy)
{
    // Stands in for a lane without a modulation source, so callers can read its rows like any
    // others.
    alignas(32) static const float kZeroRows[kStretch][kVoiceCount] = {};
    auto rowsOf = [&b](int source) -> const float(*)[kVoiceCount] {
        switch (source) {
        case MOD_E0: return b.env[0].rows.level;
        case MOD_E1: return b.env[1].rows.level;
        case MOD_L0: return b.lfo[0].rows.value;
        case MOD_L1: return b.lfo[1].rows.value;
        default: return kZeroRows;
        }
    };
    // With one source shared by the busy voices, its rows are returned without copying. With no
    // busy voice, common is kMixedLanes, and the loop below fills scratch with zeros.
    if (r.common != kMixedLanes) return &rowsOf(r.common)[0][0];
    const std::int32_t* lanes = b.p.columns[r.column].i;
    for (int v = 0; v < kVoiceCount; ++v) {
        // Idle lanes get zeros whatever their column says, as it may be out of date. If voice 0
        // follows MOD_E0 and voice 1 MOD_L1, lane 0 of scratch is copied from the first envelope
        // and lane 1 from the second LFO.
        const auto rows = rowsOf(busy & (1u << v) ? sourceClass(lanes[v]) : MOD_NONE);
        for (int j = 0; j < len; ++j) scratch[j][v] = rows[j][v];
    }
    return &scratch[0][0];
}

// Reflects the flags as loadRunning last saw them, not the current ones in the Synth.
unsigned busyVoices(const State& b) { return lanesSet(b.voices.busy); }

// Remembers just the latest result, so it saves work when consecutive calls ask for the same
// cents; alternating between two values recomputes each time.
float Memo::ratioFor(float cents)
{
    const auto bits = std::bit_cast<std::uint32_t>(cents);
    // The separate flag is needed because any bit pattern, zero included, could be a real cents
    // value. Comparing bits also lets a repeated NaN hit the memo.
    if (!lastRatioValid || bits != lastCents) {
        lastRatio = oscillatorPitchRatio(cents);
        lastCents = bits;
        lastRatioValid = true;
    }
    return lastRatio;
}

}  // namespace render
