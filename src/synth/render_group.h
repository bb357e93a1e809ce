#pragma once
// The passes of the block renderer over one group of voices side by side: W
// lanes (synth/lanes.h) starting at voice `first`, for the `len` samples of
// a stretch. Each pass carries its state and parameters in registers from
// one sample to the next and leaves its results in rows (render_state.h)
// for the passes after it. Each lane computes, operation for operation, the
// steps of synth/envelope.h, oscillator.h and filter.h: they are the same
// templates, at width W.
#include "synth/envelope.h"
#include "synth/filter.h"
#include "synth/lanes.h"
#include "synth/oscillator.h"
#include "synth/pitch_ratio.h"
#include "synth/render_state.h"

namespace render {

// An unoptimised build gives every local of every inlined function a stack
// slot of its own (and AddressSanitizer a guard zone around each): there the
// sound is computed in two passes, each a function of its own, so that the
// slots of the oscillators' mix and of the filter are not added up on the
// audio thread's stack. An optimised build keeps the mix in registers, in
// one pass. Both compute the same floats.
#ifdef __OPTIMIZE__
constexpr bool kSoundInTwoPasses = false;
#else
constexpr bool kSoundInTwoPasses = true;
#endif

// A vibrato shared by every voice (Parameters::sharedPitch), for the whole
// stretch: its cents at each sample, and their pitch factors W samples at
// a time (W is 4 or 8: the vector build the block runs in), the same floats
// as the group's own computation would give.
template <int W>
LANES_INLINE void sharedPitchRows(State& b, int len)
{
    using V = Lanes<W>;
    const Parameters& p = b.p;
    for (int n = 0; n < kOscillators; ++n) {
        if (!p.sharedPitch[n] || !p.anyOscOn[n]) continue;
        auto& rows = b.osc[n].rows;
        const float* lfo = &b.lfo[p.pitchSource[n].common - MOD_L0].rows.value[0][0];
        for (int j = 0; j < len; ++j) {
            rows.sharedCents[j] = p.sharedCents[n] + lfo[j * kVoiceCount] * p.sharedPitchDepth[n];
        }
        for (int j = 0; j < len; j += W) {
            const typename V::F t = V::loadF(rows.sharedCents + j) / 1200.0f;
            V::store(rows.sharedRatio + j, pitch_ratio::power<W>(t, V::splat(-1)));
        }
    }
}

template <int W>
struct Group {
    using V = Lanes<W>;
    using F = typename V::F;
    using I = typename V::I;

    State& b;
    const int first;
    const int len;

    LANES_INLINE F row(const float* rows, int j) const { return V::loadF(rows + j * kVoiceCount + first); }
    LANES_INLINE I rowI(const std::int32_t* rows, int j) const { return V::loadI(rows + j * kVoiceCount + first); }
    LANES_INLINE F column(const float* columns) const { return V::loadF(columns + first); }
    LANES_INLINE I columnI(const std::int32_t* columns) const { return V::loadI(columns + first); }
    // A parameter of this group's voices, by its record and its table
    // index: param(RECORD_OSCILLATOR, n, OSC_PARAM_DUTY_CYCLE) for a float
    // field, intParam(RECORD_FILTER, 0, FILTER_PARAM_TYPE) for the others.
    LANES_INLINE F param(ParamRecord record, int instance, int field) const
    {
        return column(b.p.column(record, instance, field));
    }
    LANES_INLINE I intParam(ParamRecord record, int instance, int field) const
    {
        return columnI(b.p.intColumn(record, instance, field));
    }
    LANES_INLINE void setRow(float* rows, int j, F x) const { V::store(rows + j * kVoiceCount + first, x); }
    LANES_INLINE void setRow(std::int32_t* rows, int j, I x) const { V::store(rows + j * kVoiceCount + first, x); }

    // Both envelopes; which voices sound; voices whose amplitude envelope
    // has ended become free.
    LANES_INLINE void envelopes()
    {
        const Parameters& p = b.p;
        Rows& r = b.rows;
        EnvelopeLanes (&env)[kEnvelopes] = b.env;
        I busy = columnI(b.voices.busy);
        F level[kEnvelopes] = {column(env[0].running.level), column(env[1].running.level)};
        I stage[kEnvelopes] = {columnI(env[0].running.stage), columnI(env[1].running.stage)};
        const F attack[kEnvelopes] = {column(p.attackSlope[0]), column(p.attackSlope[1])};
        const F decay[kEnvelopes] = {column(p.decaySlope[0]), column(p.decaySlope[1])};
        const F release[kEnvelopes] = {column(p.releaseSlope[0]), column(p.releaseSlope[1])};
        const F sustain[kEnvelopes] = {param(RECORD_ENVELOPE, 0, ENV_PARAM_SUSTAIN), param(RECORD_ENVELOPE, 1, ENV_PARAM_SUSTAIN)};
        const I held = V::equals(stage[0], ENV_SUSTAIN) & V::equals(stage[1], ENV_SUSTAIN);
        if (V::laneBits(held | ~busy) == V::kAllLanes) {
            // Every busy voice holds both sustain levels: no stage changes,
            // no voice ends, each level is its sustain parameter throughout.
            for (int j = 0; j < len; ++j) {
                setRow(&env[0].rows.level[0][0], j, sustain[0]);
                setRow(&env[1].rows.level[0][0], j, sustain[1]);
                setRow(&r.sounding[0][0], j, busy);
            }
            V::store(env[0].running.level + first, V::pick(busy, sustain[0], level[0]));
            V::store(env[1].running.level + first, V::pick(busy, sustain[1], level[1]));
            return;
        }
        for (int j = 0; j < len; ++j) {
            const I before[kEnvelopes] = {stage[0], stage[1]};
            for (int e = 0; e < kEnvelopes; ++e) {
                F nextLevel = level[e];
                I nextStage = stage[e];
                const F out = envelopeAdvance<W>(nextLevel, nextStage, attack[e], decay[e], release[e], sustain[e]);
                // Lanes of free voices keep what they hold.
                level[e] = V::pick(busy, nextLevel, level[e]);
                stage[e] = V::pick(busy, nextStage, stage[e]);
                setRow(&env[e].rows.level[0][0], j, out);
            }
            // A voice whose amplitude envelope is idle now is free, and adds nothing.
            const I sounding = busy & ~V::equals(stage[0], ENV_IDLE);
            const unsigned changed = V::laneBits(V::ne(stage[0], before[0]) | V::ne(stage[1], before[1]));
            const unsigned freed = V::laneBits(busy & ~sounding);
            if ((changed | freed) != 0) {
                V::store(env[0].running.stage + first, stage[0]);
                V::store(env[1].running.stage + first, stage[1]);
                publishChanges(b.synth, b, changed << first, freed << first);
            }
            busy = sounding;
            setRow(&r.sounding[0][0], j, sounding);
        }
        V::store(b.voices.busy + first, busy);
        for (int e = 0; e < kEnvelopes; ++e) {
            V::store(env[e].running.level + first, level[e]);
            V::store(env[e].running.stage + first, stage[e]);
        }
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
            // (A single lane always takes the branch above.)
            if constexpr (W > 1) pitch.ratio = pitch_ratio::power<W>(cents / 1200.0f, playing);
        }
        pitch.cents = cents;
        pitch.valid = playing;
        pitch.increment = oscillatorIncrements<W>(pitch.ratio, frequency, b.bend, b.fs);
    }

    // Oscillator n: effective pulse width, gain and pitch, and the phases.
    LANES_INLINE void oscillator(int n, unsigned busyBits)
    {
        const Parameters& p = b.p;
        Rows& r = b.rows;
        OscillatorLanes& o = b.osc[n];
        const float* dutyRows = sourceRows(b, p.dutySource[n], r.routed[0], len, busyBits);
        const float* gainRows = sourceRows(b, p.gainSource[n], r.routed[1], len, busyBits);
        const float* pitchRows = sourceRows(b, p.pitchSource[n], r.routed[2], len, busyBits);
        const I on = columnI(p.oscOn[n]);
        const F dutyBase = param(RECORD_OSCILLATOR, n, OSC_PARAM_DUTY_CYCLE);
        const F dutyDepth = param(RECORD_OSCILLATOR, n, modDepthField(OSC_MOD_PULSE_WIDTH));
        const F gainBase = param(RECORD_OSCILLATOR, n, OSC_PARAM_GAIN);
        const F gainDepth = param(RECORD_OSCILLATOR, n, modDepthField(OSC_MOD_GAIN));
        const F centsBase = column(p.cents[n]);
        const F pitchDepth = param(RECORD_OSCILLATOR, n, modDepthField(OSC_MOD_PITCH));
        const F frequency = column(b.voices.frequency);
        const I noisy = on & V::equals(intParam(RECORD_OSCILLATOR, n, OSC_PARAM_WAVEFORM), WAVE_NOISE);
        const bool anyNoisy = V::anyLane(noisy);
        F phase = column(o.running.phase);
        F noisePhase = column(o.running.noisePhase);

        // A target routed from no source is the same at every sample.
        const bool dutyMoves = p.dutySource[n].common != MOD_NONE;
        const bool gainMoves = p.gainSource[n].common != MOD_NONE;
        const F fixedDuty = oscillatorClampDuty<W>(dutyBase + row(dutyRows, 0) * dutyDepth);
        const F fixedGain = oscillatorClampGain<W>(gainBase + row(gainRows, 0) * gainDepth);

        Pitch pitch{column(o.pitch.input), column(o.pitch.result), columnI(o.pitch.valid), V::splat(0.0f)};
        pitch.increment = oscillatorIncrements<W>(pitch.ratio, frequency, b.bend, b.fs);
        // Without a pitch source the cents hold for the stretch, and the
        // voices playing at its start are the most that play in it: the
        // pitch is worked out on the first sample only.
        const bool pitchMoves = p.pitchSource[n].common != MOD_NONE;
        // A vibrato all voices share comes worked out for every sample.
        const bool shared = p.sharedPitch[n];

        const I bandLimited = on & V::ne(intParam(RECORD_OSCILLATOR, n, OSC_PARAM_BAND_LIMITED), V::splat(0));
        const bool anyBandLimited = p.anyBandLimited[n] && V::anyLane(bandLimited);
        const F startPhase = phase;
        // Hard sync: oscillator 0 tells where its cycles begin, oscillator 1
        // begins its own there.
        const bool sync = p.masterFields[MASTER_PARAM_OSC_SYNC].i != 0 && p.anyOscOn[0] && p.anyOscOn[1];
        float* syncAgo = &b.osc[0].rows.syncAgo[0][0];

        for (int j = 0; j < len; ++j) {
            const I playing = rowI(&r.sounding[0][0], j) & on;
            const F duty = dutyMoves ? oscillatorClampDuty<W>(dutyBase + row(dutyRows, j) * dutyDepth) : fixedDuty;
            setRow(&o.rows.duty[0][0], j, duty);
            setRow(&o.rows.gain[0][0], j,
                   gainMoves ? oscillatorClampGain<W>(gainBase + row(gainRows, j) * gainDepth) : fixedGain);
            if (shared) {
                pitch.increment = oscillatorIncrements<W>(V::splat(o.rows.sharedRatio[j]), frequency, b.bend, b.fs);
            } else if (pitchMoves || j == 0) {
                updatePitch(pitch, centsBase + row(pitchRows, j) * pitchDepth, playing, frequency);
            }

            I wrapped;
            phase = V::pick(playing, phaseStep<W>(phase, pitch.increment, wrapped), phase);
            if (sync && n == 0) {
                setRow(syncAgo, j,
                       V::pick(playing & wrapped, oscillatorSyncAgo<W>(phase, pitch.increment), V::splat(-1.0f)));
            } else if (sync) {
                const F resetAgo = row(syncAgo, j);
                const I reset = playing & V::ge(resetAgo, 0.0f);
                if (V::anyLane(reset)) {
                    I ignored;
                    phase = V::pick(reset, phaseStep<W>(V::splat(0.0f), resetAgo * pitch.increment, ignored), phase);
                }
            }
            setRow(&o.rows.phase[0][0], j, phase);
            if (anyBandLimited) {
                setRow(&o.rows.stepWrapped[0][0], j, wrapped);
                setRow(&o.rows.increment[0][0], j, pitch.increment);
            }
            if (anyNoisy) {
                const I advancing = playing & noisy;
                noisePhase = V::pick(advancing, phaseStep<W>(noisePhase, pitch.increment, wrapped), noisePhase);
                setRow(&o.rows.wrapped[0][0], j, advancing & wrapped);
            }
        }
        if (anyBandLimited) V::store(o.rows.startPhase + first, startPhase);  // for bandLimits()
        V::store(o.running.phase + first, phase);
        V::store(o.running.noisePhase + first, noisePhase);
        if (shared) {
            // Every lane holds the last sample's pitch factor with its cents.
            pitch.cents = V::splat(o.rows.sharedCents[len - 1]);
            pitch.ratio = V::splat(o.rows.sharedRatio[len - 1]);
            pitch.valid = V::splat(-1);
        }
        V::store(o.pitch.input + first, pitch.cents);
        V::store(o.pitch.result + first, pitch.ratio);
        V::store(o.pitch.valid + first, pitch.valid);
    }

    // The corrections of every band-limited oscillator, once the
    // oscillators' passes have stepped the stretch. A pass of its own: its
    // rows of edges would add to the oscillator pass's locals on the audio
    // thread's stack in an unoptimised build.
    LANES_INLINE void bandLimits(unsigned busyBits)
    {
        const Parameters& p = b.p;
        const bool sync = p.masterFields[MASTER_PARAM_OSC_SYNC].i != 0 && p.anyOscOn[0] && p.anyOscOn[1];
        for (int n = 0; n < kOscillators; ++n) {
            if (!p.anyOscOn[n] || !p.anyBandLimited[n]) continue;
            const I on = columnI(p.oscOn[n]);
            const I bandLimited = on & V::ne(intParam(RECORD_OSCILLATOR, n, OSC_PARAM_BAND_LIMITED), V::splat(0));
            if (V::anyLane(bandLimited)) bandLimit(n, bandLimited, column(b.osc[n].rows.startPhase), sync, busyBits);
        }
    }

    // The corrections of band-limited oscillator n for the stretch its
    // pass has just stepped (from startPhase): those carried in from the
    // samples before, those of each jump and corner of the stretch, found
    // for all lanes at once and added lane by lane in the order of samples,
    // then the triangle's slope term; what is due after the stretch is
    // carried on.
    LANES_INLINE void bandLimit(int n, I bandLimited, F startPhase, bool sync, unsigned busyBits)
    {
        Rows& r = b.rows;
        OscillatorLanes& o = b.osc[n];
        const I waveform = intParam(RECORD_OSCILLATOR, n, OSC_PARAM_WAVEFORM);
        float* corrections = &o.rows.blep[0][0];
        const float* syncAgo = &b.osc[0].rows.syncAgo[0][0];
        for (int k = 0; k < blep::kBlepTaps; ++k) setRow(corrections, k, column(o.running.carry[k]));
        for (int k = blep::kBlepTaps; k < blep::kBlepTaps + len; ++k) setRow(corrections, k, V::splat(0.0f));

        // The lanes with a discontinuity at each sample: where the phase
        // wrapped or restarted, the pulse crossed its width (or its width
        // the phase), the triangle its peak.
        const I pulse = V::equals(waveform, WAVE_PULSE);
        const I triangle = bandLimited & V::equals(waveform, WAVE_TRIANGLE);
        unsigned edges[kStretch];
        unsigned anyEdge = 0;
        F before = startPhase;
        F dutyBefore = column(o.running.duty);
        F dutyAt[kStretch];
        for (int j = 0; j < len; ++j) {
            const I live = rowI(&r.sounding[0][0], j) & bandLimited;
            const F phase = row(&o.rows.phase[0][0], j);
            const F duty = row(&o.rows.duty[0][0], j);
            I reset = V::splat(0);
            if (sync && n == 1) reset = V::ge(row(syncAgo, j), 0.0f);
            const I crossed = (pulse & ((V::lt(before, dutyBefore) ^ V::lt(before, duty)) |
                                        (V::lt(before, duty) ^ V::lt(phase, duty)))) |
                              (triangle & (V::lt(before, 0.5f) ^ V::lt(phase, 0.5f)));
            const I found = live & (rowI(&o.rows.stepWrapped[0][0], j) | reset | crossed);
            edges[j] = V::laneBits(found);
            anyEdge |= edges[j];
            dutyAt[j] = dutyBefore;
            dutyBefore = V::pick(live, duty, dutyBefore);
            before = phase;
        }
        V::store(o.running.duty + first, dutyBefore);
        if (anyEdge != 0) {
            for (int j = 0; j < len; ++j) {
                for (unsigned bits = edges[j]; bits != 0; bits &= bits - 1) {
                    const int i = __builtin_ctz(bits);
                    const int at = j * kVoiceCount + first + i;
                    const float resetAgo = sync && n == 1 ? syncAgo[at] : -1.0f;
                    blep::addDiscontinuities(corrections + at, kVoiceCount, waveformClass(V::lane(waveform, i)),
                                             j > 0 ? o.rows.phase[j - 1][first + i] : V::lane(startPhase, i),
                                             o.rows.phase[j][first + i], o.rows.stepWrapped[j][first + i] != 0,
                                             o.rows.increment[j][first + i], V::lane(dutyAt[j], i),
                                             o.rows.duty[j][first + i], resetAgo >= 0.0f, resetAgo);
                }
            }
        }
        if (V::anyLane(triangle)) {
            for (int j = 0; j < len; ++j) {
                const I live = rowI(&r.sounding[0][0], j) & triangle;
                const F slope = triangleSlope<W>(row(&o.rows.phase[0][0], j), row(&o.rows.increment[0][0], j));
                setRow(corrections, j, V::pick(live, row(corrections, j) + slope, row(corrections, j)));
            }
        }
        // Lanes that played carry the rest on, those whose note ended carry
        // nothing, the others keep theirs.
        const I played = rowI(&r.sounding[0][0], len - 1) & bandLimited;
        const I ended = V::lanesOf(busyBits >> first) & bandLimited & ~played;
        for (int k = 0; k < blep::kBlepTaps; ++k) {
            const F kept = V::pick(ended, V::splat(0.0f), column(o.running.carry[k]));
            V::store(o.running.carry[k] + first, V::pick(played, row(corrections, len + k), kept));
        }
    }

    // The filter's integrator gain and damping for every sample: its tuning,
    // from which the sound pass derives the coefficients.
    LANES_INLINE void filterTuning(unsigned busyBits)
    {
        const Parameters& p = b.p;
        Rows& r = b.rows;
        FilterLanes& f = b.filter;
        const float* cutoffRows = sourceRows(b, p.cutoffSource, r.routed[0], len, busyBits);
        const float* resonanceRows = sourceRows(b, p.resonanceSource, r.routed[1], len, busyBits);
        const I on = columnI(p.filterOn);
        const F cutoffBase = param(RECORD_FILTER, 0, FILTER_PARAM_CUTOFF);
        const F cutoffDepth = param(RECORD_FILTER, 0, FILTER_PARAM_MOD_DEPTH);
        const F resonanceBase = param(RECORD_FILTER, 0, FILTER_PARAM_RESONANCE);
        const F resonanceDepth = param(RECORD_FILTER, 0, FILTER_PARAM_RES_MOD_DEPTH);
        F seenCutoff = column(f.warp.input);
        F warp = column(f.warp.result);
        I warpValid = columnI(f.warp.valid);

        // The lanes whose clamped cutoff changed at each sample, then their
        // tangents: a loop of its own, whose samples do not wait for each
        // other, so that the processor works on several at once.
        F cutoffs[kStretch];
        I stales[kStretch];
        for (int j = 0; j < len; ++j) {
            const I filtering = rowI(&r.sounding[0][0], j) & on;
            const F fc = filterClampCutoff<W>(cutoffBase + row(cutoffRows, j) * cutoffDepth, b.fs);
            const I stale = filtering & ~(warpValid & V::same(fc, seenCutoff));
            seenCutoff = V::pick(stale, fc, seenCutoff);
            warpValid |= stale;
            cutoffs[j] = fc;
            stales[j] = stale;
            setRow(&f.rows.damping[0][0], j, filterDamping<W>(resonanceBase + row(resonanceRows, j) * resonanceDepth));
        }
        for (int j = 0; j < len; ++j) {
            if (V::anyLane(stales[j])) warp = V::pick(stales[j], filterWarps<W>(cutoffs[j], b.fs, stales[j]), warp);
            setRow(&f.rows.warp[0][0], j, warp);
        }
        V::store(f.warp.input + first, seenCutoff);
        V::store(f.warp.result + first, warp);
        V::store(f.warp.valid + first, warpValid);
    }

    // The sound: the oscillators averaged (and ring-modulated), the filter,
    // the amplitude envelope, the level for the velocity. What the two halves
    // keep through a stretch:
    struct Mixing {
        I oscOn[kOscillators];
        I waveform[kOscillators];
        I bandLimited[kOscillators];  // playing oscillators with their step corrections
        float ring;                   // oscillatorRingAmount
    };
    struct Voicing {
        F velocity;
        I filterOn;
        I type;
        F low;  // the filter's memory
        F band;
    };

    LANES_INLINE Mixing mixing() const
    {
        const Parameters& p = b.p;
        const I oscOn[kOscillators] = {columnI(p.oscOn[0]), columnI(p.oscOn[1])};
        return {{oscOn[0], oscOn[1]},
                {intParam(RECORD_OSCILLATOR, 0, OSC_PARAM_WAVEFORM),
                 intParam(RECORD_OSCILLATOR, 1, OSC_PARAM_WAVEFORM)},
                {oscOn[0] & V::ne(intParam(RECORD_OSCILLATOR, 0, OSC_PARAM_BAND_LIMITED), V::splat(0)),
                 oscOn[1] & V::ne(intParam(RECORD_OSCILLATOR, 1, OSC_PARAM_BAND_LIMITED), V::splat(0))},
                oscillatorRingAmount(p.masterFields[MASTER_PARAM_RING_MODULATION].f)};
    }

    // The oscillators of sample j averaged, and ring-modulated where both play.
    LANES_INLINE F mixAt(const Mixing& m, int j) const
    {
        const Parameters& p = b.p;
        const I sounding = rowI(&b.rows.sounding[0][0], j);
        F sum = V::splat(0.0f);
        I count = V::splat(0);
        F output[kOscillators] = {V::splat(0.0f), V::splat(0.0f)};
        for (int n = 0; n < kOscillators; ++n) {
            if (!p.anyOscOn[n]) continue;
            const I playing = sounding & m.oscOn[n];
            const auto& rows = b.osc[n].rows;
            F wave = waveformValues<W>(p.commonWave[n], m.waveform[n], row(&rows.phase[0][0], j),
                                       row(&rows.duty[0][0], j), row(&rows.noise[0][0], j), playing);
            if (p.anyBandLimited[n]) wave = V::pick(m.bandLimited[n], wave + row(&rows.blep[0][0], j), wave);
            output[n] = wave * row(&rows.gain[0][0], j);
            sum = V::pick(playing, sum + output[n], sum);
            count -= playing;  // masks are -1
        }
        // sum / count: by one or two, so exactly the sum or its half.
        F mix = V::pick(V::equals(count, 2), sum * 0.5f, V::pick(V::equals(count, 1), sum, V::splat(0.0f)));
        if (m.ring > 0.0f && p.anyOscOn[0] && p.anyOscOn[1]) {
            mix = V::pick(V::equals(count, 2), oscillatorRing<W>(mix, output[0], output[1], m.ring), mix);
        }
        return mix;
    }

    LANES_INLINE Voicing voicing() const
    {
        const Parameters& p = b.p;
        const FilterLanes& f = b.filter;
        return {column(p.velocityLevel), columnI(p.filterOn), intParam(RECORD_FILTER, 0, FILTER_PARAM_TYPE),
                column(f.running.lowState), column(f.running.bandState)};
    }

    // Sample j of the voice from its mix: the filter, then the amplitude
    // envelope and the velocity's level (exactly 1 without velocity
    // sensitivity).
    LANES_INLINE void voiceAt(Voicing& v, int j, F mix)
    {
        const Parameters& p = b.p;
        Rows& r = b.rows;
        const FilterLanes& f = b.filter;
        const I sounding = rowI(&r.sounding[0][0], j);
        if (p.anyFilterOn) {
            const I filtering = sounding & v.filterOn;
            const FilterCoefficients<W> c =
                filterCoefficients<W>(row(&f.rows.warp[0][0], j), row(&f.rows.damping[0][0], j));
            F nextLow = v.low, nextBand = v.band;
            const F out = filterRun<W>(nextLow, nextBand, mix, c, p.commonType, v.type);
            v.low = V::pick(filtering, nextLow, v.low);
            v.band = V::pick(filtering, nextBand, v.band);
            mix = V::pick(filtering, out, mix);
        }
        const F level = row(&b.env[0].rows.level[0][0], j);
        setRow(&r.voice[0][0], j, V::pick(sounding, level * mix * v.velocity, V::splat(0.0f)));
    }

    LANES_INLINE void endVoicing(const Voicing& v)
    {
        V::store(b.filter.running.lowState + first, v.low);
        V::store(b.filter.running.bandState + first, v.band);
    }

    // The sound in one pass over the stretch.
    LANES_INLINE void sound()
    {
        const Mixing m = mixing();
        Voicing v = voicing();
        for (int j = 0; j < len; ++j) voiceAt(v, j, mixAt(m, j));
        endVoicing(v);
    }

    // The same in two passes, the mix left in the voices' rows between
    // them (see kSoundInTwoPasses).
    LANES_INLINE void mixPass()
    {
        const Mixing m = mixing();
        for (int j = 0; j < len; ++j) setRow(&b.rows.voice[0][0], j, mixAt(m, j));
    }
    LANES_INLINE void voicePass()
    {
        Voicing v = voicing();
        for (int j = 0; j < len; ++j) voiceAt(v, j, row(&b.rows.voice[0][0], j));
        endVoicing(v);
    }
};

}  // namespace render
