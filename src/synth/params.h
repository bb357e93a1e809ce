#pragma once
// The sound parameters, described once.
//
// A patch is made of records: two oscillators, two envelopes and the filter
// of the template voice, the two LFOs and the master settings. Each kind of
// record has one table of its parameter fields (the key's last part, where
// the field lies, its initial value, the range the panels offer, the range
// the engine plays sanely, its unit and how a value reads, and for the
// choices their names). The patch files, the voice sync, the resets, the
// panels' ranges, the controller bindings and the factory bank all loop over
// these tables; nothing else lists the parameters. The rows themselves are
// the lists of synth/param_table.h.
//
// The groups (kParamGroups) are the record instances in the order of the
// patch file: "osc0_", "osc1_", "ampEnv_", "modEnv_", "lfo0_", "lfo1_",
// "filter_", "master_". A parameter's patch-file key is its group's prefix
// followed by its field's name ("osc1_modDepth2").
#include <cstddef>
#include <cstdint>

#include "synth/param_table.h"

struct Synth;
struct Voice;

enum ParamType : int {
    PARAM_FLOAT,   // a float field; "%f" in patch files
    PARAM_INT,     // an int field with a range of whole numbers (the octave)
    PARAM_SWITCH,  // an int flag, 0 off, anything else on
    PARAM_CHOICE,  // an int enumeration with a name for each value (waveform, filter type, source)
};

// What a value means, for showing it.
enum ParamUnit : int {
    UNIT_NONE,       // a plain number
    UNIT_HZ,         // hertz
    UNIT_SECONDS,    // seconds
    UNIT_CENTS,      // cents
    UNIT_SEMITONES,  // semitones
    UNIT_PERCENT,    // a fraction 0..1, shown as per cent
    UNIT_OCTAVES,    // octaves
};

// Where the records of a group live.
enum ParamRecord : int {
    RECORD_OSCILLATOR,  // voice.osc[instance]
    RECORD_ENVELOPE,    // voice.ampEnv (instance 0) or voice.modEnv (instance 1)
    RECORD_FILTER,      // voice.filter
    RECORD_LFO,         // synth.lfo[instance]
    RECORD_MASTER,      // the synth itself (masterVolume, pitchBendRange)
};

// How the patch reader and the initialisation treat a field.
enum ParamFlag : unsigned {
    // The patch reader stores a value only when it lies in min..max; other
    // values leave the field as it was (waveforms, octave, filter type).
    PARAM_FILE_RANGED = 1u << 0,
    // synthInit leaves the field as the zero-filled record holds it (the
    // oscillators' switch, routings and depths); the template's first
    // oscillator is switched on afterwards.
    PARAM_KEPT_BY_INIT = 1u << 1,
    // Written to patch files only when it differs from its initial value, so
    // that a sound which does not use it is saved exactly as before it
    // existed. A missing key reads as the initial value.
    PARAM_OPTIONAL = 1u << 2,
};

struct ParamField {
    const char* name;     // last part of the patch-file key: "dutyCycle", "modDepth1"
    const char* label;    // what it is, for people: "Pulse width", "Pitch mod depth"
    ParamType type;
    std::size_t offset;   // of the field within its record
    float initial[2];     // the initial sound's value for record instance 0 and 1
    float min;            // the range the panels offer (choices: 0 .. count - 1)
    float max;
    // What the engine plays sanely. A value from a file or a controller that
    // lies outside the panel range is held to this range; floats only (the
    // integer fields are tolerated as they are, or file-ranged).
    float lowest;
    float highest;
    ParamUnit unit;
    int decimals;               // places shown after the point (in the unit shown)
    const char* const* names;   // PARAM_CHOICE: the name of each value min..max; else null
    int controlOffset;          // knob or slider: control id minus the group's controlBase; -1 for none
    unsigned flags;             // ParamFlag bits
};

struct ParamGroup {
    const char* prefix;       // "osc0_", "ampEnv_", "master_"
    const char* title;        // "Oscillator 0", "Envelope 0 - Amp", "Master"
    ParamRecord record;
    int instance;             // which oscillator, envelope or LFO
    const ParamField* fields;
    int fieldCount;
    int controlBase;          // control id of the field with controlOffset 0
};

// Field indexes within each record's table (OSC_PARAM_WAVEFORM ..., OSC_PARAM_COUNT ...),
// generated from the lists of synth/param_table.h, as are the tables below.
extern const ParamField kOscillatorParams[OSC_PARAM_COUNT];
extern const ParamField kEnvelopeParams[ENV_PARAM_COUNT];
extern const ParamField kFilterParams[FILTER_PARAM_COUNT];
extern const ParamField kLfoParams[LFO_PARAM_COUNT];
extern const ParamField kMasterParams[MASTER_PARAM_COUNT];

constexpr int kParamGroupCount = 8;
extern const ParamGroup kParamGroups[kParamGroupCount];

// Every parameter as it stands in a patch file: its group and field, and the
// key spelt out. Built once; the same order as the file.
struct SoundParam {
    const ParamGroup* group;
    const ParamField* field;
    char key[32];
};
// Room for every parameter with a good margin, so that adding one never
// means resizing the arrays that hold a word per parameter (the plugin's
// ports, the frame watch, the state hand-over).
constexpr int kMaxSoundParams = 128;
// The list and its length.
const SoundParam* soundParams(int* count);
// The parameter with that patch-file key, or null.
const SoundParam* soundParamByKey(const char* key);
// The knob or slider with that control id, or null.
const SoundParam* soundParamByControl(int controlId);

// The record of a group within the synth (voice 0 for the voice records) or
// within a given voice (voice groups only; null for the LFO and master groups).
void* paramRecord(Synth* synth, const ParamGroup& group);
const void* paramRecord(const Synth* synth, const ParamGroup& group);
void* paramRecordInVoice(Voice* voice, const ParamGroup& group);
// Whether a group's records belong to a voice (oscillators, envelopes, filter).
bool paramGroupInVoice(const ParamGroup& group);

// The field of a parameter within its record.
inline float* paramFloat(void* record, const ParamField& f)
{
    return reinterpret_cast<float*>(static_cast<char*>(record) + f.offset);
}
inline int* paramInt(void* record, const ParamField& f)
{
    return reinterpret_cast<int*>(static_cast<char*>(record) + f.offset);
}
inline const float* paramFloat(const void* record, const ParamField& f)
{
    return reinterpret_cast<const float*>(static_cast<const char*>(record) + f.offset);
}
inline const int* paramInt(const void* record, const ParamField& f)
{
    return reinterpret_cast<const int*>(static_cast<const char*>(record) + f.offset);
}
// The parameter's field in the synth (voice 0 for voice records).
float* soundParamFloat(Synth* synth, const SoundParam& p);
int* soundParamInt(Synth* synth, const SoundParam& p);

// A field as the 32-bit word it holds, whatever its type, read and written
// whole (shared_value.h), so either may run while the renderer plays.
std::uint32_t paramLoadWord(const void* record, const ParamField& f);
void paramStoreWord(void* record, const ParamField& f, std::uint32_t word);

// Every sound parameter of the synth (soundParams order) as its word, and
// back: words holds kMaxSoundParams. The read returns how many it wrote.
int soundParamsRead(const Synth* synth, std::uint32_t* words);
void soundParamsWrite(Synth* synth, const std::uint32_t* words);

// The initial sound's value of a field in record instance `instance`.
inline float paramInitial(const ParamField& f, int instance) { return f.initial[instance == 1 ? 1 : 0]; }

// A float value from a file or a controller, as the engine will play it:
// values within the panel range as they are, others held to lowest..highest.
// Not a number gives the field's initial value of instance 0.
float paramHold(const ParamField& f, float value);

// Puts a field's initial value (for the group's record instance) into a record.
void paramStoreInitial(void* record, const ParamGroup& group, const ParamField& f);
// Puts the initial values of a group into a record: every field, or every
// field but those flagged PARAM_KEPT_BY_INIT.
void paramSetInitial(void* record, const ParamGroup& group, bool keepInitKept);

// The value as a user reads it, with its unit: "8000 Hz", "0.005 s", "70 %",
// "-12 cents", "+1 oct", "Saw", "On". Returns the length written (as snprintf).
int paramFormat(const ParamField& f, float value, char* out, int size);
