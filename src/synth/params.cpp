/*
 * Builds the parameter tables and gives uniform access to the fields they describe. A row holds
 * only an offset, so each access first finds the record through the group (paramRecord) and then
 * adds the field's offset. The flat list made from groups and fields serves lookup by key or
 * control id, and its order is also the order of the word arrays that soundParamsRead fills and
 * soundParamsWrite takes. For oscillators, envelopes and the filter, access through the synth
 * reaches voice 0 alone. Field loads and stores go through the shared-value helpers, one field at
 * a time.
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

const char* const kSourceNames[] = {"None", "E0", "E1", "L0", "L1"};
const char* const kSwitchNames[] = {"Off", "On"};

}  // namespace

// The tables: a row for each row of the lists in synth/param_table.h.
#define QM_PARAM_FIELD(Record, index, name, label, type, member, initial0, initial1, min, max, lowest, highest, unit, \
                       decimals, names, controlOffset, flags)                                                        \
    ParamField{name, label, type, offsetof(Record, member), {initial0, initial1}, min, max, lowest, highest, unit,   \
               decimals, names, controlOffset, flags},
// Each wrapper fixes the record type that offsetof measures from. The row's index is dropped in
// the expansion, so a field's place in the array comes from its place in the list.
#define QM_OSCILLATOR_FIELD(...) QM_PARAM_FIELD(Oscillator, __VA_ARGS__)
#define QM_ENVELOPE_FIELD(...) QM_PARAM_FIELD(Envelope, __VA_ARGS__)
#define QM_FILTER_FIELD(...) QM_PARAM_FIELD(Filter, __VA_ARGS__)
#define QM_LFO_FIELD(...) QM_PARAM_FIELD(Lfo, __VA_ARGS__)
#define QM_MASTER_FIELD(...) QM_PARAM_FIELD(Synth, __VA_ARGS__)
const ParamField kOscillatorParams[OSC_PARAM_COUNT] = {QM_OSCILLATOR_PARAMS(QM_OSCILLATOR_FIELD)};
// Instance 0 is the amplitude envelope, 1 the modulation envelope.
const ParamField kEnvelopeParams[ENV_PARAM_COUNT] = {QM_ENVELOPE_PARAMS(QM_ENVELOPE_FIELD)};
const ParamField kFilterParams[FILTER_PARAM_COUNT] = {QM_FILTER_PARAMS(QM_FILTER_FIELD)};
const ParamField kLfoParams[LFO_PARAM_COUNT] = {QM_LFO_PARAMS(QM_LFO_FIELD)};
// These offsets count from the start of Synth, which is why paramRecord returns the synth itself
// for the master group.
const ParamField kMasterParams[MASTER_PARAM_COUNT] = {QM_MASTER_PARAMS(QM_MASTER_FIELD)};
#undef QM_OSCILLATOR_FIELD
#undef QM_ENVELOPE_FIELD
#undef QM_FILTER_FIELD
#undef QM_LFO_FIELD
#undef QM_MASTER_FIELD
#undef QM_PARAM_FIELD

// clang-format off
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

// Every parameter of every group has its place in the list below.
static_assert(2 * OSC_PARAM_COUNT + 2 * ENV_PARAM_COUNT + FILTER_PARAM_COUNT + 2 * LFO_PARAM_COUNT +
                  MASTER_PARAM_COUNT <= kMaxSoundParams,
              "kMaxSoundParams is too small for the parameter tables");

namespace {

struct SoundParamList {
    SoundParam params[kMaxSoundParams];
    int count = 0;

    // Walks the groups in order and each group's fields in order, so the position of a parameter
    // follows from the tables alone. The static_assert above keeps count within the array.
    SoundParamList()
    {
        for (const ParamGroup& g : kParamGroups) {
            for (int i = 0; i < g.fieldCount; ++i) {
                SoundParam& p = params[count++];
                p.group = &g;
                p.field = &g.fields[i];
                // snprintf cuts the key at 31 characters, so prefix and name together must fit in
                // that for lookup by the full key to work.
                std::snprintf(p.key, sizeof p.key, "%s%s", g.prefix, g.fields[i].name);
            }
        }
    }
};

const SoundParamList& list()
{
    // Built on the first call, which C++ makes once even when threads race to it; later calls only
    // read.
    static const SoundParamList kList;
    return kList;
}

}  // namespace

const SoundParam* soundParams(int* count)
{
    const SoundParamList& l = list();
    // A caller that needs just the array may pass null for count.
    if (count) *count = l.count;
    return l.params;
}

const SoundParam* soundParamByKey(const char* key)
{
    if (!key) return nullptr;
    const SoundParamList& l = list();
    for (int i = 0; i < l.count; ++i) {
        // Exact, case-sensitive comparison over the whole list.
        if (std::strcmp(l.params[i].key, key) == 0) return &l.params[i];
    }
    return nullptr;
}

const SoundParam* soundParamByControl(int controlId)
{
    const SoundParamList& l = list();
    for (int i = 0; i < l.count; ++i) {
        const SoundParam& p = l.params[i];
        // The test for a negative offset matters: without it a filter field marked -1 would answer
        // to control 400 - 1 = 399. If two fields came to share an id, the one earlier in the list
        // would win, so a group's offsets must not run into another group's base.
        if (p.field->controlOffset >= 0 && p.group->controlBase + p.field->controlOffset == controlId) return &p;
    }
    return nullptr;
}

bool paramGroupInVoice(const ParamGroup& group)
{
    // Has to name the same records for which paramRecordInVoice returns an address.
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
    default: return paramRecordInVoice(&synth->voices[0], group);
    }
}

const void* paramRecord(const Synth* synth, const ParamGroup& group)
{
    // Casting const away is harmless here because the lookup only computes an address, and the
    // result is const again on return.
    return paramRecord(const_cast<Synth*>(synth), group);
}

// The caller must have checked that the field is PARAM_FLOAT; the address is reinterpreted without
// a look at the type.
float* soundParamFloat(Synth* synth, const SoundParam& p) { return paramFloat(paramRecord(synth, *p.group), *p.field); }

int* soundParamInt(Synth* synth, const SoundParam& p) { return paramInt(paramRecord(synth, *p.group), *p.field); }

float paramHold(const ParamField& f, float value)
{
    if (value != value) return f.initial[0];
    // The panel range is tested first, so a value inside it passes whatever lowest and highest
    // say. With a panel range of 0..1 and an engine range of 0..2, 1.5 stays 1.5 and 3 becomes 2.
    if (value >= f.min && value <= f.max) return value;
    if (value < f.lowest) return f.lowest;
    if (value > f.highest) return f.highest;
    return value;
}

std::uint32_t paramLoadWord(const void* record, const ParamField& f)
{
    // The bits are copied, not converted: a float 1.0 becomes 0x3F800000, while an int 1 becomes
    // 1.
    return f.type == PARAM_FLOAT ? std::bit_cast<std::uint32_t>(loadShared(*paramFloat(record, f)))
                                 : std::bit_cast<std::uint32_t>(loadShared(*paramInt(record, f)));
}

// The word must come from a field of the same kind, float or int, since nothing in it tells which
// it was. No range is applied.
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
    // Each field is loaded on its own, so a read during changes from another thread can mix older
    // and newer parameters.
    for (int k = 0; k < count; ++k) words[k] = paramLoadWord(paramRecord(synth, *params[k].group), *params[k].field);
    return count;
}

void soundParamsWrite(Synth* synth, const std::uint32_t* words)
{
    int count = 0;
    const SoundParam* params = soundParams(&count);
    // Takes a full set in soundParams order and stores each word unchecked; voices other than 0
    // are not touched.
    for (int k = 0; k < count; ++k) paramStoreWord(paramRecord(synth, *params[k].group), *params[k].field, words[k]);
}

void paramStoreInitial(void* record, const ParamGroup& group, const ParamField& f)
{
    const float v = paramInitial(f, group.instance);
    if (f.type == PARAM_FLOAT) {
        storeShared(*paramFloat(record, f), v);
    } else {
        // Initial values are floats in the table even for int fields; the cast drops any fraction.
        storeShared(*paramInt(record, f), static_cast<int>(v));
    }
}

void paramSetInitial(void* record, const ParamGroup& group, bool keepInitKept)
{
    for (int i = 0; i < group.fieldCount; ++i) {
        const ParamField& f = group.fields[i];
        if (!(keepInitKept && (f.flags & PARAM_KEPT_BY_INIT))) paramStoreInitial(record, group, f);
    }
}

int paramFormat(const ParamField& f, float value, char* out, int size)
{
    if (!out || size <= 0) return 0;
    if (f.type != PARAM_FLOAT) {
        const int v = static_cast<int>(value);
        const int first = static_cast<int>(f.min);
        // Names start at min, so the index is v - first. The range check keeps a stray value from
        // reading past the names; it is printed as a number instead.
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
        shown = value * 100.0;
        break;
    case UNIT_OCTAVES: unit = " oct"; break;
    case UNIT_NONE: break;
    }
    // Below what the places show, a value reads as 0 without a sign.
    const double smallest = 0.5 * std::pow(10.0, -f.decimals);
    // With one decimal the limit is 0.05, so -0.04 prints as 0.0 instead of -0.0.
    if (std::fabs(shown) < smallest) shown = 0.0;
    // Fields whose range reaches below 0 show a plus on positive values, and 0 stays unsigned.
    const char* format = f.min < 0 && shown != 0.0 ? "%+.*f%s" : "%.*f%s";
    // When the text is cut to fit, the result is the length it would have had, which can be size
    // or more.
    return std::snprintf(out, size, format, f.decimals, shown, unit);
}
