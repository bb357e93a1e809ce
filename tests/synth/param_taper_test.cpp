// The tapers the tables give the fields: positions to values, and back.
#include "synth/param_taper.h"

#include <cmath>

#include <gtest/gtest.h>

namespace {

TEST(ParamTaper, EachFieldHasTheTaperItsRowCalls)
{
    struct Case {
        const ParamField& field;
        TaperKind kind;
    };
    const Case cases[] = {
        {kFilterParams[FILTER_PARAM_CUTOFF], TAPER_EXPONENTIAL},       // Hz
        {kLfoParams[LFO_PARAM_RATE], TAPER_EXPONENTIAL},               // Hz
        {kEnvelopeParams[ENV_PARAM_ATTACK], TAPER_EXPONENTIAL},        // seconds
        {kEnvelopeParams[ENV_PARAM_RELEASE], TAPER_EXPONENTIAL},       // seconds
        {kFilterParams[FILTER_PARAM_MOD_DEPTH], TAPER_CENTRED},        // a bipolar depth, in Hz
        {kOscillatorParams[OSC_PARAM_MOD_DEPTH1], TAPER_CENTRED},      // a bipolar depth, in cents
        {kOscillatorParams[OSC_PARAM_DETUNE], TAPER_LINEAR},           // the override: tuned by ear
        {kEnvelopeParams[ENV_PARAM_SUSTAIN], TAPER_LINEAR},            // a level
        {kFilterParams[FILTER_PARAM_RESONANCE], TAPER_LINEAR},
        {kMasterParams[MASTER_PARAM_PITCH_BEND_RANGE], TAPER_LINEAR},
    };
    for (const Case& c : cases) {
        const Taper t = paramTaper(c.field);
        EXPECT_EQ(t.kind, c.kind) << c.field.name;
        EXPECT_EQ(t.min, c.field.min) << c.field.name;
        EXPECT_EQ(t.max, c.field.max) << c.field.name;
    }
}

TEST(ParamTaper, PositionsGiveTheValuesOfATable)
{
    struct Case {
        const ParamField& field;
        float position;
        float value;
        float tolerance;
    };
    const Case cases[] = {
        // 20 Hz .. 20 kHz: a thousandfold, so a third of the travel is a tenfold.
        {kFilterParams[FILTER_PARAM_CUTOFF], 0.0f, 20.0f, 0.0f},
        {kFilterParams[FILTER_PARAM_CUTOFF], 1.0f / 3.0f, 200.0f, 0.01f},
        {kFilterParams[FILTER_PARAM_CUTOFF], 0.5f, 632.456f, 0.01f},
        {kFilterParams[FILTER_PARAM_CUTOFF], 2.0f / 3.0f, 2000.0f, 0.1f},
        {kFilterParams[FILTER_PARAM_CUTOFF], 1.0f, 20000.0f, 0.0f},
        // 1 ms .. 2 s.
        {kEnvelopeParams[ENV_PARAM_ATTACK], 0.0f, 0.001f, 0.0f},
        {kEnvelopeParams[ENV_PARAM_ATTACK], 0.5f, 0.0447214f, 1e-6f},
        {kEnvelopeParams[ENV_PARAM_ATTACK], 1.0f, 2.0f, 0.0f},
        // ±20 kHz, the cube of the distance from the middle.
        {kFilterParams[FILTER_PARAM_MOD_DEPTH], 0.5f, 0.0f, 0.0f},
        {kFilterParams[FILTER_PARAM_MOD_DEPTH], 0.75f, 2500.0f, 0.01f},
        {kFilterParams[FILTER_PARAM_MOD_DEPTH], 0.25f, -2500.0f, 0.01f},
        {kFilterParams[FILTER_PARAM_MOD_DEPTH], 0.0f, -20000.0f, 0.0f},
        {kFilterParams[FILTER_PARAM_MOD_DEPTH], 1.0f, 20000.0f, 0.0f},
        // Linear.
        {kEnvelopeParams[ENV_PARAM_SUSTAIN], 0.25f, 0.25f, 1e-7f},
        {kOscillatorParams[OSC_PARAM_DETUNE], 0.75f, 50.0f, 1e-5f},
    };
    for (const Case& c : cases) {
        const Taper t = paramTaper(c.field);
        const float v = taperValue(t, c.position);
        EXPECT_NEAR(v, c.value, c.tolerance) << c.field.name << " at " << c.position;
        EXPECT_NEAR(taperPosition(t, v), c.position, 1e-5f) << c.field.name << " back from " << v;
    }
}

TEST(ParamTaper, EveryOctaveOfCutoffIsTheSameTravel)
{
    const Taper t = paramTaper(kFilterParams[FILTER_PARAM_CUTOFF]);
    const float octave = taperPosition(t, 40.0f) - taperPosition(t, 20.0f);
    EXPECT_NEAR(octave, std::log(2.0f) / std::log(1000.0f), 1e-5f);
    for (float f = 40.0f; f <= 10000.0f; f *= 2.0f) {
        EXPECT_NEAR(taperPosition(t, 2.0f * f) - taperPosition(t, f), octave, 1e-5f) << f << " Hz";
    }
}

TEST(ParamTaper, ValuesBeyondTheRangeSitAtItsEnds)
{
    const Taper t = paramTaper(kFilterParams[FILTER_PARAM_CUTOFF]);
    EXPECT_EQ(taperPosition(t, 5.0f), 0.0f);
    EXPECT_EQ(taperPosition(t, 24000.0f), 1.0f);
    EXPECT_EQ(taperPosition(t, NAN), 0.0f);
    EXPECT_EQ(taperValue(t, -1.0f), 20.0f);
    EXPECT_EQ(taperValue(t, 2.0f), 20000.0f);
}

TEST(ParamTaper, ARestrictedRangeFollowsTheCurveBetweenItsEnds)
{
    const Taper t = paramTaper(kFilterParams[FILTER_PARAM_CUTOFF]);
    // 100 Hz .. 6400 Hz: six octaves, each a sixth of the travel.
    EXPECT_EQ(taperValueWithin(t, 100.0f, 6400.0f, 0.0f), 100.0f);
    EXPECT_EQ(taperValueWithin(t, 100.0f, 6400.0f, 1.0f), 6400.0f);
    EXPECT_NEAR(taperValueWithin(t, 100.0f, 6400.0f, 0.5f), 800.0f, 0.05f);
    EXPECT_NEAR(taperValueWithin(t, 100.0f, 6400.0f, 1.0f / 6.0f), 200.0f, 0.02f);
    // Reversed: the controller turns the value down.
    EXPECT_NEAR(taperValueWithin(t, 6400.0f, 100.0f, 0.5f), 800.0f, 0.05f);
    // Ends beyond the taper's range (a mapping file's) are joined linearly.
    EXPECT_NEAR(taperValueWithin(t, 0.0f, 24000.0f, 0.5f), 12000.0f, 0.01f);
}

}  // namespace
