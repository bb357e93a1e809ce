// The description of the sound parameters: what a value reads as, how values
// from outside are held, and how parameters are found by key and by control.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "synth/params.h"
#include "synth/synth.h"

namespace {

// The key must exist in the table. A wrong one is logged by name, but the function runs on:
// gtest's ASSERT macros need a function that returns void.
const ParamField& fieldOf(const char* key)
{
    const SoundParam* p = soundParamByKey(key);
    EXPECT_NE(p, nullptr) << key;
    return *p->field;
}

// Returns a std::string so that the comparison with the expected text is by content, and so that
// the text outlives the local buffer.
std::string format(const char* key, float value)
{
    char text[32];
    paramFormat(fieldOf(key), value, text, sizeof text);
    return text;
}

TEST(SoundParams, ValuesReadWithTheirUnits)
{
    struct Case {
        const char* key;
        float value;
        const char* text;
    };
    // Whole numbers and choices are passed as floats too: waveform 2 reads as its name, while 9,
    // which has none, reads as the bare number. Depths in Hz and cents carry a plus sign when
    // positive; cutoff and gain do not. -12.25 is exact in binary, a true tie, so it goes to the
    // even digit, 12.2.
    const Case cases[] = {
        {"filter_cutoff", 8000.0f, "8000 Hz"},
        {"filter_cutoff", 20.0f, "20 Hz"},
        {"filter_modDepth", -20000.0f, "-20000 Hz"},
        {"filter_modDepth", 1500.0f, "+1500 Hz"},
        {"ampEnv_attack", 0.005f, "0.005 s"},
        {"ampEnv_release", 2.0f, "2.000 s"},
        {"ampEnv_sustain", 0.7f, "70.0 %"},
        {"osc0_dutyCycle", 0.05f, "5.0 %"},
        {"osc0_detune", -12.25f, "-12.2 cents"},  // to nearest, ties to even
        {"osc0_detune", 0.0f, "0.0 cents"},
        {"osc0_detune", -0.01f, "0.0 cents"},  // no sign on what reads as zero
        {"osc1_modDepth1", 1200.0f, "+1200 cents"},
        {"osc0_gain", 4.0f, "4.00"},
        {"osc0_modDepth2", -4.0f, "-4.00"},
        {"filter_resonance", 0.99f, "0.99"},
        {"lfo0_rate", 0.01f, "0.01 Hz"},
        {"master_volume", 1.0f, "100.0 %"},
        {"master_pitchBendRange", 24.0f, "24.0 st"},
        {"master_velocitySensitivity", 0.5f, "50 %"},
        {"osc0_waveform", 2.0f, "Saw"},
        {"osc0_waveform", 9.0f, "9"},
        {"filter_type", 2.0f, "BP"},
        {"osc1_modRouting2", 3.0f, "L0"},
        {"osc0_octave", -2.0f, "-2 oct"},
        {"lfo1_active", 1.0f, "On"},
    };
    for (const Case& c : cases) EXPECT_EQ(format(c.key, c.value), c.text) << c.key << " " << c.value;
}

TEST(SoundParams, ValuesFromOutsideAreHeldToWhatTheEnginePlays)
{
    struct Case {
        const char* key;
        float value;
        float held;
    };
    // The limits here are wider than the panel's. The attack knob spans 1 ms to 2 s, yet 0 passes
    // unchanged and 1e9 is held to 60; a detune of 150 cents lies beyond the knob's 100 and is
    // kept.
    const Case cases[] = {
        {"ampEnv_sustain", 0.5f, 0.5f},        // within the panel range: as it is
        {"ampEnv_sustain", 1e30f, 1.0f},
        {"ampEnv_sustain", -3.0f, 0.0f},
        {"ampEnv_attack", 0.0f, 0.0f},         // below the knob, but a time the engine plays
        {"ampEnv_attack", 1e9f, 60.0f},
        {"osc0_detune", 150.0f, 150.0f},
        {"osc0_detune", -1e30f, -2400.0f},
        {"lfo1_rate", -1.0f, 0.0f},
        {"filter_cutoff", 1e30f, 24000.0f},
        {"master_pitchBendRange", 0.5f, 0.5f},
        {"master_pitchBendRange", 100.0f, 48.0f},
    };
    for (const Case& c : cases) EXPECT_EQ(paramHold(fieldOf(c.key), c.value), c.held) << c.key << " " << c.value;
    // NaN is neither above nor below a limit, so comparisons alone would not hold it; the cutoff
    // falls back to 8000, not to an end of its range.
    EXPECT_EQ(paramHold(fieldOf("filter_cutoff"), std::nanf("")), 8000.0f);
}

TEST(SoundParams, EveryKnobAndSliderHasItsParameter)
{
    struct Case {
        int controlId;
        const char* key;
    };
    // These ids are written out, so renumbering a control in the tables fails here; the loops
    // further down compute their ids from the tables and would follow the change.
    const Case cases[] = {
        {0, "osc0_dutyCycle"},    {1, "osc0_detune"},        {2, "osc0_gain"},
        {10, "osc0_modDepth0"},   {11, "osc0_modDepth1"},    {12, "osc0_modDepth2"},
        {102, "osc1_gain"},       {111, "osc1_modDepth1"},   {200, "ampEnv_attack"},
        {203, "ampEnv_release"},  {252, "modEnv_sustain"},   {300, "master_volume"},
        {301, "master_pitchBendRange"}, {302, "master_velocitySensitivity"},
        {303, "master_ringModulation"}, {400, "filter_cutoff"}, {401, "filter_resonance"},
        {402, "filter_modDepth"}, {403, "filter_resModDepth"}, {500, "lfo0_rate"},
        {600, "lfo1_rate"},
    };
    for (const Case& c : cases) {
        const SoundParam* p = soundParamByControl(c.controlId);
        ASSERT_NE(p, nullptr) << c.controlId;
        EXPECT_STREQ(p->key, c.key);
    }
    // An id that no field's control has finds nothing.
    std::set<int> taken;
    int total = 0;
    const SoundParam* all = soundParams(&total);
    for (int i = 0; i < total; ++i) {
        if (all[i].field->controlOffset >= 0) taken.insert(all[i].group->controlBase + all[i].field->controlOffset);
    }
    // The scan starts at -1 because a negative offset marks a field without a control: a lookup
    // that just added base and offset could match one, as in 0 + -1 = -1.
    for (int id = -1; id <= 1000; ++id) {
        if (!taken.count(id)) EXPECT_EQ(soundParamByControl(id), nullptr) << id;
    }

    // Every float parameter has a knob or slider of its own and nothing else
    // has one: each control id leads back to its one parameter.
    int count = 0;
    const SoundParam* params = soundParams(&count);
    for (int i = 0; i < count; ++i) {
        const ParamField& f = *params[i].field;
        const bool hasControl = f.controlOffset >= 0;
        EXPECT_EQ(hasControl, f.type == PARAM_FLOAT) << params[i].key;
        if (hasControl) {
            // Compares addresses, not keys: the lookup must return this very table entry. If two
            // parameters shared an id, the lookup could return only one of them and the other
            // would fail here.
            EXPECT_EQ(soundParamByControl(params[i].group->controlBase + f.controlOffset), &params[i]) << params[i].key;
        }
    }
}

TEST(SoundParams, FieldsReachTheRecordsTheyDescribe)
{
    Synth s{};
    synthInit(&s, 48000.0f);
    *soundParamFloat(&s, *soundParamByKey("osc1_modDepth2")) = 3.0f;
    *soundParamInt(&s, *soundParamByKey("lfo1_waveform")) = WAVE_NOISE;
    *soundParamFloat(&s, *soundParamByKey("modEnv_release")) = 1.5f;
    *soundParamFloat(&s, *soundParamByKey("master_pitchBendRange")) = 7.0f;
    // Reads the members directly, bypassing the accessors, so a key tied to the wrong record or
    // array index shows up. Parameters of the voice groups land in voice 0; the other voices are
    // not looked at.
    EXPECT_EQ(s.voices[0].osc[1].modDepth[2], 3.0f);
    EXPECT_EQ(s.lfo[1].waveform, WAVE_NOISE);
    EXPECT_EQ(s.voices[0].modEnv.release, 1.5f);
    EXPECT_EQ(s.pitchBendRange, 7.0f);
}

}  // namespace
