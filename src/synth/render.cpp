// The block renderer: for every output sample it applies pending note events,
// advances the two LFOs and every busy voice (envelopes, oscillators with
// their modulation, filter), sums the voices and writes a 16-bit sample.
//
// How it is organised for speed, with the same result bit for bit:
//
// Voices side by side. The voices are computed one per vector lane
// (synth/lanes.h): eight lanes at once where the processor has AVX2, else two
// groups of four; while a voice sounds alone, in one lane of plain scalars.
// Each lane performs, operation for operation, the single precision
// arithmetic of the oscillator, envelope and filter steps (synth/oscillator.h,
// envelope.h, filter.h).
//
// Stretches of samples, pass by pass. The samples are computed in stretches
// of up to kStretch, each in passes: the LFOs, then the envelopes, then each
// oscillator's modulation and phase, then the filter coefficients, then the
// sound itself, then the sum of the voices. A pass carries its state and its
// parameters in registers from one sample to the next, and only short
// recurrences (a phase, a level, the filter memory) make one sample wait for
// the one before. Random values (noise and the
// LFOs' sample and hold) are still drawn in the order of samples, voices and
// oscillators; where that order would mix LFO and oscillator draws, the
// stretch is one sample long.
//
// Note events still reach the very next sample: the first pass checks for
// them before each sample, and a pending event ends the stretch there. The
// running state (phases, noise, envelope levels and stages, filter memory) is
// only ever written on the audio thread, so the renderer holds a local copy
// for the block; it writes the copy back, applies the events to the Synth
// record and reads the copy again. A voice's `active` flag and its envelope
// stages, which the panels read while it plays, are written through on the
// sample they change.
//
// Parameters are read once for every kParameterStretch samples (two thirds of
// a millisecond at 48000 Hz), for the busy voices only, and again after note
// events: an edit made while a block renders is heard from the next such
// stretch on. Pitch bend, its
// range and the sample rate hold for the whole block. Where all busy voices
// agree on a modulation routing, a waveform or a filter type (they do once
// the patch has been copied to every voice), only that case is computed.
//
// The costly functions: the pitch factor 2^(cents / 1200) of every
// oscillator and the tangent of every filter are remembered per voice with
// the input they came from and reused while it is bit for bit the same; a
// pitch shared by every voice (vibrato from an LFO) is computed once, not
// eight times; and the power itself comes from synth/pitch_ratio.h, float for
// float what the C library's pow gives.
#include <xmmintrin.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>

#include "synth/filter.h"
#include "synth/lanes.h"
#include "synth/oscillator.h"
#include "synth/pitch_ratio.h"
#include "synth/random.h"
#include "synth/render.h"
#include "synth/shared_value.h"
#include "synth/synth.h"

namespace {

constexpr int kParameterStretch = 32;
constexpr int kStretch = 16;
constexpr int kOscillators = kOscillatorsPerVoice;

// A routing, waveform or filter type that differs between the voices.
constexpr int kMixed = -1;
// The waveform class of a waveform number outside 0..5.
constexpr int kSilentWave = 6;

// Running state of the eight voices, a column each, and of the two LFOs.
struct Running {
    alignas(32) float phase[kOscillators][kVoiceCount];
    alignas(32) float noiseValue[kOscillators][kVoiceCount];
    alignas(32) float noisePhase[kOscillators][kVoiceCount];
    alignas(32) float level[2][kVoiceCount];  // ampEnv, modEnv
    alignas(32) std::int32_t stage[2][kVoiceCount];
    alignas(32) float lowState[kVoiceCount];
    alignas(32) float bandState[kVoiceCount];
    alignas(32) float frequency[kVoiceCount];
    alignas(32) std::int32_t busy[kVoiceCount];  // the voice's active flag as a mask, -1 or 0
    float lfoPhase[kLfoCount];
    float lfoHoldValue[kLfoCount];
    float lfoHoldPhase[kLfoCount];
};

Envelope& envelopeOf(Voice& v, int e) { return e == 0 ? v.ampEnv : v.modEnv; }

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
        for (int e = 0; e < 2; ++e) {
            const Envelope& env = envelopeOf(voice, e);
            s.level[e][v] = loadShared(env.level);
            s.stage[e][v] = loadShared(env.stage);
        }
        s.lowState[v] = loadShared(voice.filter.lowState);
        s.bandState[v] = loadShared(voice.filter.bandState);
        s.frequency[v] = loadShared(voice.frequency);
        s.busy[v] = std::atomic_ref<int>(voice.active).load(std::memory_order_acquire) != 0 ? -1 : 0;
    }
    for (int l = 0; l < kLfoCount; ++l) {
        const Lfo& lfo = synth->lfo[l];
        s.lfoPhase[l] = loadShared(lfo.phase);
        s.lfoHoldValue[l] = loadShared(lfo.holdValue);
        s.lfoHoldPhase[l] = loadShared(lfo.holdPhase);
    }
}

// The running state back into the record. `active` is not among it: the
// renderer only ever clears it, and does so at once (publishChanges).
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
        for (int e = 0; e < 2; ++e) {
            Envelope& env = envelopeOf(voice, e);
            storeShared(env.level, s.level[e][v]);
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

// A modulation routing of every voice, and the source all busy voices take
// (MOD_NONE for any value outside 1..4) or kMixed.
struct Routing {
    alignas(32) std::int32_t lanes[kVoiceCount];
    int common;
};

// Every parameter the renderer uses, a column per voice, as read at the
// start of a stretch, with what can be derived from them alone. Only the
// columns of busy voices are read; the others hold older values, which no
// result depends on.
struct Parameters {
    alignas(32) std::int32_t oscOn[kOscillators][kVoiceCount];  // -1 or 0
    alignas(32) std::int32_t waveform[kOscillators][kVoiceCount];
    alignas(32) float duty[kOscillators][kVoiceCount];
    alignas(32) float dutyDepth[kOscillators][kVoiceCount];
    alignas(32) float cents[kOscillators][kVoiceCount];  // octave x 1200 + detune
    alignas(32) float pitchDepth[kOscillators][kVoiceCount];
    alignas(32) float gain[kOscillators][kVoiceCount];
    alignas(32) float gainDepth[kOscillators][kVoiceCount];
    Routing dutySource[kOscillators];
    Routing pitchSource[kOscillators];
    Routing gainSource[kOscillators];
    int commonWave[kOscillators];  // Waveform, kSilentWave or kMixed
    bool anyOscOn[kOscillators];
    bool anyNoise;  // some busy voice has a Noise oscillator switched on
    // Level change per sample of each stage (envelopeStep), and the sustain
    // level; [0] ampEnv, [1] modEnv.
    alignas(32) float attackStep[2][kVoiceCount];
    alignas(32) float decayStep[2][kVoiceCount];
    alignas(32) float releaseStep[2][kVoiceCount];
    alignas(32) float sustain[2][kVoiceCount];
    alignas(32) std::int32_t filterOn[kVoiceCount];  // -1 or 0
    alignas(32) std::int32_t filterType[kVoiceCount];
    alignas(32) float cutoff[kVoiceCount];
    alignas(32) float cutoffDepth[kVoiceCount];
    alignas(32) float resonance[kVoiceCount];
    alignas(32) float resonanceDepth[kVoiceCount];
    Routing cutoffSource;
    Routing resonanceSource;
    int commonType;  // FilterType or kMixed
    bool anyFilterOn;
    int lfoOn[kLfoCount];
    int lfoWaveform[kLfoCount];
    float lfoIncrement[kLfoCount];
    float outputScale;  // 0.1 x masterVolume
};

int sourceClass(int route) { return route >= MOD_E0 && route <= MOD_L1 ? route : MOD_NONE; }
int waveClass(int waveform) { return waveform >= WAVE_SINE && waveform <= WAVE_NOISE ? waveform : kSilentWave; }
int typeClass(int type) { return type == FILTER_HP || type == FILTER_BP ? type : FILTER_LP; }

// The class all busy voices share, or kMixed.
template <class Classify>
int commonClass(const std::int32_t* lanes, unsigned busy, Classify classify)
{
    if (busy == 0) return kMixed;
    const int first = classify(lanes[__builtin_ctz(busy)]);
    for (unsigned bits = busy; bits != 0; bits &= bits - 1) {
        if (classify(lanes[__builtin_ctz(bits)]) != first) return kMixed;
    }
    return first;
}

float stageStep(float seconds, float fs)
{
    // envelopeStep
    return seconds <= 0.0f ? 1.0f : 1.0f / (seconds * fs);
}

void readParameters(Parameters& p, Synth* synth, float fs, unsigned busy)
{
    for (unsigned bits = busy; bits != 0; bits &= bits - 1) {
        const int v = __builtin_ctz(bits);
        Voice& voice = synth->voices[v];
        for (int n = 0; n < kOscillators; ++n) {
            const Oscillator& o = voice.osc[n];
            p.oscOn[n][v] = loadShared(o.active) != 0 ? -1 : 0;
            p.waveform[n][v] = loadShared(o.waveform);
            p.duty[n][v] = loadShared(o.dutyCycle);
            p.dutySource[n].lanes[v] = loadShared(o.modRouting[OSC_MOD_PULSE_WIDTH]);
            p.dutyDepth[n][v] = loadShared(o.modDepth[OSC_MOD_PULSE_WIDTH]);
            p.cents[n][v] = static_cast<float>(loadShared(o.octave)) * 1200.0f + loadShared(o.detune);
            p.pitchSource[n].lanes[v] = loadShared(o.modRouting[OSC_MOD_PITCH]);
            p.pitchDepth[n][v] = loadShared(o.modDepth[OSC_MOD_PITCH]);
            p.gain[n][v] = loadShared(o.gain);
            p.gainSource[n].lanes[v] = loadShared(o.modRouting[OSC_MOD_GAIN]);
            p.gainDepth[n][v] = loadShared(o.modDepth[OSC_MOD_GAIN]);
        }
        for (int e = 0; e < 2; ++e) {
            const Envelope& env = envelopeOf(voice, e);
            p.attackStep[e][v] = stageStep(loadShared(env.attack), fs);
            p.decayStep[e][v] = stageStep(loadShared(env.decay), fs);
            p.sustain[e][v] = loadShared(env.sustain);
            p.releaseStep[e][v] = stageStep(loadShared(env.release), fs);
        }
        const Filter& f = voice.filter;
        p.filterOn[v] = loadShared(f.active) != 0 ? -1 : 0;
        p.filterType[v] = loadShared(f.type);
        p.cutoff[v] = loadShared(f.cutoff);
        p.cutoffSource.lanes[v] = loadShared(f.modRouting);
        p.cutoffDepth[v] = loadShared(f.modDepth);
        p.resonance[v] = loadShared(f.resonance);
        p.resonanceSource.lanes[v] = loadShared(f.resModRouting);
        p.resonanceDepth[v] = loadShared(f.resModDepth);
    }
    p.anyNoise = false;
    for (int n = 0; n < kOscillators; ++n) {
        for (Routing* r : {&p.dutySource[n], &p.pitchSource[n], &p.gainSource[n]}) {
            r->common = commonClass(r->lanes, busy, sourceClass);
        }
        p.commonWave[n] = commonClass(p.waveform[n], busy, waveClass);
        p.anyOscOn[n] = false;
        for (unsigned bits = busy; bits != 0; bits &= bits - 1) {
            const int v = __builtin_ctz(bits);
            if (p.oscOn[n][v]) {
                p.anyOscOn[n] = true;
                if (p.waveform[n][v] == WAVE_NOISE) p.anyNoise = true;
            }
        }
    }
    p.cutoffSource.common = commonClass(p.cutoffSource.lanes, busy, sourceClass);
    p.resonanceSource.common = commonClass(p.resonanceSource.lanes, busy, sourceClass);
    p.commonType = commonClass(p.filterType, busy, typeClass);
    p.anyFilterOn = false;
    for (unsigned bits = busy; bits != 0; bits &= bits - 1) p.anyFilterOn |= p.filterOn[__builtin_ctz(bits)] != 0;
    for (int l = 0; l < kLfoCount; ++l) {
        const Lfo& lfo = synth->lfo[l];
        p.lfoOn[l] = loadShared(lfo.active);
        p.lfoWaveform[l] = loadShared(lfo.waveform);
        p.lfoIncrement[l] = loadShared(lfo.rate) / fs;
    }
    p.outputScale = 0.1f * loadShared(synth->masterVolume);
}

// Results of the costly functions, each with the input it was computed for:
// per voice, and the last one computed for any voice.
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

    float ratioFor(float cents)
    {
        const auto bits = std::bit_cast<std::uint32_t>(cents);
        if (!lastRatioValid || bits != lastCents) {
            lastRatio = pitch_ratio::powerOne(cents / 1200.0f);
            lastCents = bits;
            lastRatioValid = true;
        }
        return lastRatio;
    }

    float warpFor(float clampedCutoff, float fs)
    {
        const auto bits = std::bit_cast<std::uint32_t>(clampedCutoff);
        if (!lastWarpValid || bits != lastCutoff) {
            lastWarp = filterWarp(clampedCutoff, fs);
            lastCutoff = bits;
            lastWarpValid = true;
        }
        return lastWarp;
    }
};

// What the passes of one stretch hand on: a row of eight lanes per sample.
struct Rows {
    alignas(32) float lfo[kLfoCount][kStretch][kVoiceCount];  // the same in every lane
    alignas(32) float envelope[2][kStretch][kVoiceCount];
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
};

alignas(32) const float kZeroRow[kStretch][kVoiceCount] = {};

struct Block {
    Synth* synth;
    float fs;
    float bend;
    Running s;
    Parameters p;
    Memo m;
    Rows rows;
};

// The source rows of a routing: the one all voices share, or, where they
// differ, `scratch` filled lane by lane.
const float* sourceRows(const Block& b, const Routing& r, float (*scratch)[kVoiceCount], int len, unsigned busy)
{
    auto rowsOf = [&b](int source) -> const float(*)[kVoiceCount] {
        switch (source) {
        case MOD_E0: return b.rows.envelope[0];
        case MOD_E1: return b.rows.envelope[1];
        case MOD_L0: return b.rows.lfo[0];
        case MOD_L1: return b.rows.lfo[1];
        default: return kZeroRow;
        }
    };
    if (r.common != kMixed) return &rowsOf(r.common)[0][0];
    for (int v = 0; v < kVoiceCount; ++v) {
        const auto rows = rowsOf(busy & (1u << v) ? sourceClass(r.lanes[v]) : MOD_NONE);
        for (int j = 0; j < len; ++j) scratch[j][v] = rows[j][v];
    }
    return &scratch[0][0];
}

// lfoTick on the held state.
LANES_INLINE float lfoStep(Running& s, const Parameters& p, int l)
{
    if (!p.lfoOn[l]) return 0.0f;
    const float increment = p.lfoIncrement[l];
    phaseAdvance(s.lfoPhase[l], increment);
    if (p.lfoWaveform[l] == WAVE_NOISE) {
        if (phaseAdvance(s.lfoHoldPhase[l], increment)) s.lfoHoldValue[l] = randomBipolar();
        return s.lfoHoldValue[l];
    }
    return waveformSample(static_cast<unsigned int>(p.lfoWaveform[l]), s.lfoPhase[l], 0.5f, 0.0f);
}

// Writes through what other threads read: stage changes and voices that
// have become free.
void publishChanges(Synth* synth, const Running& s, unsigned changedStages, unsigned freed)
{
    for (unsigned bits = changedStages; bits != 0; bits &= bits - 1) {
        const int v = __builtin_ctz(bits);
        storeShared(synth->voices[v].ampEnv.stage, static_cast<int>(s.stage[0][v]));
        storeShared(synth->voices[v].modEnv.stage, static_cast<int>(s.stage[1][v]));
    }
    for (unsigned bits = freed; bits != 0; bits &= bits - 1) {
        storeShared(synth->voices[__builtin_ctz(bits)].active, 0);
    }
}

// The passes for one group of W voices, starting at voice `first`.
template <int W>
struct Group {
    using V = Lanes<W>;
    using F = typename V::F;
    using I = typename V::I;

    Block& b;
    const int first;
    const int len;

    LANES_INLINE F row(const float* rows, int j) const { return V::loadF(rows + j * kVoiceCount + first); }
    LANES_INLINE I rowI(const std::int32_t* rows, int j) const { return V::loadI(rows + j * kVoiceCount + first); }
    LANES_INLINE F column(const float* columns) const { return V::loadF(columns + first); }
    LANES_INLINE I columnI(const std::int32_t* columns) const { return V::loadI(columns + first); }
    LANES_INLINE void setRow(float* rows, int j, F x) const { V::store(rows + j * kVoiceCount + first, x); }
    LANES_INLINE void setRow(std::int32_t* rows, int j, I x) const { V::store(rows + j * kVoiceCount + first, x); }

    // envelopeTick for the busy lanes, on the level and stage given.
    static LANES_INLINE F envelopeStep(F& level, I& stage, I busy, F attackStep, F decayStep, F releaseStep,
                                       F sustain)
    {
        const I sustaining = V::equals(stage, ENV_SUSTAIN);
        if (V::laneBits(sustaining | ~busy) == V::kAllLanes) {
            // Every busy lane holds its sustain level: nothing else can change.
            level = V::pick(busy, sustain, level);
            return sustain;
        }
        const F attacked = level + attackStep;
        const I attackEnds = V::ge(attacked, 1.0f);
        const F decayed = level - decayStep;
        const I decayEnds = V::ge(sustain, decayed);
        const F released = level - releaseStep;
        const I releaseEnds = V::le(released, 0.0f);
        const I attacking = V::equals(stage, ENV_ATTACK);
        const I decaying = V::equals(stage, ENV_DECAY);
        const I releasing = V::equals(stage, ENV_RELEASE);

        F next = level;  // any other stage: nothing changes
        next = V::pick(V::equals(stage, ENV_IDLE), V::splat(0.0f), next);
        next = V::pick(attacking, V::pick(attackEnds, V::splat(1.0f), attacked), next);
        next = V::pick(decaying, V::pick(decayEnds, sustain, decayed), next);
        next = V::pick(sustaining, sustain, next);
        next = V::pick(releasing, V::pick(releaseEnds, V::splat(0.0f), released), next);
        I nextStage = stage;
        nextStage = V::pick(attacking & attackEnds, V::splat(static_cast<std::int32_t>(ENV_DECAY)), nextStage);
        nextStage = V::pick(decaying & decayEnds, V::splat(static_cast<std::int32_t>(ENV_SUSTAIN)), nextStage);
        nextStage = V::pick(releasing & releaseEnds, V::splat(static_cast<std::int32_t>(ENV_IDLE)), nextStage);
        level = V::pick(busy, next, level);
        stage = V::pick(busy, nextStage, stage);
        return next;
    }

    // Both envelopes; which voices sound; voices whose amplitude envelope
    // has ended become free.
    LANES_INLINE void envelopes()
    {
        Running& s = b.s;
        const Parameters& p = b.p;
        Rows& r = b.rows;
        I busy = columnI(s.busy);
        F level[2] = {column(s.level[0]), column(s.level[1])};
        I stage[2] = {columnI(s.stage[0]), columnI(s.stage[1])};
        const F attack[2] = {column(p.attackStep[0]), column(p.attackStep[1])};
        const F decay[2] = {column(p.decayStep[0]), column(p.decayStep[1])};
        const F release[2] = {column(p.releaseStep[0]), column(p.releaseStep[1])};
        const F sustain[2] = {column(p.sustain[0]), column(p.sustain[1])};
        const I held = V::equals(stage[0], ENV_SUSTAIN) & V::equals(stage[1], ENV_SUSTAIN);
        if (V::laneBits(held | ~busy) == V::kAllLanes) {
            // Every busy voice holds both sustain levels: no stage changes,
            // no voice ends, each level is its sustain parameter throughout.
            for (int j = 0; j < len; ++j) {
                setRow(&r.envelope[0][0][0], j, sustain[0]);
                setRow(&r.envelope[1][0][0], j, sustain[1]);
                setRow(&r.sounding[0][0], j, busy);
            }
            V::store(s.level[0] + first, V::pick(busy, sustain[0], level[0]));
            V::store(s.level[1] + first, V::pick(busy, sustain[1], level[1]));
            return;
        }
        for (int j = 0; j < len; ++j) {
            const I before[2] = {stage[0], stage[1]};
            for (int e = 0; e < 2; ++e) {
                setRow(&r.envelope[e][0][0], j,
                       envelopeStep(level[e], stage[e], busy, attack[e], decay[e], release[e], sustain[e]));
            }
            // A voice whose amplitude envelope is idle now is free, and adds nothing.
            const I sounding = busy & ~V::equals(stage[0], ENV_IDLE);
            const unsigned changed = V::laneBits(V::ne(stage[0], before[0]) | V::ne(stage[1], before[1]));
            const unsigned freed = V::laneBits(busy & ~sounding);
            if ((changed | freed) != 0) {
                V::store(s.stage[0] + first, stage[0]);
                V::store(s.stage[1] + first, stage[1]);
                publishChanges(b.synth, s, changed << first, freed << first);
            }
            busy = sounding;
            setRow(&r.sounding[0][0], j, sounding);
        }
        V::store(s.busy + first, busy);
        V::store(s.level[0] + first, level[0]);
        V::store(s.level[1] + first, level[1]);
        V::store(s.stage[0] + first, stage[0]);
        V::store(s.stage[1] + first, stage[1]);
    }

    // Clamps that send a value that is not a number to the lower bound.
    static LANES_INLINE F clampDuty(F duty)
    {
        return V::pick(V::ge(duty, 0.05f), V::pick(V::gt(duty, 0.95f), V::splat(0.95f), duty), V::splat(0.05f));
    }
    static LANES_INLINE F clampGain(F gain)
    {
        return V::pick(V::ge(gain, 0.0f), V::pick(V::gt(gain, 4.0f), V::splat(4.0f), gain), V::splat(0.0f));
    }

    // An oscillator's pitch factor, the cents it was computed for, in which
    // lanes it holds, and the phase increment that follows from it
    // (frequency, bend and sample rate hold for the stretch).
    struct Pitch {
        F cents;
        F ratio;
        I valid;
        F increment;
    };

    // The pitch factor for the playing lanes, computed where the memory does
    // not hold it for the same cents.
    LANES_INLINE void updatePitch(Pitch& pitch, F cents, I playing, F frequency)
    {
        const I known = pitch.valid & V::same(cents, pitch.cents);
        if (!V::anyLane(playing & ~known)) return;
        const unsigned lanesPlaying = V::laneBits(playing);
        const float one = V::lane(cents, __builtin_ctz(lanesPlaying));
        if (V::laneBits(playing & V::same(cents, V::splat(one))) == lanesPlaying) {
            // One pitch for all (the usual case: one patch, vibrato from an LFO).
            pitch.ratio = V::splat(b.m.ratioFor(one));
        } else {
            if constexpr (W > 1) pitch.ratio = pitch_ratio::power<W>(cents / 1200.0f, playing);
        }
        pitch.cents = cents;
        pitch.valid = playing;
        pitch.increment = pitch.ratio * frequency * b.bend / b.fs;
    }

    // Oscillator n: effective pulse width, gain and pitch, and the phases.
    LANES_INLINE void oscillator(int n, unsigned busyBits)
    {
        Running& s = b.s;
        const Parameters& p = b.p;
        Memo& m = b.m;
        Rows& r = b.rows;
        const float* dutyRows = sourceRows(b, p.dutySource[n], r.routed[0], len, busyBits);
        const float* gainRows = sourceRows(b, p.gainSource[n], r.routed[1], len, busyBits);
        const float* pitchRows = sourceRows(b, p.pitchSource[n], r.routed[2], len, busyBits);
        const I on = columnI(p.oscOn[n]);
        const F dutyBase = column(p.duty[n]), dutyDepth = column(p.dutyDepth[n]);
        const F gainBase = column(p.gain[n]), gainDepth = column(p.gainDepth[n]);
        const F centsBase = column(p.cents[n]), pitchDepth = column(p.pitchDepth[n]);
        const F frequency = column(s.frequency);
        const I noisy = on & V::equals(columnI(p.waveform[n]), WAVE_NOISE);
        const bool anyNoisy = V::anyLane(noisy);
        F phase = column(s.phase[n]);
        F noisePhase = column(s.noisePhase[n]);

        // A target routed from no source is the same at every sample.
        const bool dutyMoves = p.dutySource[n].common != MOD_NONE;
        const bool gainMoves = p.gainSource[n].common != MOD_NONE;
        const F fixedDuty = clampDuty(dutyBase + row(dutyRows, 0) * dutyDepth);
        const F fixedGain = clampGain(gainBase + row(gainRows, 0) * gainDepth);

        Pitch pitch{column(m.cents[n]), column(m.ratio[n]), columnI(m.ratioValid[n]), V::splat(0.0f)};
        pitch.increment = pitch.ratio * frequency * b.bend / b.fs;
        // Without a pitch source the cents hold for the stretch, and the
        // voices playing at its start are the most that play in it.
        const bool pitchMoves = p.pitchSource[n].common != MOD_NONE;
        if (!pitchMoves) {
            updatePitch(pitch, centsBase + row(pitchRows, 0) * pitchDepth, rowI(&r.sounding[0][0], 0) & on, frequency);
        }

        for (int j = 0; j < len; ++j) {
            const I playing = rowI(&r.sounding[0][0], j) & on;
            setRow(&r.duty[n][0][0], j, dutyMoves ? clampDuty(dutyBase + row(dutyRows, j) * dutyDepth) : fixedDuty);
            setRow(&r.gain[n][0][0], j, gainMoves ? clampGain(gainBase + row(gainRows, j) * gainDepth) : fixedGain);
            if (pitchMoves) updatePitch(pitch, centsBase + row(pitchRows, j) * pitchDepth, playing, frequency);
            const F increment = pitch.increment;

            // phaseAdvance, lane by lane.
            F next = phase + increment;
            next = V::pick(V::ge(next, 1.0f), next - 1.0f, next);
            const I still = V::ge(next, 1.0f);  // a cycle or more per sample: rare
            if (V::anyLane(still)) next = V::pick(still, V::fraction(next), next);
            next = V::pick(V::isFinite(next), next, V::splat(0.0f));
            phase = V::pick(playing, next, phase);
            setRow(&r.phase[n][0][0], j, phase);

            if (anyNoisy) {
                const I advancing = playing & noisy;
                F np = noisePhase + increment;
                const I wraps = V::ge(np, 1.0f);
                np = V::pick(wraps, np - 1.0f, np);
                const I npStill = V::ge(np, 1.0f);
                if (V::anyLane(npStill)) np = V::pick(npStill, V::fraction(np), np);
                np = V::pick(V::isFinite(np), np, V::splat(0.0f));
                noisePhase = V::pick(advancing, np, noisePhase);
                setRow(&r.wrapped[n][0][0], j, advancing & wraps);
            }
        }
        V::store(s.phase[n] + first, phase);
        V::store(s.noisePhase[n] + first, noisePhase);
        V::store(m.cents[n] + first, pitch.cents);
        V::store(m.ratio[n] + first, pitch.ratio);
        V::store(m.ratioValid[n] + first, pitch.valid);
    }

    // The filter's integrator gain and damping for every sample.
    LANES_INLINE void filterCoefficients(unsigned busyBits)
    {
        const Parameters& p = b.p;
        Memo& m = b.m;
        Rows& r = b.rows;
        const float* cutoffRows = sourceRows(b, p.cutoffSource, r.routed[0], len, busyBits);
        const float* resonanceRows = sourceRows(b, p.resonanceSource, r.routed[1], len, busyBits);
        const I on = columnI(p.filterOn);
        const F cutoffBase = column(p.cutoff), cutoffDepth = column(p.cutoffDepth);
        const F resonanceBase = column(p.resonance), resonanceDepth = column(p.resonanceDepth);
        const float top = 0.499f * b.fs;
        F seenCutoff = column(m.cutoff);
        F warp = column(m.warp);
        I warpValid = columnI(m.warpValid);

        for (int j = 0; j < len; ++j) {
            const I filtering = rowI(&r.sounding[0][0], j) & on;
            const F cutoff = cutoffBase + row(cutoffRows, j) * cutoffDepth;
            F fc = V::pick(V::ge(cutoff, 20.0f), cutoff, V::splat(20.0f));
            fc = V::pick(V::gt(fc, top), V::splat(top), fc);
            const I stale = filtering & ~(warpValid & V::same(fc, seenCutoff));
            for (unsigned bits = V::laneBits(stale); bits != 0; bits &= bits - 1) {
                const int i = __builtin_ctz(bits);
                V::setLane(warp, i, m.warpFor(V::lane(fc, i), b.fs));
            }
            seenCutoff = V::pick(stale, fc, seenCutoff);
            warpValid |= stale;
            setRow(&r.warp[0][0], j, warp);

            // filterDamping, lane by lane.
            const F resonance = resonanceBase + row(resonanceRows, j) * resonanceDepth;
            F k = V::pick(V::gt(resonance, 0.99f), V::splat(0.10095911f), 1.0f / (resonance * 9.5f + 0.5f));
            k = V::pick(V::ge(resonance, 0.0f), k, V::splat(2.0f));
            setRow(&r.damping[0][0], j, k);
        }
        V::store(m.cutoff + first, seenCutoff);
        V::store(m.warp + first, warp);
        V::store(m.warpValid + first, warpValid);
    }

    // waveformSample for oscillator n.
    LANES_INLINE F wave(int n, int j, I playing) const
    {
        const Parameters& p = b.p;
        const Rows& r = b.rows;
        const F phase = row(&r.phase[n][0][0], j);
        const F one = V::splat(1.0f);
        const F minusOne = V::splat(-1.0f);
        switch (p.commonWave[n]) {
        case WAVE_TRIANGLE: return V::pick(V::lt(phase, 0.5f), 4.0f * phase - 1.0f, 3.0f - 4.0f * phase);
        case WAVE_SAW: return 2.0f * phase - 1.0f;
        case WAVE_RAMP: return 1.0f - 2.0f * phase;
        case WAVE_PULSE: return V::pick(V::lt(phase, row(&r.duty[n][0][0], j)), one, minusOne);
        case WAVE_NOISE: return row(&r.noise[n][0][0], j);
        case kSilentWave: return V::splat(0.0f);
        default: break;
        }
        const I waveform = columnI(p.waveform[n]);
        F w = V::splat(0.0f);
        if (p.commonWave[n] == kMixed) {
            w = V::pick(V::equals(waveform, WAVE_TRIANGLE),
                        V::pick(V::lt(phase, 0.5f), 4.0f * phase - 1.0f, 3.0f - 4.0f * phase), w);
            w = V::pick(V::equals(waveform, WAVE_SAW), 2.0f * phase - 1.0f, w);
            w = V::pick(V::equals(waveform, WAVE_RAMP), 1.0f - 2.0f * phase, w);
            w = V::pick(V::equals(waveform, WAVE_PULSE), V::pick(V::lt(phase, row(&r.duty[n][0][0], j)), one, minusOne),
                        w);
            w = V::pick(V::equals(waveform, WAVE_NOISE), row(&r.noise[n][0][0], j), w);
        }
        // Sine, lane by lane with the C library's sine.
        for (unsigned bits = V::laneBits(playing & V::equals(waveform, WAVE_SINE)); bits != 0; bits &= bits - 1) {
            const int i = __builtin_ctz(bits);
            V::setLane(w, i, waveformSample(WAVE_SINE, V::lane(phase, i), 0.0f, 0.0f));
        }
        return w;
    }

    // The sound: oscillators averaged, the filter, the amplitude envelope.
    LANES_INLINE void sound()
    {
        Running& s = b.s;
        const Parameters& p = b.p;
        Rows& r = b.rows;
        const I oscOn[kOscillators] = {columnI(p.oscOn[0]), columnI(p.oscOn[1])};
        const I filterOn = columnI(p.filterOn);
        const I type = columnI(p.filterType);
        F low = column(s.lowState);
        F band = column(s.bandState);

        for (int j = 0; j < len; ++j) {
            const I sounding = rowI(&r.sounding[0][0], j);
            F sum = V::splat(0.0f);
            I count = V::splat(0);
            for (int n = 0; n < kOscillators; ++n) {
                if (!p.anyOscOn[n]) continue;
                const I playing = sounding & oscOn[n];
                sum = V::pick(playing, sum + wave(n, j, playing) * row(&r.gain[n][0][0], j), sum);
                count -= playing;  // masks are -1
            }
            // sum / count: by one or two, so exactly the sum or its half.
            F mix = V::pick(V::equals(count, 2), sum * 0.5f, V::pick(V::equals(count, 1), sum, V::splat(0.0f)));

            if (p.anyFilterOn) {
                const I filtering = sounding & filterOn;
                const F g = row(&r.warp[0][0], j);
                const F k = row(&r.damping[0][0], j);
                const F a1 = 1.0f / (1.0f + g * (g + k));
                const F a2 = g * a1;
                const F a3 = g * a2;
                const F d = mix - low;
                const F bp = a1 * band + a2 * d;
                const F lp = low + a2 * band + a3 * d;
                const F nextLow = 2.0f * lp - low;
                const F nextBand = 2.0f * bp - band;
                const I finite = V::isFinite(nextLow) & V::isFinite(nextBand);
                low = V::pick(filtering, V::pick(finite, nextLow, V::splat(0.0f)), low);
                band = V::pick(filtering, V::pick(finite, nextBand, V::splat(0.0f)), band);

                F out;
                switch (p.commonType) {
                case FILTER_LP: out = lp; break;
                case FILTER_HP: out = mix - k * bp - lp; break;
                case FILTER_BP: out = bp; break;
                default:
                    out = lp;
                    out = V::pick(V::equals(type, FILTER_HP), mix - k * bp - lp, out);
                    out = V::pick(V::equals(type, FILTER_BP), bp, out);
                }
                out = V::pick(finite, out, V::splat(0.0f));
                mix = V::pick(filtering, out, mix);
            }
            // The amplitude envelope after the filter.
            setRow(&r.voice[0][0], j, V::pick(sounding, row(&r.envelope[0][0][0], j) * mix, V::splat(0.0f)));
        }
        V::store(s.lowState + first, low);
        V::store(s.bandState + first, band);
    }
};

// New noise values, drawn in the order of samples, voices and oscillators,
// and the value each noise oscillator holds at every sample.
void drawNoise(Block& b, int len, unsigned busyBits)
{
    Running& s = b.s;
    const Parameters& p = b.p;
    Rows& r = b.rows;
    for (int j = 0; j < len; ++j) {
        for (unsigned bits = busyBits; bits != 0; bits &= bits - 1) {
            const int v = __builtin_ctz(bits);
            for (int n = 0; n < kOscillators; ++n) {
                // Only the accumulators of Noise oscillators were advanced.
                const bool noisy = p.oscOn[n][v] && p.waveform[n][v] == WAVE_NOISE;
                if (noisy && r.wrapped[n][j][v]) s.noiseValue[n][v] = randomBipolar();
                r.noise[n][j][v] = s.noiseValue[n][v];
            }
        }
    }
}

std::int16_t toSample(float value)
{
    if (!(value == value)) return 0;  // NaN
    if (value >= 32767.0f) return 32767;
    if (value <= -32768.0f) return -32768;
    // Nearest, ties to even (the processor's rounding, as lrint uses it).
    return static_cast<std::int16_t>(_mm_cvtss_si32(_mm_set_ss(value)));
}

unsigned busyVoices(const Running& s)
{
    unsigned bits = 0;
    for (int v = 0; v < kVoiceCount; ++v) bits |= (s.busy[v] != 0 ? 1u : 0u) << v;
    return bits;
}

// Samples [at, at + most) or fewer: up to the first sample before which a
// note event is pending. Returns how many were rendered.
template <int W>
LANES_INLINE int renderStretch(Block& b, std::int16_t* out, int most)
{
    Running& s = b.s;
    const Parameters& p = b.p;
    Rows& r = b.rows;
    const unsigned busy = busyVoices(s);

    // Random values come from one sequence in a fixed order: LFO draws
    // before the oscillators' within each sample.
    const bool lfoDraws = (p.lfoOn[0] && p.lfoWaveform[0] == WAVE_NOISE) ||
                          (p.lfoOn[1] && p.lfoWaveform[1] == WAVE_NOISE);
    int len = lfoDraws && p.anyNoise ? 1 : most;

    // The LFOs, sample by sample, for as long as no note event is pending.
    for (int j = 0; j < len; ++j) {
        if (j > 0 && synthEventsPending(b.synth)) {
            len = j;
            break;
        }
        for (int l = 0; l < kLfoCount; ++l) {
            const float value = lfoStep(s, p, l);
            for (int v = 0; v < kVoiceCount; ++v) r.lfo[l][j][v] = value;
        }
    }

    for (int first = 0; first < kVoiceCount; first += W) {
        if (((busy >> first) & Lanes<W>::kAllLanes) == 0) continue;
        Group<W> group{b, first, len};
        group.envelopes();
        for (int n = 0; n < kOscillators; ++n) {
            if (p.anyOscOn[n]) group.oscillator(n, busy);
        }
    }
    if (p.anyNoise) drawNoise(b, len, busy);
    for (int first = 0; first < kVoiceCount; first += W) {
        if (((busy >> first) & Lanes<W>::kAllLanes) == 0) continue;
        Group<W> group{b, first, len};
        if (p.anyFilterOn) group.filterCoefficients(busy);
        group.sound();
    }

    for (int j = 0; j < len; ++j) {
        // Summed in the order of the voices. A voice that is not busy would
        // add 0; leaving it out changes at most the sign of a zero total,
        // which the conversion to a sample does not see.
        float total = 0.0f;
        for (unsigned bits = busy; bits != 0; bits &= bits - 1) total += r.voice[j][__builtin_ctz(bits)];
        out[j] = toSample(p.outputScale * total * 32767.0f);
    }
    return len;
}

// Up to this many busy voices are computed one by one rather than side by
// side (for two, eight lanes at once already cost less).
constexpr int kFewVoices = 1;

template <int W>
LANES_INLINE void renderBlock(Synth* synth, std::int16_t* out, int frames)
{
    Block b;
    b.p = Parameters{};
    b.m = Memo{};
    b.synth = synth;
    b.fs = loadShared(synth->sampleRate);
    const float bendSemitones = loadShared(synth->pitchBend) * loadShared(synth->pitchBendRange) / 12.0f;
    b.bend = static_cast<float>(std::pow(2.0, static_cast<double>(bendSemitones)));
    loadRunning(b.s, synth);
    readParameters(b.p, synth, b.fs, busyVoices(b.s));

    int nextRead = kParameterStretch;
    for (int i = 0; i < frames;) {
        if (i >= nextRead) {
            readParameters(b.p, synth, b.fs, busyVoices(b.s));
            nextRead = i + kParameterStretch;
        }
        // Events queued since the previous sample take effect on this one.
        if (synthEventsPending(synth)) {
            storeRunning(b.s, synth);
            synthApplyEvents(synth);
            loadRunning(b.s, synth);
            readParameters(b.p, synth, b.fs, busyVoices(b.s));
        }
        int most = frames - i;
        if (most > kStretch) most = kStretch;
        if (most > nextRead - i) most = nextRead - i;
        if (__builtin_popcount(busyVoices(b.s)) <= kFewVoices) {
            i += renderStretch<1>(b, out + i, most);
        } else {
            i += renderStretch<W>(b, out + i, most);
        }
    }
    storeRunning(b.s, synth);
}

void renderPlain(Synth* synth, std::int16_t* out, int frames) { renderBlock<4>(synth, out, frames); }

__attribute__((target("avx2"))) void renderWide(Synth* synth, std::int16_t* out, int frames)
{
    renderBlock<8>(synth, out, frames);
}

bool processorHasWideVectors()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

const bool gWideAvailable = processorHasWideVectors();
std::atomic<bool> gWideWanted{true};

}  // namespace

bool renderWideKernelAvailable() { return gWideAvailable; }

void renderUseWideKernel(bool wanted) { gWideWanted.store(wanted, std::memory_order_relaxed); }

void synthFillBuffer(Synth* synth, std::int16_t* out, int frames)
{
    if (frames <= 0) return;
    if (gWideAvailable && gWideWanted.load(std::memory_order_relaxed)) {
        renderWide(synth, out, frames);
    } else {
        renderPlain(synth, out, frames);
    }
}
