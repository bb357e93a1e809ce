/*
 * Describes the sound parameters in constant tables of byte offsets, ranges and names, and reaches
 * the live values through those offsets. A group joins a field table to one record instance, and a
 * list built on first use flattens groups and fields into one entry per parameter. Callers find an
 * entry by key, control id or index, resolve its group to a record, then its field to an address
 * in that record. The field's type decides whether the word there is handled as a float or an int.
 * List order is also the word order of soundParamsRead and soundParamsWrite, so their arrays match
 * only while the tables stay unchanged.
 */
#include "synth/params.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "synth/filter.h"
#include "synth/oscillator.h"
#include "synth/shared_value.h"
#include "synth/synth.h"

namespace {

// Indexed by the routing value, so the order must agree with the 0..4 range of the mod source
// fields; another source needs a larger max there as well.
const char* const kSourceNames[] = {"None", "E0", "E1", "L0", "L1"};
const char* const kSwitchNames[] = {"Off", "On"};

// The element sizes step through modRouting and modDepth, so that each of the three slots gets a
// field of its own: slot 2 lies two elements past the array's offset.
constexpr std::size_t kIntSize = sizeof(int);
constexpr std::size_t kFloatSize = sizeof(float);

// Limits of what the engine plays sanely, for values beyond the panel ranges.
constexpr float kLongestTime = 60.0f;     // seconds for a change of 1.0 in an envelope's level
constexpr float kWidestDetune = 2400.0f;  // cents either way: two octaves
constexpr float kWidestPitchDepth = 9600.0f;  // cents per unit of source: eight octaves
constexpr float kFastestLfo = 1000.0f;    // Hz
// The cutoff mod depth uses twice this in either direction, -48000..48000 Hz.
constexpr float kHighestCutoff = 24000.0f;  // the filter holds it to 0.499 x the sample rate anyway

}  // namespace

// clang-format off
const ParamField kOscillatorParams[OSC_PARAM_COUNT] = {
    {"waveform", "Waveform", PARAM_CHOICE, offsetof(Oscillator, waveform), {1, 1}, 0, 5, 0, 5,
     UNIT_NONE, 0, kWaveformNames, -1, PARAM_FILE_RANGED},
    {"dutyCycle", "Pulse width", PARAM_FLOAT, offsetof(Oscillator, dutyCycle), {0.5f, 0.5f}, 0.05f, 0.95f, 0, 1,
     UNIT_PERCENT, 1, nullptr, 0, 0},
    {"detune", "Tune", PARAM_FLOAT, offsetof(Oscillator, detune), {0, 0}, -100, 100, -kWidestDetune, kWidestDetune,
     UNIT_CENTS, 1, nullptr, 1, 0},
    {"gain", "Gain", PARAM_FLOAT, offsetof(Oscillator, gain), {4, 0}, 0, 4, 0, 4,
     UNIT_NONE, 2, nullptr, 2, 0},
    {"active", "Active", PARAM_SWITCH, offsetof(Oscillator, active), {1, 0}, 0, 1, 0, 1,
     UNIT_NONE, 0, kSwitchNames, -1, PARAM_KEPT_BY_INIT},
    {"octave", "Octave", PARAM_INT, offsetof(Oscillator, octave), {0, 0}, -2, 2, -2, 2,
     UNIT_OCTAVES, 0, nullptr, -1, PARAM_FILE_RANGED},
    {"modRouting0", "Pulse width mod source", PARAM_CHOICE, offsetof(Oscillator, modRouting) + 0 * kIntSize, {0, 0},
     0, 4, 0, 4, UNIT_NONE, 0, kSourceNames, -1, PARAM_KEPT_BY_INIT},
    {"modRouting1", "Pitch mod source", PARAM_CHOICE, offsetof(Oscillator, modRouting) + 1 * kIntSize, {0, 0},
     0, 4, 0, 4, UNIT_NONE, 0, kSourceNames, -1, PARAM_KEPT_BY_INIT},
    {"modRouting2", "Gain mod source", PARAM_CHOICE, offsetof(Oscillator, modRouting) + 2 * kIntSize, {0, 0},
     0, 4, 0, 4, UNIT_NONE, 0, kSourceNames, -1, PARAM_KEPT_BY_INIT},
    {"modDepth0", "Pulse width mod depth", PARAM_FLOAT, offsetof(Oscillator, modDepth) + 0 * kFloatSize, {0, 0},
     -1, 1, -2, 2, UNIT_PERCENT, 1, nullptr, 10, PARAM_KEPT_BY_INIT},
    {"modDepth1", "Pitch mod depth", PARAM_FLOAT, offsetof(Oscillator, modDepth) + 1 * kFloatSize, {0, 0},
     -1200, 1200, -kWidestPitchDepth, kWidestPitchDepth, UNIT_CENTS, 0, nullptr, 11, PARAM_KEPT_BY_INIT},
    {"modDepth2", "Gain mod depth", PARAM_FLOAT, offsetof(Oscillator, modDepth) + 2 * kFloatSize, {0, 0},
     -4, 4, -8, 8, UNIT_NONE, 2, nullptr, 12, PARAM_KEPT_BY_INIT},
};

// Instance 0 is the amplitude envelope, 1 the modulation envelope.
const ParamField kEnvelopeParams[ENV_PARAM_COUNT] = {
    {"attack", "Attack", PARAM_FLOAT, offsetof(Envelope, attack), {0.005f, 0.005f}, 0.001f, 2, 0, kLongestTime,
     UNIT_SECONDS, 3, nullptr, 0, 0},
    {"decay", "Decay", PARAM_FLOAT, offsetof(Envelope, decay), {0.1f, 0.5f}, 0.001f, 2, 0, kLongestTime,
     UNIT_SECONDS, 3, nullptr, 1, 0},
    {"sustain", "Sustain", PARAM_FLOAT, offsetof(Envelope, sustain), {0.7f, 0}, 0, 1, 0, 1,
     UNIT_PERCENT, 1, nullptr, 2, 0},
    {"release", "Release", PARAM_FLOAT, offsetof(Envelope, release), {0.5f, 0.1f}, 0.001f, 2, 0, kLongestTime,
     UNIT_SECONDS, 3, nullptr, 3, 0},
};

// Entries must stand in FilterParam order, because that enum indexes this table. There is one
// filter group, instance 0, so paramInitial reads the first of each pair of initial values.
const ParamField kFilterParams[FILTER_PARAM_COUNT] = {
    {"cutoff", "Cutoff", PARAM_FLOAT, offsetof(Filter, cutoff), {8000, 8000}, 20, 20000, 0, kHighestCutoff,
     UNIT_HZ, 0, nullptr, 0, 0},
    {"resonance", "Resonance", PARAM_FLOAT, offsetof(Filter, resonance), {0, 0}, 0, 0.99f, 0, 0.99f,
     UNIT_NONE, 2, nullptr, 1, 0},
    {"type", "Filter type", PARAM_CHOICE, offsetof(Filter, type), {0, 0}, 0, 2, 0, 2,
     UNIT_NONE, 0, kFilterTypeNames, -1, PARAM_FILE_RANGED},
    {"active", "Active", PARAM_SWITCH, offsetof(Filter, active), {0, 0}, 0, 1, 0, 1,
     UNIT_NONE, 0, kSwitchNames, -1, 0},
    {"modRouting", "Cutoff mod source", PARAM_CHOICE, offsetof(Filter, modRouting), {0, 0}, 0, 4, 0, 4,
     UNIT_NONE, 0, kSourceNames, -1, 0},
    {"modDepth", "Cutoff mod depth", PARAM_FLOAT, offsetof(Filter, modDepth), {0, 0}, -20000, 20000,
     -2 * kHighestCutoff, 2 * kHighestCutoff, UNIT_HZ, 0, nullptr, 2, 0},
    {"resModRouting", "Resonance mod source", PARAM_CHOICE, offsetof(Filter, resModRouting), {0, 0}, 0, 4, 0, 4,
     UNIT_NONE, 0, kSourceNames, -1, 0},
    {"resModDepth", "Resonance mod depth", PARAM_FLOAT, offsetof(Filter, resModDepth), {0, 0}, -0.99f, 0.99f, -2, 2,
     UNIT_NONE, 2, nullptr, 3, 0},
};

// The rate may be held as low as 0, below the panel's 0.01, so a value of 0 from a file stays 0.
const ParamField kLfoParams[LFO_PARAM_COUNT] = {
    {"rate", "Rate", PARAM_FLOAT, offsetof(Lfo, rate), {1, 1}, 0.01f, 20, 0, kFastestLfo,
     UNIT_HZ, 2, nullptr, 0, 0},
    {"waveform", "Waveform", PARAM_CHOICE, offsetof(Lfo, waveform), {0, 0}, 0, 5, 0, 5,
     UNIT_NONE, 0, kWaveformNames, -1, PARAM_FILE_RANGED},
    {"active", "Active", PARAM_SWITCH, offsetof(Lfo, active), {0, 0}, 0, 1, 0, 1,
     UNIT_NONE, 0, kSwitchNames, -1, 0},
};

// Offsets here count from the start of Synth itself, because paramRecord returns the synth pointer
// as the record of the master group.
const ParamField kMasterParams[MASTER_PARAM_COUNT] = {
    {"volume", "Volume", PARAM_FLOAT, offsetof(Synth, masterVolume), {0.8f, 0.8f}, 0, 1, 0, 1,
     UNIT_PERCENT, 1, nullptr, 0, 0},
    {"pitchBendRange", "Pitch bend range", PARAM_FLOAT, offsetof(Synth, pitchBendRange), {2, 2}, 1, 24, 0, 48,
     UNIT_SEMITONES, 1, nullptr, 1, 0},
    // Newer than the file format: saved only when it is not 0, so the file
    // of a sound that does not use it is what it always was.
    {"velocitySensitivity", "Velocity sensitivity", PARAM_FLOAT, offsetof(Synth, velocitySensitivity), {0, 0}, 0, 1,
     0, 1, UNIT_PERCENT, 0, nullptr, 2, PARAM_OPTIONAL},
};

// A control id is controlBase plus the field's controlOffset: the pitch mod depth of oscillator 1
// is 100 + 11 = 111, and the release of the modulation envelope is 250 + 3 = 253. Bases must lie
// far enough apart that no two groups yield the same id, since the lookup takes the first match.
// Reordering the groups also reorders the parameter list.
const ParamGroup kParamGroups[kParamGroupCount] = {
    {"osc0_", "Oscillator 0", RECORD_OSCILLATOR, 0, kOscillatorParams, OSC_PARAM_COUNT, 0},
    {"osc1_", "Oscillator 1", RECORD_OSCILLATOR, 1, kOscillatorParams, OSC_PARAM_COUNT, 100},
    {"ampEnv_", "Envelope 0 - Amp", RECORD_ENVELOPE, 0, kEnvelopeParams, ENV_PARAM_COUNT, 200},
    {"modEnv_", "Envelope 1 - Mod", RECORD_ENVELOPE, 1, kEnvelopeParams, ENV_PARAM_COUNT, 250},
    {"lfo0_", "LFO 0", RECORD_LFO, 0, kLfoParams, LFO_PARAM_COUNT, 500},
    {"lfo1_", "LFO 1", RECORD_LFO, 1, kLfoParams, LFO_PARAM_COUNT, 600},
    {"filter_", "Filter", RECORD_FILTER, 0, kFilterParams, FILTER_PARAM_COUNT, 400},
    {"master_", "Master", RECORD_MASTER, 0, kMasterParams, MASTER_PARAM_COUNT, 300},
};
// clang-format on

namespace {

// The groups add up to 49 entries (2 x 12 oscillator, 2 x 4 envelope, 2 x 3 LFO, 8 filter, 3
// master). The constructor does not compare count with the array size, so a table that grows must
// keep the total within kMaxSoundParams.
struct SoundParamList {
    SoundParam params[kMaxSoundParams];
    int count = 0;

    SoundParamList()
    {
        for (const ParamGroup& g : kParamGroups) {
            for (int i = 0; i < g.fieldCount; ++i) {
                SoundParam& p = params[count++];
                p.group = &g;
                p.field = &g.fields[i];
                // snprintf would cut a key that does not fit, and the lookup by key would then
                // miss it. The longest now is "master_velocitySensitivity", 26 characters and the
                // terminator in 32 bytes.
                std::snprintf(p.key, sizeof p.key, "%s%s", g.prefix, g.fields[i].name);
            }
        }
    }
};

const SoundParamList& list()
{
    // A local static is constructed once, on the first call, even if several threads arrive
    // together. It is never changed afterwards, so pointers to its entries stay valid until the
    // program's statics are destroyed.
    static const SoundParamList kList;
    return kList;
}

}  // namespace

const SoundParam* soundParams(int* count)
{
    const SoundParamList& l = list();
    // The length is optional: a caller that passes null gets just the array.
    if (count) *count = l.count;
    return l.params;
}

const SoundParam* soundParamByKey(const char* key)
{
    if (!key) return nullptr;
    const SoundParamList& l = list();
    for (int i = 0; i < l.count; ++i) {
        // The whole key must match, upper and lower case included; an unknown key falls through to
        // null.
        if (std::strcmp(l.params[i].key, key) == 0) return &l.params[i];
    }
    return nullptr;
}

const SoundParam* soundParamByControl(int controlId)
{
    const SoundParamList& l = list();
    for (int i = 0; i < l.count; ++i) {
        const SoundParam& p = l.params[i];
        // The test for a negative offset has to come first: a field without a control has -1,
        // which with base 200 would otherwise answer to id 199.
        if (p.field->controlOffset >= 0 && p.group->controlBase + p.field->controlOffset == controlId) return &p;
    }
    return nullptr;
}

bool paramGroupInVoice(const ParamGroup& group)
{
    // These must remain the same record kinds for which paramRecordInVoice returns an address; a
    // kind added to one belongs in the other.
    return group.record == RECORD_OSCILLATOR || group.record == RECORD_ENVELOPE || group.record == RECORD_FILTER;
}

void* paramRecordInVoice(Voice* voice, const ParamGroup& group)
{
    switch (group.record) {
    case RECORD_OSCILLATOR: return &voice->osc[group.instance];
    case RECORD_ENVELOPE: return group.instance == 0 ? &voice->ampEnv : &voice->modEnv;
    case RECORD_FILTER: return &voice->filter;
    default: return nullptr;
    }
}

void* paramRecord(Synth* synth, const ParamGroup& group)
{
    switch (group.record) {
    case RECORD_LFO: return &synth->lfo[group.instance];
    case RECORD_MASTER: return synth;
    // The remaining kinds live in a voice, and voice 0 stands for the whole synth as the template,
    // so writing through this pointer changes only that voice's record.
    default: return paramRecordInVoice(&synth->voices[0], group);
    }
}

const void* paramRecord(const Synth* synth, const ParamGroup& group)
{
    // The other overload only works out an address and writes nothing, so the cast just saves a
    // second switch; the result is const again for the caller.
    return paramRecord(const_cast<Synth*>(synth), group);
}

// Neither this nor soundParamInt looks at the field's type. The caller must check it first, or the
// bits of one type are read as the other.
float* soundParamFloat(Synth* synth, const SoundParam& p) { return paramFloat(paramRecord(synth, *p.group), *p.field); }

int* soundParamInt(Synth* synth, const SoundParam& p) { return paramInt(paramRecord(synth, *p.group), *p.field); }

float paramHold(const ParamField& f, float value)
{
    // Only a NaN differs from itself. It must be caught here, because it fails every comparison
    // below and would be returned unchanged by the last line.
    if (value != value) return f.initial[0];
    if (value >= f.min && value <= f.max) return value;
    // Values between the panel range and the outer limits pass unchanged: a detune of 150 cents
    // stays 150 although the panel stops at 100, while 3000 becomes 2400. Infinities end at the
    // limits too.
    if (value < f.lowest) return f.lowest;
    if (value > f.highest) return f.highest;
    return value;
}

std::uint32_t paramLoadWord(const void* record, const ParamField& f)
{
    // bit_cast keeps the exact bits instead of converting the number, so a load followed by a
    // store of the same field restores it exactly, even for a NaN.
    return f.type == PARAM_FLOAT ? std::bit_cast<std::uint32_t>(loadShared(*paramFloat(record, f)))
                                 : std::bit_cast<std::uint32_t>(loadShared(*paramInt(record, f)));
}

void paramStoreWord(void* record, const ParamField& f, std::uint32_t word)
{
    if (f.type == PARAM_FLOAT) {
        storeShared(*paramFloat(record, f), std::bit_cast<float>(word));
    } else {
        storeShared(*paramInt(record, f), std::bit_cast<int>(word));
    }
}

int soundParamsRead(const Synth* synth, std::uint32_t* words)
{
    int count = 0;
    const SoundParam* params = soundParams(&count);
    // Position k in words belongs to entry k of the list. The caller's array must have room for
    // every entry, as no size is passed in.
    for (int k = 0; k < count; ++k) words[k] = paramLoadWord(paramRecord(synth, *params[k].group), *params[k].field);
    return count;
}

void soundParamsWrite(Synth* synth, const std::uint32_t* words)
{
    int count = 0;
    const SoundParam* params = soundParams(&count);
    // Words go in as they are, without paramHold or a range check. Each field is stored
    // separately, so a renderer running meanwhile can see some new values beside some old ones.
    for (int k = 0; k < count; ++k) paramStoreWord(paramRecord(synth, *params[k].group), *params[k].field, words[k]);
}

void paramStoreInitial(void* record, const ParamGroup& group, const ParamField& f)
{
    // The instance selects the value: gain starts at 4 for oscillator 0 and at 0 for oscillator 1.
    // Integer fields keep their initial value as a float too, and the small whole numbers in the
    // tables convert back exactly.
    const float v = paramInitial(f, group.instance);
    if (f.type == PARAM_FLOAT) {
        storeShared(*paramFloat(record, f), v);
    } else {
        storeShared(*paramInt(record, f), static_cast<int>(v));
    }
}

void paramSetInitial(void* record, const ParamGroup& group, bool keepInitKept)
{
    for (int i = 0; i < group.fieldCount; ++i) {
        const ParamField& f = group.fields[i];
        // With keepInitKept false the flag has no effect and the whole group is reset.
        if (!(keepInitKept && (f.flags & PARAM_KEPT_BY_INIT))) paramStoreInitial(record, group, f);
    }
}

int paramFormat(const ParamField& f, float value, char* out, int size)
{
    if (!out || size <= 0) return 0;
    if (f.type != PARAM_FLOAT) {
        const int v = static_cast<int>(value);
        const int first = static_cast<int>(f.min);
        // Names are counted from the field's min, and the range test keeps the index inside the
        // table. A switch holding 2 has no name and is printed as the number.
        if (f.names && v >= first && v <= static_cast<int>(f.max)) return std::snprintf(out, size, "%s", f.names[v - first]);
        if (f.unit == UNIT_OCTAVES) return std::snprintf(out, size, "%+d oct", v);
        return std::snprintf(out, size, "%d", v);
    }
    const char* unit = "";
    double shown = value;
    switch (f.unit) {
    case UNIT_HZ: unit = " Hz"; break;
    case UNIT_SECONDS: unit = " s"; break;
    case UNIT_CENTS: unit = " cents"; break;
    case UNIT_SEMITONES: unit = " st"; break;
    case UNIT_PERCENT:
        unit = " %";
        // Only the displayed number is scaled; a stored pulse width of 0.5 reads as "50.0 %".
        shown = value * 100.0;
        break;
    case UNIT_OCTAVES: unit = " oct"; break;
    case UNIT_NONE: break;
    }
    // Below what the places show, a value reads as 0 without a sign.
    const double smallest = 0.5 * std::pow(10.0, -f.decimals);
    // The comparison follows the percent scaling, so it is made in the unit shown. With one
    // decimal the threshold is 0.05: a detune of -0.04 becomes 0 and prints "0.0 cents" rather
    // than "-0.0 cents".
    if (std::fabs(shown) < smallest) shown = 0.0;
    // Fields whose panel range goes below 0 show a plus sign on positive values, so a detune of 12
    // reads "+12.0 cents"; zero stays unsigned.
    const char* format = f.min < 0 && shown != 0.0 ? "%+.*f%s" : "%.*f%s";
    // The result is the length of the full text even when size cut it short, so a return of size
    // or more means truncation.
    return std::snprintf(out, size, format, f.decimals, shown, unit);
}
