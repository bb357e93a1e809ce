#pragma once
// The synthesizer model: eight voices of two oscillators, two envelopes and a
// filter each, two global LFOs and the master settings. Voice 0 is the
// template voice: its parameters, the LFOs and the master fields are the patch.
#include <cstddef>
#include <cstdint>

#include "synth/blep.h"
#include "synth/block_time.h"
#include "synth/note_events.h"
#include "synth/shared_value.h"

constexpr int kVoiceCount = 8;
constexpr int kOscillatorsPerVoice = 2;
constexpr int kModSlots = 3;
constexpr int kLfoCount = 2;

enum Waveform : int {
    WAVE_SINE = 0,
    WAVE_TRIANGLE = 1,
    WAVE_SAW = 2,
    WAVE_RAMP = 3,
    WAVE_PULSE = 4,
    WAVE_NOISE = 5,
};

enum FilterType : int {
    FILTER_LP = 0,
    FILTER_HP = 1,
    FILTER_BP = 2,
};

enum EnvStage : int {
    ENV_IDLE = 0,
    ENV_ATTACK = 1,
    ENV_DECAY = 2,
    ENV_SUSTAIN = 3,
    ENV_RELEASE = 4,
};

enum ModSource : int {
    MOD_NONE = 0,
    MOD_E0 = 1,  // the voice's amplitude envelope, 0..1
    MOD_E1 = 2,  // the voice's modulation envelope, 0..1
    MOD_L0 = 3,  // lfo[0], -1..+1
    MOD_L1 = 4,  // lfo[1], -1..+1
};

// Modulation slots of an oscillator.
enum OscModSlot : int {
    OSC_MOD_PULSE_WIDTH = 0,
    OSC_MOD_PITCH = 1,
    OSC_MOD_GAIN = 2,
};

struct Oscillator {
    float phase;         // state: 0 <= phase < 1
    float dutyCycle;     // pulse width as a fraction of the cycle
    int waveform;        // Waveform
    float detune;        // cents
    float noiseValue;    // state: value the Noise waveform holds, -1..+1
    float noisePhase;    // state: times the next Noise value, 0..1
    float gain;          // linear output factor
    int active;          // flag
    int octave;          // -2..+2
    int modRouting[kModSlots];  // ModSource per slot (pulse width, pitch, gain)
    float modDepth[kModSlots];  // fraction, cents, gain factor per unit of source
    int bandLimited;     // flag: jumps and corners band-limited (synth/blep.h)
    // state, band-limited only: the pulse width of the last sample, and the
    // corrections still to add to the next kBlepTaps samples ([0] the next).
    float blepDuty;
    float blepCarry[blep::kBlepTaps];
};

struct Envelope {
    int stage;      // state: EnvStage
    float level;    // state: current output, 0..1
    float attack;   // seconds for a rise of 1.0
    float decay;    // seconds for a fall of 1.0
    float sustain;  // level held while the key is down
    float release;  // seconds for a fall of 1.0
};

struct Filter {
    float cutoff;       // Hz
    float resonance;    // 0..0.99
    int type;           // FilterType
    int active;         // flag; when clear the voice bypasses the filter
    float lowState;     // state: low-pass integrator memory
    float bandState;    // state: band-pass integrator memory
    int modRouting;     // ModSource moving the cutoff
    float modDepth;     // Hz per unit of source
    int resModRouting;  // ModSource moving the resonance
    float resModDepth;  // resonance per unit of source
};

struct Lfo {
    float phase;      // state: 0 <= phase < 1
    float rate;       // Hz
    int waveform;     // Waveform
    int active;       // flag; an inactive LFO outputs 0 and does not advance
    float holdValue;  // state: sample-and-hold output, -1..+1
    float holdPhase;  // state: times the next held value, 0..1
};

struct Voice {
    Oscillator osc[kOscillatorsPerVoice];
    float frequency;  // state: note frequency before bend, octave and detune
    int active;       // state: set by note-on, cleared when ampEnv is idle again
    int note;         // state: MIDI note played or last played; -1 before the first
    Envelope ampEnv;
    Envelope modEnv;
    Filter filter;
    int velocity;     // state: the note-on velocity of the note it plays, 1..127
    int heldByPedal;  // state: its key is up, the sustain pedal keeps it sounding
};

// Working storage of the block renderer (render::State in
// synth/render_state.h): its copy of the running state, the parameters as
// last read, the results it remembers and the rows of one stretch. Touched
// by the audio thread only; all zeros is a valid start. It is kept here
// rather than on the audio thread's stack, which is small (64 KiB under
// SDL 2).
struct RenderStorage {
    static constexpr std::size_t kBytes = 24576;
    alignas(64) unsigned char bytes[kBytes];
};

struct Synth {
    float sampleRate;
    float pitchBend;       // -1..+1, 0 at rest
    float pitchBendRange;  // semitones at full bend
    std::uint32_t nextVoice;  // steal counter, used modulo 8
    Voice voices[kVoiceCount];
    float masterVolume;
    Lfo lfo[kLfoCount];
    // How far the note-on velocity shapes a voice's level, 0..1: a voice
    // plays at 1 - s + s x (velocity / 127)^2 of its level. Parameter.
    float velocitySensitivity;
    // Oscillator 1 starts its cycle again whenever oscillator 0 starts one
    // (flag). Parameter.
    int oscSync;
    // How far a voice playing both oscillators plays their product in place
    // of their average, 0..1: (1 - r) x average + r x (o0 x o1) / 4, o0 and
    // o1 each oscillator's output after its gain. Parameter.
    float ringModulation;
    // What the player holds, as the renderer has applied it: the sustain
    // pedal (flag) and the keys that are down (bit note mod 32 of word
    // note / 32). Audio thread only.
    int sustainPedal;
    std::uint32_t keysDown[kNoteCount / 32];
    // The generator of the Noise oscillators and the LFOs' sample and hold
    // (synth/random.h). Audio thread only.
    std::uint32_t random;
    // Note events and the template-envelope reset travel from the MIDI and
    // main threads to the renderer through this queue (and its pending set
    // when it is full), so that only the audio thread ever writes a voice's
    // running state.
    NoteEventQueue events;
    RenderStorage renderStorage;
};

// Model and defaults.
void synthInit(Synth* synth, float sampleRate);
void synthResetPatch(Synth* synth);
void synthSyncVoices(Synth* synth);
// Asks the renderer to restart both LFOs (phase and hold phase 0; the held
// value stays) and to clear the template voice's filter memory, as a patch
// load needs. Oscillator phases and envelopes are left alone.
void synthResetLoadedState(Synth* synth);

// Note events (callable from any thread; applied by the renderer). Notes
// outside 0..127 are ignored. A note-off is never lost; a note-on that finds
// the event queue full is dropped and counted.
//
// `time` is when the event arrived, in nanoseconds of the clock that the
// blocks are placed on (synthFillBuffer's start; the program uses
// CLOCK_MONOTONIC): a live input that hands its messages over from a thread
// of its own passes the time it read on arrival, and the renderer applies
// the event on the sample that time falls on (see synthFillBuffer). Without
// a time (0) an event takes effect on the next sample rendered: what posts
// and renders on one thread (a song rendered offline, a JACK period, a
// plugin's block) posts at the sample it wants and renders on from there.
void synthNoteOn(Synth* synth, int note, int velocity = 127, std::int64_t time = 0);
void synthNoteOff(Synth* synth, int note, std::int64_t time = 0);
// Note-ons dropped so far because the event queue was full. Any thread.
std::uint32_t synthDroppedNoteOns(const Synth* synth);
// The sustain pedal, down (nonzero) or up. While it is down a note-off does
// not release its note but leaves it held by the pedal; lifting the pedal
// releases every note it held whose key is up. Any thread; never lost.
void synthSustainPedal(Synth* synth, int down, std::int64_t time = 0);
// Releases every sounding note as its note-off would (notes the pedal holds,
// or comes to hold, sound until it lifts). Any thread; never lost.
void synthAllNotesOff(Synth* synth, std::int64_t time = 0);
// Silences every voice at once, without a release, and lifts the pedal.
// Any thread; never lost.
void synthAllSoundOff(Synth* synth, std::int64_t time = 0);
// Puts the template voice's running state (oscillator phases and noise,
// envelope stages and levels, filter memory) and the LFOs' phases and held
// values back to rest. Audio thread only:
// the renderer runs it for the reset event that synthResetPatch queues.
void synthResetTemplateState(Synth* synth);
// The renderer's half of synthResetLoadedState. Audio thread only.
void synthApplyLoadedReset(Synth* synth);
// Applies every queued note event to the voices, whatever its time, then the
// note-offs and resets that found the queue full. Audio thread only: for a
// renderer that posts events itself and wants them in effect at once.
void synthApplyEvents(Synth* synth);
// Whether synthApplyEvents may have anything to apply; when it says no,
// synthApplyEvents would change nothing. Cheap enough to ask before every
// sample (two loads). Audio thread only.
inline int synthEventsPending(const Synth* synth)
{
    // A producer has claimed a cell the renderer has not taken yet (it may
    // still be filling it in; synthApplyEvents then finds nothing this time),
    // or something waits in the pending set: the same first look that
    // noteEventTakePending takes.
    return loadShared(synth->events.tail) != synth->events.head || loadShared(synth->events.pending) != 0;
}

// What the block renderer asks of the queue, before sample `at` of a block
// placed in time by `block` (block_time.h). Audio thread only.
//
// No event is waiting for a later sample: the queue holds none that is ready.
constexpr int kNoEventWaiting = -1;
// The sample at which the queue has something to apply: `at` when that is
// now (an event due, the pending set, or an event that a producer is still
// writing, which may then not be ready yet), a later sample when the oldest
// event waits for it (the block's length or more: a later block), or
// kNoEventWaiting when nothing is queued.
int synthNextEventSample(Synth* synth, const BlockTime& block, int at);
// Applies, in their order, the queued events due at sample `at`, and the
// pending set once every event before it is applied. Returns the sample the
// oldest event left in the queue waits for (after `at`), or kNoEventWaiting
// when nothing ready is left (an event may be arriving: ask again before
// each sample).
int synthApplyDueEvents(Synth* synth, const BlockTime& block, int at);

// Renders frames signed 16-bit mono samples into out. Audio thread only.
//
// `start` places the block in time: the time, on the clock of the events'
// times, of its first sample (out[0]); each sample after it lies one sample
// period (1 / sampleRate) later. A timed event then takes effect on the
// sample its time falls on; one whose time lies before the block, or before
// the sample about to be computed, takes effect on that sample; one whose
// time lies past the block waits for a later block. Events keep their
// order: one waiting for its sample holds back those queued after it. With
// start 0 the block has no place in time, and every event takes effect on
// the next sample rendered.
void synthFillBuffer(Synth* synth, std::int16_t* out, int frames, std::int64_t start = 0);
