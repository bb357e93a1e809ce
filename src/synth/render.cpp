// The block renderer: for every output sample it applies pending note events,
// advances the two LFOs and every busy voice (envelopes, oscillators with
// their modulation, filter), sums the voices and writes a 16-bit sample.
//
// How it is organised for speed, with the same result bit for bit:
//
// Voices side by side. The voices are computed one per vector lane
// (synth/lanes.h): eight lanes at once where the processor has AVX2, else two
// groups of four; while a voice sounds alone, in one lane of plain scalars.
// Each lane runs the steps of synth/oscillator.h, envelope.h and filter.h,
// which are written once for any lane width.
//
// Stretches of samples, pass by pass. The samples are computed in stretches
// of up to kStretch, each in passes: the LFOs (here), then per group of
// voices (render_group.h) the envelopes and each oscillator's modulation and
// phase, then the noise draws (here), then per group the filter's tuning and
// the sound itself, then the sum of the voices (here). Random values (noise
// and the LFOs' sample and hold) are drawn in the order of samples, voices
// and oscillators; where that order would mix LFO and oscillator draws, the
// stretch is one sample long.
//
// Note events reach the sample they are due on: an event without a time the
// very next sample, a timed one the sample its time falls on in a block
// placed in time (block_time.h). While no event waits for a later sample,
// the LFO pass checks for new ones before each sample, and an event that
// arrives ends the stretch there; while the oldest event waits, nothing can
// overtake it, so stretches simply end on its sample, with no check before
// each. The block loop then writes the running state back, applies the
// events to the Synth record and reads it again (render_state.h). A voice's
// `active` flag and its envelope stages, which the panels read while it
// plays, are written through on the sample they change.
//
// While nothing sounds (no voice is busy), a block is silence without the
// passes: the LFOs run on, sample by sample, with their draws from the
// random generator, events still take effect on their samples, and the
// samples are zeros (silentStretch).
//
// Parameters are read once for every kParameterStretch samples, for the busy
// voices only, and again after note events: an edit made while a block
// renders is heard from the next such stretch on. Pitch bend, its range and
// the sample rate hold for the whole block. Where all busy voices agree on a
// modulation routing, a waveform or a filter type (they do once the patch
// has been copied to every voice), only that case is computed.
//
// The costly functions: the pitch factor 2^(cents / 1200) of every
// oscillator and the tangent of every filter are remembered per voice with
// the input they came from and reused while it is bit for bit the same; a
// pitch shared by every voice (vibrato from an LFO) is computed once, not
// eight times; the power itself comes from synth/pitch_ratio.h, float for
// float what the C library's pow gives; and the tangents of all the voices
// whose clamped cutoff changed come at once, W lanes side by side, from
// synth/tangent.h, float for float the C library's tanf.
#include <xmmintrin.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "synth/lfo.h"
#include "synth/random.h"
#include "synth/render.h"
#include "synth/render_group.h"
#include "synth/render_state.h"
#include "synth/shared_value.h"
#include "synth/synth.h"

namespace render {
namespace {

// Whether LFO l is on and plays the waveform.
bool lfoPlays(const Parameters& p, int l, int waveform)
{
    return p.lfoInt(l, LFO_PARAM_ACTIVE) && p.lfoInt(l, LFO_PARAM_WAVEFORM) == waveform;
}

// One sample of an LFO on the held state.
LANES_INLINE float lfoStep(LfoLanes& lfo, const Parameters& p, int l, std::uint32_t& random)
{
    if (!p.lfoInt(l, LFO_PARAM_ACTIVE)) return 0.0f;
    const int waveform = p.lfoInt(l, LFO_PARAM_WAVEFORM);
    auto& s = lfo.running;
    lfoAdvance(s.phase, s.holdPhase, s.holdValue, waveform, p.lfoIncrement[l], random);
    return lfoValue(waveform, s.phase, s.holdValue);
}

// New noise values, drawn in the order of samples, voices and oscillators,
// and the value each noise oscillator holds at every sample.
void drawNoise(State& b, int len, unsigned busyBits)
{
    const Parameters& p = b.p;
    for (int j = 0; j < len; ++j) {
        for (unsigned bits = busyBits; bits != 0; bits &= bits - 1) {
            const int v = __builtin_ctz(bits);
            for (int n = 0; n < kOscillators; ++n) {
                OscillatorLanes& o = b.osc[n];
                // Only the accumulators of Noise oscillators were advanced.
                const bool noisy = p.oscOn[n][v] && p.intColumn(RECORD_OSCILLATOR, n, OSC_PARAM_WAVEFORM)[v] == WAVE_NOISE;
                if (noisy && o.rows.wrapped[j][v]) o.running.noiseValue[v] = randomBipolar(b.synth->random);
                o.rows.noise[j][v] = o.running.noiseValue[v];
            }
        }
    }
}

// The values of the LFOs with the Sine waveform for the phases of the
// stretch, W samples at a time, into every lane of their rows.
template <int W>
LANES_INLINE void lfoSineRows(State& b, int len)
{
    using V = Lanes<W>;
    const Parameters& p = b.p;
    for (int l = 0; l < kLfoCount; ++l) {
        if (!lfoPlays(p, l, WAVE_SINE)) continue;
        auto& rows = b.lfo[l].rows;
        alignas(32) float values[kStretch];
        for (int j = 0; j < len; j += W) {
            V::store(values + j, sineOfPhase<W>(V::loadF(rows.phase + j), V::splat(-1)));
        }
        for (int j = 0; j < len; ++j) {
            for (int v = 0; v < kVoiceCount; ++v) rows.value[j][v] = values[j];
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

// The group passes (render_group.h) built for each lane width: one lane and
// four for the plain x86-64 instruction set, eight inside functions built
// for AVX2. Each pass is a function of its own, not inlined into the block
// loop or into each other: an unoptimised build gives every local of every
// inlined function a stack slot of its own (and AddressSanitizer a guard
// zone around each), and the sum would not fit the audio thread's stack.
using GroupPass = void (*)(State& b, int first, int len, unsigned busy);

struct Kernel {
    int width;
    // Passes over the samples of a stretch, W at a time (none in the
    // single-lane kernel, which takes the vectors of the build it runs in).
    void (*lfoSines)(State& b, int len);
    void (*sharedPitch)(State& b, int len);
    GroupPass envelopes;
    GroupPass oscillators;
    GroupPass bandLimits;
    GroupPass filterTuning;
    // The oscillators' mix as a pass of its own before the sound, where the
    // sound is computed in two passes (kSoundInTwoPasses); else null.
    GroupPass mix;
    GroupPass sound;
};

template <int W>
LANES_INLINE void oscillatorPasses(Group<W>& group, unsigned busy)
{
    for (int n = 0; n < kOscillators; ++n) {
        if (group.b.p.anyOscOn[n]) group.oscillator(n, busy);
    }
}

// The passes at width W, and each kernel's passes as functions of their own
// with the attributes of their build (named for profilers and debuggers).
template <int W>
LANES_INLINE void envelopesPass(State& b, int first, int len) { Group<W>{b, first, len}.envelopes(); }
template <int W>
LANES_INLINE void oscillatorsPass(State& b, int first, int len, unsigned busy)
{
    Group<W> group{b, first, len};
    oscillatorPasses<W>(group, busy);
}
template <int W>
LANES_INLINE void bandLimitsPass(State& b, int first, int len, unsigned busy)
{
    Group<W>{b, first, len}.bandLimits(busy);
}
template <int W>
LANES_INLINE void filterTuningPass(State& b, int first, int len, unsigned busy)
{
    Group<W>{b, first, len}.filterTuning(busy);
}
template <int W>
LANES_INLINE void mixPass(State& b, int first, int len) { Group<W>{b, first, len}.mixPass(); }
template <int W>
LANES_INLINE void soundPass(State& b, int first, int len)
{
    if constexpr (kSoundInTwoPasses) {
        Group<W>{b, first, len}.voicePass();
    } else {
        Group<W>{b, first, len}.sound();
    }
}

#define RENDER_PLAIN __attribute__((noinline))
#define RENDER_WIDE __attribute__((noinline, target("avx2")))

RENDER_PLAIN void singleEnvelopes(State& b, int first, int len, unsigned) { envelopesPass<1>(b, first, len); }
RENDER_PLAIN void singleOscillators(State& b, int first, int len, unsigned busy) { oscillatorsPass<1>(b, first, len, busy); }
RENDER_PLAIN void singleBandLimits(State& b, int first, int len, unsigned busy) { bandLimitsPass<1>(b, first, len, busy); }
RENDER_PLAIN void singleFilterTuning(State& b, int first, int len, unsigned busy) { filterTuningPass<1>(b, first, len, busy); }
RENDER_PLAIN void singleMix(State& b, int first, int len, unsigned) { mixPass<1>(b, first, len); }
RENDER_PLAIN void singleSound(State& b, int first, int len, unsigned) { soundPass<1>(b, first, len); }

RENDER_PLAIN void plainLfoSines(State& b, int len) { lfoSineRows<4>(b, len); }
RENDER_PLAIN void plainSharedPitch(State& b, int len) { sharedPitchRows<4>(b, len); }
RENDER_PLAIN void plainEnvelopes(State& b, int first, int len, unsigned) { envelopesPass<4>(b, first, len); }
RENDER_PLAIN void plainOscillators(State& b, int first, int len, unsigned busy) { oscillatorsPass<4>(b, first, len, busy); }
RENDER_PLAIN void plainBandLimits(State& b, int first, int len, unsigned busy) { bandLimitsPass<4>(b, first, len, busy); }
RENDER_PLAIN void plainFilterTuning(State& b, int first, int len, unsigned busy) { filterTuningPass<4>(b, first, len, busy); }
RENDER_PLAIN void plainMix(State& b, int first, int len, unsigned) { mixPass<4>(b, first, len); }
RENDER_PLAIN void plainSound(State& b, int first, int len, unsigned) { soundPass<4>(b, first, len); }

RENDER_WIDE void wideLfoSines(State& b, int len) { lfoSineRows<8>(b, len); }
RENDER_WIDE void wideSharedPitch(State& b, int len) { sharedPitchRows<8>(b, len); }
RENDER_WIDE void wideEnvelopes(State& b, int first, int len, unsigned) { envelopesPass<8>(b, first, len); }
RENDER_WIDE void wideOscillators(State& b, int first, int len, unsigned busy) { oscillatorsPass<8>(b, first, len, busy); }
RENDER_WIDE void wideBandLimits(State& b, int first, int len, unsigned busy) { bandLimitsPass<8>(b, first, len, busy); }
RENDER_WIDE void wideFilterTuning(State& b, int first, int len, unsigned busy) { filterTuningPass<8>(b, first, len, busy); }
RENDER_WIDE void wideMix(State& b, int first, int len, unsigned) { mixPass<8>(b, first, len); }
RENDER_WIDE void wideSound(State& b, int first, int len, unsigned) { soundPass<8>(b, first, len); }

#undef RENDER_PLAIN
#undef RENDER_WIDE

// The single-lane kernel has group passes only.
constexpr Kernel kSingleKernel{1, nullptr, nullptr, singleEnvelopes, singleOscillators, singleBandLimits,
                               singleFilterTuning, kSoundInTwoPasses ? singleMix : nullptr, singleSound};
constexpr Kernel kPlainKernel{4, plainLfoSines, plainSharedPitch, plainEnvelopes, plainOscillators, plainBandLimits,
                              plainFilterTuning, kSoundInTwoPasses ? plainMix : nullptr, plainSound};
constexpr Kernel kWideKernel{8, wideLfoSines, wideSharedPitch, wideEnvelopes, wideOscillators, wideBandLimits,
                             wideFilterTuning, kSoundInTwoPasses ? wideMix : nullptr, wideSound};

// The LFOs, sample by sample, for up to len samples; when kWatch is set,
// only for as long as no note event is pending. Returns how many samples.
// (A Sine LFO's phases only; its values come for the whole stretch at once.)
template <bool kWatch>
LANES_INLINE int lfoSamples(State& b, int len, const bool (&sineLfo)[kLfoCount])
{
    const Parameters& p = b.p;
    for (int j = 0; j < len; ++j) {
        if (kWatch && j > 0 && synthEventsPending(b.synth)) return j;
        for (int l = 0; l < kLfoCount; ++l) {
            LfoLanes& lfo = b.lfo[l];
            if (sineLfo[l]) {
                auto& s = lfo.running;
                lfoAdvance(s.phase, s.holdPhase, s.holdValue, WAVE_SINE, p.lfoIncrement[l], b.synth->random);
                lfo.rows.phase[j] = s.phase;
                continue;
            }
            const float value = lfoStep(lfo, p, l, b.synth->random);
            for (int v = 0; v < kVoiceCount; ++v) lfo.rows.value[j][v] = value;
        }
    }
    return len;
}

// Whether anything sounds: a busy voice. While nothing does, a stretch is
// silence, and only what runs freely in it is computed (silentStretch).
// (Anything else that could sound without a busy voice, as the tail of an
// effect would, belongs here, and keeps the passes running while it does.)
bool anythingSounds(const State& b) { return busyVoices(b) != 0; }

// The LFOs' running state over up to len samples, sample by sample as
// lfoSamples advances it (the same additions, the same draws from the
// generator), without their values, which no voice takes; when kWatch is set,
// only for as long as no note event is pending. Returns how many samples.
template <bool kWatch>
int lfoRunFreely(State& b, int len)
{
    const Parameters& p = b.p;
    bool on[kLfoCount];
    int waveform[kLfoCount];
    float phase[kLfoCount], holdPhase[kLfoCount], holdValue[kLfoCount];
    for (int l = 0; l < kLfoCount; ++l) {
        on[l] = p.lfoInt(l, LFO_PARAM_ACTIVE) != 0;
        waveform[l] = p.lfoInt(l, LFO_PARAM_WAVEFORM);
        phase[l] = b.lfo[l].running.phase;
        holdPhase[l] = b.lfo[l].running.holdPhase;
        holdValue[l] = b.lfo[l].running.holdValue;
    }
    std::uint32_t random = b.synth->random;
    int j = 0;
    if (on[0] || on[1] || kWatch) {
        for (; j < len; ++j) {
            if (kWatch && j > 0 && synthEventsPending(b.synth)) break;
            for (int l = 0; l < kLfoCount; ++l) {
                if (on[l]) lfoAdvance(phase[l], holdPhase[l], holdValue[l], waveform[l], p.lfoIncrement[l], random);
            }
        }
    } else {
        j = len;
    }
    for (int l = 0; l < kLfoCount; ++l) {
        b.lfo[l].running.phase = phase[l];
        b.lfo[l].running.holdPhase = holdPhase[l];
        b.lfo[l].running.holdValue = holdValue[l];
    }
    b.synth->random = random;
    return j;
}

// Samples [0, most) of out or fewer while nothing sounds: zeros, with the
// LFOs running on. The same samples and state as renderStretch gives: no
// voice is busy, so none has a pass to run, a noise value to draw or a sound
// to add, and a sum of nothing is a zero sample whatever the volume.
int silentStretch(State& b, std::int16_t* out, int most, bool watch)
{
    const int len = watch ? lfoRunFreely<true>(b, most) : lfoRunFreely<false>(b, most);
    std::memset(out, 0, sizeof(std::int16_t) * static_cast<std::size_t>(len));
    return len;
}

// Samples [0, most) of out or fewer: when `watch` is set, up to the first
// sample before which a note event is pending, with the group passes of
// `kernel` and the passes over samples of `build`. Returns how many were
// rendered.
int renderStretch(State& b, const Kernel& kernel, const Kernel& build, std::int16_t* out, int most, bool watch)
{
    const Parameters& p = b.p;
    Rows& r = b.rows;
    const unsigned busy = busyVoices(b);

    // Random values come from one sequence in a fixed order: LFO draws
    // before the oscillators' within each sample.
    const bool lfoDraws = lfoPlays(p, 0, WAVE_NOISE) || lfoPlays(p, 1, WAVE_NOISE);
    int len = lfoDraws && p.anyNoise ? 1 : most;
    const bool sineLfo[kLfoCount] = {lfoPlays(p, 0, WAVE_SINE), lfoPlays(p, 1, WAVE_SINE)};

    len = watch ? lfoSamples<true>(b, len, sineLfo) : lfoSamples<false>(b, len, sineLfo);
    if (sineLfo[0] || sineLfo[1]) build.lfoSines(b, len);

    build.sharedPitch(b, len);
    const unsigned groupLanes = (1u << kernel.width) - 1;
    for (int first = 0; first < kVoiceCount; first += kernel.width) {
        if (((busy >> first) & groupLanes) == 0) continue;
        kernel.envelopes(b, first, len, busy);
        kernel.oscillators(b, first, len, busy);
        if (p.anyBandLimited[0] || p.anyBandLimited[1]) kernel.bandLimits(b, first, len, busy);
    }
    if (p.anyNoise) drawNoise(b, len, busy);
    for (int first = 0; first < kVoiceCount; first += kernel.width) {
        if (((busy >> first) & groupLanes) == 0) {
            // Silent lanes, for the sum below.
            if (kernel.width > 1) {
                for (int j = 0; j < len; ++j) std::memset(&r.voice[j][first], 0, sizeof(float) * kernel.width);
            }
            continue;
        }
        if (p.anyFilterOn) kernel.filterTuning(b, first, len, busy);
        if (kernel.mix) kernel.mix(b, first, len, busy);
        kernel.sound(b, first, len, busy);
    }

    // The voices summed in their order. A voice that is not busy adds 0,
    // or is left out; either changes at most the sign of a zero total, which
    // the conversion to a sample does not see. Single lanes leave the rows
    // of voices that are not busy as they were.
    for (int j = 0; j < len; ++j) {
        float total = 0.0f;
        if (kernel.width == 1) {
            for (unsigned bits = busy; bits != 0; bits &= bits - 1) total += r.voice[j][__builtin_ctz(bits)];
        } else {
            for (int v = 0; v < kVoiceCount; ++v) total += r.voice[j][v];
        }
        out[j] = toSample(p.outputScale * total * 32767.0f);
    }
    return len;
}

// Up to this many busy voices are computed one by one rather than side by
// side (for two, eight lanes at once already cost less).
constexpr int kFewVoices = 1;

void renderBlock(Synth* synth, std::int16_t* out, int frames, std::int64_t start, const Kernel& kernel)
{
    // Kept off the stack: the audio thread's is small.
    State& b = stateOf(synth);
    b.synth = synth;
    b.fs = loadShared(synth->sampleRate);
    if (std::memcmp(&b.m.sampleRate, &b.fs, sizeof b.fs) != 0) forgetResults(b, b.fs);
    const float bendSemitones = loadShared(synth->pitchBend) * loadShared(synth->pitchBendRange) / 12.0f;
    b.bend = static_cast<float>(std::pow(2.0, static_cast<double>(bendSemitones)));
    loadRunning(b, synth);
    readParameters(b.p, synth, b.fs, busyVoices(b));

    const BlockTime block{start, b.fs, frames};
    int nextRead = kParameterStretch;
    // The sample the oldest queued event waits for; until then nothing in
    // the queue can take effect. kNoEventWaiting: the queue is watched
    // before each sample.
    int waiting = kNoEventWaiting;
    for (int i = 0; i < frames;) {
        if (i >= nextRead) {
            readParameters(b.p, synth, b.fs, busyVoices(b));
            nextRead = i + kParameterStretch;
        }
        // Events due on this sample take effect on it.
        if (waiting <= i && synthEventsPending(synth)) {
            waiting = synthNextEventSample(synth, block, i);
            if (waiting == i) {
                storeRunning(b, synth);
                waiting = synthApplyDueEvents(synth, block, i);
                loadRunning(b, synth);
                readParameters(b.p, synth, b.fs, busyVoices(b));
            }
        }
        const bool watch = waiting <= i;
        int most = frames - i;
        if (most > nextRead - i) most = nextRead - i;
        if (!watch && most > waiting - i) most = waiting - i;
        if (!anythingSounds(b)) {
            // Nothing to hand from pass to pass: not limited to a stretch.
            i += silentStretch(b, out + i, most, watch);
            continue;
        }
        if (most > kStretch) most = kStretch;
        const bool few = __builtin_popcount(busyVoices(b)) <= kFewVoices;
        i += renderStretch(b, few ? kSingleKernel : kernel, kernel, out + i, most, watch);
    }
    storeRunning(b, synth);
}

bool processorHasWideVectors()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

const bool gWideAvailable = processorHasWideVectors();
std::atomic<bool> gWideWanted{true};

}  // namespace
}  // namespace render

bool renderWideKernelAvailable() { return render::gWideAvailable; }

void renderUseWideKernel(bool wanted) { render::gWideWanted.store(wanted, std::memory_order_relaxed); }

void synthFillBuffer(Synth* synth, std::int16_t* out, int frames, std::int64_t start)
{
    if (frames <= 0) return;
    const bool wide = render::gWideAvailable && render::gWideWanted.load(std::memory_order_relaxed);
    render::renderBlock(synth, out, frames, start, wide ? render::kWideKernel : render::kPlainKernel);
}
