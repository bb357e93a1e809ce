/*
 * Moves synthesizer state between the shared Synth record and the column-per-voice arrays that
 * rendering works on. loadRunning and storeRunning copy phases, envelope levels and filter states
 * in and out, and busyVoices turns the loaded busy column into the bit set that readParameters and
 * sourceRows take. readParameters copies the parameters of those voices and, when a relevant one
 * changed, has summarise note what the voices agree on; sourceRows relies on that to hand out one
 * block of rows without copying. Fields are read one atomic operation at a time, so a copy need
 * not be a snapshot of a single moment.
 */
#include "synth/render_state.h"

#include <atomic>
#include <bit>

#include "synth/envelope.h"
#include "synth/filter.h"
#include "synth/lfo.h"
#include "synth/oscillator.h"
#include "synth/shared_value.h"
#include "synth/velocity.h"

namespace render {

namespace {

// Index 0 is ampEnv and any other index is modEnv. publishChanges names the two envelopes directly
// and relies on the same order.
Envelope& envelopeOf(Voice& v, int e) { return e == 0 ? v.ampEnv : v.modEnv; }

// The class all busy voices share, or kMixedLanes.
template <class Classify>
int commonClass(const std::int32_t* lanes, unsigned busy, Classify classify)
{
    // __builtin_ctz is undefined for 0, so an empty set has to leave before the first lane is
    // looked up.
    if (busy == 0) return kMixedLanes;
    const int first = classify(lanes[__builtin_ctz(busy)]);
    // bits &= bits - 1 clears the lowest set bit, so only busy lanes are visited: 0b1010 gives
    // lane 1, then 0b1000 gives lane 3, then the loop ends.
    for (unsigned bits = busy; bits != 0; bits &= bits - 1) {
        if (classify(lanes[__builtin_ctz(bits)]) != first) return kMixedLanes;
    }
    return first;
}

// The lanes of a column of masks that are set, a bit each.
unsigned lanesSet(const std::int32_t* column)
{
    // Lane v becomes bit v, so a column with lanes 0 and 3 set gives 0b1001, or 9.
    unsigned bits = 0;
    for (int v = 0; v < kVoiceCount; ++v) bits |= (column[v] != 0 ? 1u : 0u) << v;
    return bits;
}

bool sameBits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

// Stores a value, telling whether it differs bit for bit from the one it
// replaces.
template <class T>
bool renew(T& slot, T value)
{
    static_assert(sizeof(T) == sizeof(std::uint32_t));
    const bool changed = std::bit_cast<std::uint32_t>(slot) != std::bit_cast<std::uint32_t>(value);
    slot = value;
    return changed;
}

// What the busy voices share, and which cases occur among them.
void summarise(Parameters& p, unsigned busy)
{
    p.anyNoise = false;
    for (int n = 0; n < kOscillators; ++n) {
        // Routings are compared by class, so voices holding different out-of-range values still
        // agree on MOD_NONE.
        for (Routing* r : {&p.dutySource[n], &p.pitchSource[n], &p.gainSource[n]}) {
            r->common = commonClass(r->lanes, busy, sourceClass);
        }
        p.commonWave[n] = commonClass(p.waveform[n], busy, waveformClass);
        p.anyOscOn[n] = false;
        for (unsigned bits = busy; bits != 0; bits &= bits - 1) {
            const int v = __builtin_ctz(bits);
            if (p.oscOn[n][v]) {
                p.anyOscOn[n] = true;
                if (p.waveform[n][v] == WAVE_NOISE) p.anyNoise = true;
            }
        }
    }
    for (int n = 0; n < kOscillators; ++n) {
        const int source = p.pitchSource[n].common;
        // Busy voices with this oscillator switched off make no use of its pitch, so they must not
        // prevent sharing.
        const unsigned playing = busy & lanesSet(p.oscOn[n]);
        p.sharedPitch[n] = false;
        // Only an LFO has the same value in every lane; envelope levels belong to one voice each.
        // The playing test also protects the __builtin_ctz below from 0. When this skips,
        // sharedCents and sharedPitchDepth keep older values, so sharedPitch must be checked
        // before they are used.
        if ((source != MOD_L0 && source != MOD_L1) || playing == 0) continue;
        const int v0 = __builtin_ctz(playing);
        p.sharedCents[n] = p.cents[n][v0];
        p.sharedPitchDepth[n] = p.pitchDepth[n][v0];
        // The first playing voice is the reference, so a single playing voice always counts as
        // shared. With cents 1200, 1200 and 1207 the third voice turns this false.
        bool same = true;
        for (unsigned bits = playing; bits != 0; bits &= bits - 1) {
            const int v = __builtin_ctz(bits);
            same = same && sameBits(p.cents[n][v], p.sharedCents[n]) && sameBits(p.pitchDepth[n][v], p.sharedPitchDepth[n]);
        }
        p.sharedPitch[n] = same;
    }
    p.cutoffSource.common = commonClass(p.cutoffSource.lanes, busy, sourceClass);
    p.resonanceSource.common = commonClass(p.resonanceSource.lanes, busy, sourceClass);
    p.commonType = commonClass(p.filterType, busy, filterTypeClass);
    p.anyFilterOn = false;
    for (unsigned bits = busy; bits != 0; bits &= bits - 1) p.anyFilterOn |= p.filterOn[__builtin_ctz(bits)] != 0;
    // Remembering the set lets readParameters notice a voice starting or stopping even when no
    // parameter changed.
    p.summaryBusy = busy;
    p.summaryValid = true;
}

}  // namespace

void loadRunning(Running& s, Synth* synth)
{
    for (int v = 0; v < kVoiceCount; ++v) {
        Voice& voice = synth->voices[v];
        for (int n = 0; n < kOscillators; ++n) {
            const Oscillator& o = voice.osc[n];
            s.phase[n][v] = loadShared(o.phase);
            s.noiseValue[n][v] = loadShared(o.noiseValue);
            s.noisePhase[n][v] = loadShared(o.noisePhase);
        }
        for (int e = 0; e < kEnvelopes; ++e) {
            const Envelope& env = envelopeOf(voice, e);
            s.level[e][v] = loadShared(env.level);
            s.stage[e][v] = loadShared(env.stage);
        }
        s.lowState[v] = loadShared(voice.filter.lowState);
        s.bandState[v] = loadShared(voice.filter.bandState);
        s.frequency[v] = loadShared(voice.frequency);
        // Any non-zero flag becomes -1, which has all bits set and so works as a lane mask.
        s.busy[v] = std::atomic_ref<int>(voice.active).load(std::memory_order_acquire) != 0 ? -1 : 0;
    }
    for (int l = 0; l < kLfoCount; ++l) {
        const Lfo& lfo = synth->lfo[l];
        s.lfoPhase[l] = loadShared(lfo.phase);
        s.lfoHoldValue[l] = loadShared(lfo.holdValue);
        s.lfoHoldPhase[l] = loadShared(lfo.holdPhase);
    }
}

void storeRunning(const Running& s, Synth* synth)
{
    for (int v = 0; v < kVoiceCount; ++v) {
        Voice& voice = synth->voices[v];
        for (int n = 0; n < kOscillators; ++n) {
            Oscillator& o = voice.osc[n];
            storeShared(o.phase, s.phase[n][v]);
            storeShared(o.noiseValue, s.noiseValue[n][v]);
            storeShared(o.noisePhase, s.noisePhase[n][v]);
        }
        for (int e = 0; e < kEnvelopes; ++e) {
            Envelope& env = envelopeOf(voice, e);
            storeShared(env.level, s.level[e][v]);
            // storeShared deduces T from both arguments, so the value is cast to the int type of
            // the field.
            storeShared(env.stage, static_cast<int>(s.stage[e][v]));
        }
        storeShared(voice.filter.lowState, s.lowState[v]);
        storeShared(voice.filter.bandState, s.bandState[v]);
    }
    for (int l = 0; l < kLfoCount; ++l) {
        Lfo& lfo = synth->lfo[l];
        storeShared(lfo.phase, s.lfoPhase[l]);
        storeShared(lfo.holdValue, s.lfoHoldValue[l]);
        storeShared(lfo.holdPhase, s.lfoHoldPhase[l]);
    }
}

void readParameters(Parameters& p, Synth* synth, float fs, unsigned busy)
{
    // Whether anything the summaries below depend on has changed.
    bool changed = !p.summaryValid || busy != p.summaryBusy;
    // Read once, so that all voices of this pass get their velocity level from the same
    // sensitivity.
    const float sensitivity = loadShared(synth->velocitySensitivity);
    for (unsigned bits = busy; bits != 0; bits &= bits - 1) {
        const int v = __builtin_ctz(bits);
        Voice& voice = synth->voices[v];
        for (int n = 0; n < kOscillators; ++n) {
            const Oscillator& o = voice.osc[n];
            // renew must run even when changed is already true, because it also stores the value;
            // |= evaluates its right side every time, where || would skip it.
            changed |= renew(p.oscOn[n][v], loadShared(o.active) != 0 ? -1 : 0);
            changed |= renew(p.waveform[n][v], loadShared(o.waveform));
            // Stored without touching changed, because summarise does not look at duty values. The
            // same holds for the other plain assignments in this loop.
            p.duty[n][v] = loadShared(o.dutyCycle);
            changed |= renew(p.dutySource[n].lanes[v], loadShared(o.modRouting[OSC_MOD_PULSE_WIDTH]));
            p.dutyDepth[n][v] = loadShared(o.modDepth[OSC_MOD_PULSE_WIDTH]);
            // Octave and detune merge into one figure in cents: octave -1 with detune 50 gives
            // -1150.
            changed |= renew(p.cents[n][v], static_cast<float>(loadShared(o.octave)) * 1200.0f + loadShared(o.detune));
            changed |= renew(p.pitchSource[n].lanes[v], loadShared(o.modRouting[OSC_MOD_PITCH]));
            changed |= renew(p.pitchDepth[n][v], loadShared(o.modDepth[OSC_MOD_PITCH]));
            p.gain[n][v] = loadShared(o.gain);
            changed |= renew(p.gainSource[n].lanes[v], loadShared(o.modRouting[OSC_MOD_GAIN]));
            p.gainDepth[n][v] = loadShared(o.modDepth[OSC_MOD_GAIN]);
        }
        // The slopes are worked out again only when a time or the sample
        // rate has changed.
        const bool rateChanged = !p.slopesValid[v] || renew(p.slopeRate[v], fs);
        // The || above skips renew while slopesValid is false, so the rate has to be stored here
        // for that first pass.
        p.slopeRate[v] = fs;
        p.slopesValid[v] = true;
        for (int e = 0; e < kEnvelopes; ++e) {
            const Envelope& env = envelopeOf(voice, e);
            const float attack = loadShared(env.attack);
            const float decay = loadShared(env.decay);
            const float release = loadShared(env.release);
            // renew stands before || so that the new time is stored even when the rate alone would
            // force the slope to be recomputed. A voice that was idle keeps its old times, and is
            // compared with them when it is busy again.
            if (renew(p.attackTime[e][v], attack) || rateChanged) p.attackSlope[e][v] = envelopeSlope(attack, fs);
            if (renew(p.decayTime[e][v], decay) || rateChanged) p.decaySlope[e][v] = envelopeSlope(decay, fs);
            if (renew(p.releaseTime[e][v], release) || rateChanged) p.releaseSlope[e][v] = envelopeSlope(release, fs);
            p.sustain[e][v] = loadShared(env.sustain);
        }
        const Filter& f = voice.filter;
        changed |= renew(p.filterOn[v], loadShared(f.active) != 0 ? -1 : 0);
        changed |= renew(p.filterType[v], loadShared(f.type));
        p.cutoff[v] = loadShared(f.cutoff);
        changed |= renew(p.cutoffSource.lanes[v], loadShared(f.modRouting));
        p.cutoffDepth[v] = loadShared(f.modDepth);
        p.resonance[v] = loadShared(f.resonance);
        changed |= renew(p.resonanceSource.lanes[v], loadShared(f.resModRouting));
        p.resonanceDepth[v] = loadShared(f.resModDepth);
        p.velocityLevel[v] = velocityLevel(sensitivity, loadShared(voice.velocity));
    }
    // Runs after the loop because the summaries compare voices with each other and need every busy
    // column up to date.
    if (changed) summarise(p, busy);
    for (int l = 0; l < kLfoCount; ++l) {
        const Lfo& lfo = synth->lfo[l];
        p.lfoOn[l] = loadShared(lfo.active);
        p.lfoWaveform[l] = loadShared(lfo.waveform);
        p.lfoIncrement[l] = lfoIncrement(loadShared(lfo.rate), fs);
    }
    p.outputScale = 0.1f * loadShared(synth->masterVolume);
}

void publishChanges(Synth* synth, const Running& s, unsigned changedStages, unsigned freed)
{
    // Both stages of a listed voice are written, even if only one of them changed. A mask of
    // 0b0101 covers voices 0 and 2.
    for (unsigned bits = changedStages; bits != 0; bits &= bits - 1) {
        const int v = __builtin_ctz(bits);
        storeShared(synth->voices[v].ampEnv.stage, static_cast<int>(s.stage[0][v]));
        storeShared(synth->voices[v].modEnv.stage, static_cast<int>(s.stage[1][v]));
    }
    for (unsigned bits = freed; bits != 0; bits &= bits - 1) {
        storeShared(synth->voices[__builtin_ctz(bits)].active, 0);
    }
}

// The result is a flat array in which sample j of voice v is at j * kVoiceCount + v. It points
// either into b.rows, whose source rows must already be filled, or into scratch, so it is valid
// only until those are overwritten. r.common must have been summarised for the same busy voices.
const float* sourceRows(const State& b, const Routing& r, float (*scratch)[kVoiceCount], int len, unsigned busy)
{
    // Stands in for a source when nothing is routed, so callers can read modulation rows without a
    // special case.
    alignas(32) static const float kZeroRows[kStretch][kVoiceCount] = {};
    auto rowsOf = [&b](int source) -> const float(*)[kVoiceCount] {
        switch (source) {
        case MOD_E0: return b.rows.envelope[0];
        case MOD_E1: return b.rows.envelope[1];
        case MOD_L0: return b.rows.lfo[0];
        case MOD_L1: return b.rows.lfo[1];
        default: return kZeroRows;
        }
    };
    if (r.common != kMixedLanes) return &rowsOf(r.common)[0][0];
    for (int v = 0; v < kVoiceCount; ++v) {
        // Idle lanes may hold an old routing, so they are given zeros instead. With no busy voice,
        // common is kMixedLanes and the first len rows of scratch become all zeros.
        const auto rows = rowsOf(busy & (1u << v) ? sourceClass(r.lanes[v]) : MOD_NONE);
        for (int j = 0; j < len; ++j) scratch[j][v] = rows[j][v];
    }
    return &scratch[0][0];
}

unsigned busyVoices(const Running& s) { return lanesSet(s.busy); }

float Memo::ratioFor(float cents)
{
    // The key is the bit pattern, so a NaN input also matches itself and is not recomputed on each
    // call.
    const auto bits = std::bit_cast<std::uint32_t>(cents);
    if (!lastRatioValid || bits != lastCents) {
        lastRatio = oscillatorPitchRatio(cents);
        lastCents = bits;
        lastRatioValid = true;
    }
    return lastRatio;
}

// Only the cutoff is compared, not sampleRate, so lastWarpValid must be cleared before a call with
// a different rate; otherwise an unchanged cutoff would return the gain for the old one.
float Memo::warpFor(float clampedCutoff, float sampleRate)
{
    const auto bits = std::bit_cast<std::uint32_t>(clampedCutoff);
    if (!lastWarpValid || bits != lastCutoff) {
        lastWarp = filterWarp(clampedCutoff, sampleRate);
        lastCutoff = bits;
        lastWarpValid = true;
    }
    return lastWarp;
}

}  // namespace render
