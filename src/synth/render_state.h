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

// A modulation routing of every voice, and the source all busy voices take
// (MOD_NONE for any value outside 1..4) or kMixedLanes.
struct Routing {
    alignas(32) std::int32_t lanes[kVoiceCount];
    int common;
};

// Every parameter the renderer uses, a column per voice, as read at the
// start of a stretch, with what can be derived from them alone. Only the
// columns of busy voices are read; the others hold older values, which no
// result depends on. Kept from block to block: what is derived is worked
// out again only when what it comes from has changed.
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
    // Vibrato that every busy voice playing the oscillator shares: its pitch
    // comes from an LFO, and their cents and pitch depth are the same.
    bool sharedPitch[kOscillators];
    float sharedCents[kOscillators];
    float sharedPitchDepth[kOscillators];
    int commonWave[kOscillators];  // waveformClass, or kMixedLanes
    bool anyOscOn[kOscillators];
    bool anyNoise;  // some busy voice has a Noise oscillator switched on
    // Level change per sample of each stage (envelopeSlope), and the
    // sustain level.
    alignas(32) float attackSlope[kEnvelopes][kVoiceCount];
    alignas(32) float decaySlope[kEnvelopes][kVoiceCount];
    alignas(32) float releaseSlope[kEnvelopes][kVoiceCount];
    alignas(32) float sustain[kEnvelopes][kVoiceCount];
    // The times and the sample rate the slopes were worked out for.
    alignas(32) float attackTime[kEnvelopes][kVoiceCount];
    alignas(32) float decayTime[kEnvelopes][kVoiceCount];
    alignas(32) float releaseTime[kEnvelopes][kVoiceCount];
    float slopeRate[kVoiceCount];
    bool slopesValid[kVoiceCount];
    alignas(32) std::int32_t filterOn[kVoiceCount];  // -1 or 0
    alignas(32) std::int32_t filterType[kVoiceCount];
    alignas(32) float cutoff[kVoiceCount];
    alignas(32) float cutoffDepth[kVoiceCount];
    alignas(32) float resonance[kVoiceCount];
    alignas(32) float resonanceDepth[kVoiceCount];
    Routing cutoffSource;
    Routing resonanceSource;
    int commonType;  // filterTypeClass, or kMixedLanes
    bool anyFilterOn;
    int lfoOn[kLfoCount];
    int lfoWaveform[kLfoCount];
    float lfoIncrement[kLfoCount];
    float outputScale;  // 0.1 x masterVolume
    // Each voice's level for its note-on velocity (velocityLevel).
    alignas(32) float velocityLevel[kVoiceCount];
    // The busy voices the summaries (the common classes, anyOscOn,
    // anyNoise, sharedPitch, anyFilterOn) were made for.
    unsigned summaryBusy;
    bool summaryValid;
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
