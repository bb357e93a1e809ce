#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "synth/shared_value.h"
#include "synth_test_util.h"

namespace {

// One 32-bit field of a voice, reached through an accessor so that the tables
// below can name every field once.
struct VoiceField {
    std::string name;
    void* (*at)(Voice&);
    std::uint32_t value;  // default, as bits
};

std::uint32_t bits(float f)
{
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}
std::uint32_t bits(int i) { return static_cast<std::uint32_t>(i); }

std::uint32_t read(Voice& v, const VoiceField& f)
{
    std::uint32_t u;
    std::memcpy(&u, f.at(v), sizeof u);
    return u;
}
void write(Voice& v, const VoiceField& f, std::uint32_t u) { std::memcpy(f.at(v), &u, sizeof u); }

#define FIELD(expr, value) VoiceField{#expr, [](Voice& v) -> void* { return &v.expr; }, bits(value)}

// The patch parameters of a voice with the defaults both synthInit and
// synthResetPatch give; these are what synthSyncVoices copies.
std::vector<VoiceField> parameterFields()
{
    return {
        FIELD(osc[0].dutyCycle, 0.5f),     FIELD(osc[0].waveform, 1),       FIELD(osc[0].detune, 0.0f),
        FIELD(osc[0].gain, 4.0f),          FIELD(osc[0].active, 1),         FIELD(osc[0].octave, 0),
        FIELD(osc[0].modRouting[0], 0),    FIELD(osc[0].modRouting[1], 0),  FIELD(osc[0].modRouting[2], 0),
        FIELD(osc[0].modDepth[0], 0.0f),   FIELD(osc[0].modDepth[1], 0.0f), FIELD(osc[0].modDepth[2], 0.0f),
        FIELD(osc[1].dutyCycle, 0.5f),     FIELD(osc[1].waveform, 1),       FIELD(osc[1].detune, 0.0f),
        FIELD(osc[1].gain, 0.0f),          FIELD(osc[1].active, 0),         FIELD(osc[1].octave, 0),
        FIELD(osc[1].modRouting[0], 0),    FIELD(osc[1].modRouting[1], 0),  FIELD(osc[1].modRouting[2], 0),
        FIELD(osc[1].modDepth[0], 0.0f),   FIELD(osc[1].modDepth[1], 0.0f), FIELD(osc[1].modDepth[2], 0.0f),
        FIELD(ampEnv.attack, 0.005f),      FIELD(ampEnv.decay, 0.1f),       FIELD(ampEnv.sustain, 0.7f),
        FIELD(ampEnv.release, 0.5f),       FIELD(modEnv.attack, 0.005f),    FIELD(modEnv.decay, 0.5f),
        FIELD(modEnv.sustain, 0.0f),       FIELD(modEnv.release, 0.1f),     FIELD(filter.cutoff, 8000.0f),
        FIELD(filter.resonance, 0.0f),     FIELD(filter.type, 0),           FIELD(filter.active, 0),
        FIELD(filter.modRouting, 0),       FIELD(filter.modDepth, 0.0f),    FIELD(filter.resModRouting, 0),
        FIELD(filter.resModDepth, 0.0f),
    };
}

// The running state of a voice with its value right after synthInit.
std::vector<VoiceField> stateFields()
{
    return {
        FIELD(osc[0].phase, 0.0f),      FIELD(osc[0].noiseValue, 0.0f), FIELD(osc[0].noisePhase, 0.0f),
        FIELD(osc[1].phase, 0.0f),      FIELD(osc[1].noiseValue, 0.0f), FIELD(osc[1].noisePhase, 0.0f),
        FIELD(frequency, 440.0f),       FIELD(active, 0),               FIELD(note, -1),
        FIELD(ampEnv.stage, 0),         FIELD(ampEnv.level, 0.0f),      FIELD(modEnv.stage, 0),
        FIELD(modEnv.level, 0.0f),      FIELD(filter.lowState, 0.0f),   FIELD(filter.bandState, 0.0f),
    };
}

#undef FIELD

// The oscillator fields synthInit does not write: active, modRouting, modDepth.
bool isOscSwitchOrRouting(const std::string& name)
{
    return name.rfind("osc", 0) == 0 &&
           (name.find(".active") != std::string::npos || name.find(".mod") != std::string::npos);
}

// A synthesizer whose every byte before the event queue holds 0x5A, so that a
// field a function leaves alone is told apart from one it writes.
std::unique_ptr<Synth> makeScribbledSynth()
{
    std::unique_ptr<Synth> s(new Synth{});
    std::memset(s.get(), 0x5A, offsetof(Synth, events));
    return s;
}

void expectDefaultLfos(const Synth& s)
{
    for (const Lfo& l : s.lfo) {
        EXPECT_EQ(l.phase, 0.0f);
        EXPECT_EQ(l.rate, 1.0f);
        EXPECT_EQ(l.waveform, WAVE_SINE);
        EXPECT_EQ(l.active, 0);
        EXPECT_EQ(l.holdValue, 0.0f);
        EXPECT_EQ(l.holdPhase, 0.0f);
    }
}

TEST(SynthInit, DefaultsOnEveryVoiceAfterTheFirstSync)
{
    std::unique_ptr<Synth> s(new Synth{});
    synthInit(s.get(), 44100.0f);
    EXPECT_EQ(s->sampleRate, 44100.0f);
    EXPECT_EQ(s->pitchBend, 0.0f);
    EXPECT_EQ(s->pitchBendRange, 2.0f);
    EXPECT_EQ(s->nextVoice, 0u);
    EXPECT_EQ(s->masterVolume, 0.8f);
    expectDefaultLfos(*s);

    // Before the sync only the template plays its first oscillator.
    for (int v = 1; v < kVoiceCount; ++v) EXPECT_EQ(s->voices[v].osc[0].active, 0) << "voice " << v;
    EXPECT_EQ(s->voices[0].osc[0].active, 1);

    synthSyncVoices(s.get());
    for (int v = 0; v < kVoiceCount; ++v) {
        for (const VoiceField& f : parameterFields()) EXPECT_EQ(read(s->voices[v], f), f.value) << v << " " << f.name;
        for (const VoiceField& f : stateFields()) EXPECT_EQ(read(s->voices[v], f), f.value) << v << " " << f.name;
    }
}

TEST(SynthInit, LeavesOscillatorSwitchesAndRoutingAsTheyWere)
{
    auto s = makeScribbledSynth();
    const auto before = makeScribbledSynth();
    synthInit(s.get(), 48000.0f);
    for (int v = 0; v < kVoiceCount; ++v) {
        for (const VoiceField& f : parameterFields()) {
            const bool leftAlone = isOscSwitchOrRouting(f.name) && !(v == 0 && f.name == "osc[0].active");
            EXPECT_EQ(read(s->voices[v], f), leftAlone ? read(before->voices[v], f) : f.value)
                << "voice " << v << " " << f.name;
        }
        for (const VoiceField& f : stateFields()) EXPECT_EQ(read(s->voices[v], f), f.value) << v << " " << f.name;
    }
    expectDefaultLfos(*s);
}

TEST(SynthResetPatch, WritesTheTemplateMasterAndLfosOnly)
{
    auto s = makeScribbledSynth();
    const auto before = makeScribbledSynth();
    synthResetPatch(s.get());
    synthApplyEvents(s.get());  // the renderer takes the template's state reset

    for (const VoiceField& f : parameterFields()) EXPECT_EQ(read(s->voices[0], f), f.value) << f.name;
    for (const VoiceField& f : stateFields()) {
        const bool untouched = f.name == "frequency" || f.name == "active" || f.name == "note";
        EXPECT_EQ(read(s->voices[0], f), untouched ? read(before->voices[0], f) : f.value) << f.name;
    }
    EXPECT_EQ(s->masterVolume, 0.8f);
    EXPECT_EQ(s->pitchBendRange, 2.0f);
    expectDefaultLfos(*s);

    EXPECT_EQ(bits(s->sampleRate), bits(before->sampleRate));
    EXPECT_EQ(bits(s->pitchBend), bits(before->pitchBend));
    EXPECT_EQ(s->nextVoice, before->nextVoice);
    EXPECT_EQ(std::memcmp(&s->voices[1], &before->voices[1], sizeof(Voice) * (kVoiceCount - 1)), 0);
}

TEST(SynthSyncVoices, CopiesParametersButNeverRunningState)
{
    auto s = makeSynth();
    s->voices[0].osc[0].active = 1;
    const std::vector<VoiceField> params = parameterFields();
    for (std::size_t i = 0; i < params.size(); ++i) {
        // A distinct value per field that no default has.
        write(s->voices[0], params[i], 0x3E812345u + static_cast<std::uint32_t>(i));
    }
    // Voices 1..7 carry running state of their own.
    for (int v = 1; v < kVoiceCount; ++v) {
        const std::vector<VoiceField> state = stateFields();
        for (std::size_t i = 0; i < state.size(); ++i)
            write(s->voices[v], state[i], 0x40000000u + static_cast<std::uint32_t>(v * 100 + i));
    }
    const float lfoRate = s->lfo[1].rate = 3.5f;
    const float volume = s->masterVolume = 0.25f;

    // An edit reaches voices 1..7 only at the sync.
    for (int v = 1; v < kVoiceCount; ++v)
        for (const VoiceField& f : params) ASSERT_NE(read(s->voices[v], f), read(s->voices[0], f)) << f.name;

    std::vector<Voice> expected(s->voices + 1, s->voices + kVoiceCount);
    for (Voice& e : expected)
        for (const VoiceField& f : params) write(e, f, read(s->voices[0], f));
    const Voice templateBefore = s->voices[0];

    synthSyncVoices(s.get());
    for (int v = 1; v < kVoiceCount; ++v)
        EXPECT_EQ(std::memcmp(&s->voices[v], &expected[v - 1], sizeof(Voice)), 0) << "voice " << v;
    EXPECT_EQ(std::memcmp(&s->voices[0], &templateBefore, sizeof(Voice)), 0);
    EXPECT_EQ(s->lfo[1].rate, lfoRate);
    EXPECT_EQ(s->masterVolume, volume);
}

TEST(SynthResetPatch, SilencesTheTemplateNoteButNotTheOthers)
{
    auto s = makeSynth();
    synthSyncVoices(s.get());
    // A patch that differs from the initial one in a way one can hear.
    s->voices[0].osc[0].waveform = WAVE_SAW;
    s->voices[0].osc[0].detune = 50.0f;
    synthSyncVoices(s.get());
    for (int n = 0; n < 4; ++n) synthNoteOn(s.get(), 60 + n);  // voices 0..3
    render(s.get(), 2000);

    synthResetPatch(s.get());
    // Voice 0 stops at the very next sample; voice 3 keeps its old parameters
    // until the next sync, then plays the reset patch.
    render(s.get(), 1);
    EXPECT_EQ(s->voices[0].active, 0);
    EXPECT_EQ(s->voices[0].ampEnv.stage, ENV_IDLE);
    EXPECT_EQ(s->voices[3].active, 1);
    EXPECT_EQ(s->voices[3].osc[0].waveform, WAVE_SAW);
    EXPECT_GT(maxAbs(render(s.get(), 480)), 1000);

    synthSyncVoices(s.get());
    EXPECT_EQ(s->voices[3].osc[0].waveform, WAVE_TRIANGLE);
    EXPECT_EQ(s->voices[3].osc[0].detune, 0.0f);
    EXPECT_EQ(s->voices[3].ampEnv.stage, ENV_SUSTAIN);
    EXPECT_GT(maxAbs(render(s.get(), 480)), 1000);
}

}  // namespace

namespace {

TEST(SynthResetLoadedState, RestartsLfosAndTemplateFilterButKeepsTheNote)
{
    auto s = makeSynth();
    for (Lfo& lfo : s->lfo) {
        lfo.active = 1;
        lfo.waveform = WAVE_NOISE;
        lfo.rate = 3.0f;
    }
    s->voices[0].filter.active = 1;
    s->voices[0].filter.resonance = 0.8f;
    synthNoteOn(s.get(), 60);
    render(s.get(), 7001);
    ASSERT_NE(s->lfo[0].phase, 0.0f);
    ASSERT_NE(s->voices[0].filter.lowState, 0.0f);
    const float held = s->lfo[1].holdValue;
    const float oscPhase = s->voices[0].osc[0].phase;

    // The reset reaches the renderer at its next sample; checking the state
    // right after that one sample shows what the event itself did.
    s->lfo[0].active = s->lfo[1].active = 0;  // so the sample does not move the LFOs on
    s->voices[0].filter.active = 0;           // nor the filter memory
    synthResetLoadedState(s.get());
    render(s.get(), 1);
    for (const Lfo& lfo : s->lfo) {
        EXPECT_EQ(lfo.phase, 0.0f);
        EXPECT_EQ(lfo.holdPhase, 0.0f);
    }
    EXPECT_EQ(s->lfo[1].holdValue, held);
    EXPECT_EQ(s->voices[0].filter.lowState, 0.0f);
    EXPECT_EQ(s->voices[0].filter.bandState, 0.0f);
    EXPECT_EQ(s->voices[0].active, 1);
    EXPECT_NE(s->voices[0].ampEnv.stage, ENV_IDLE);
    EXPECT_NE(s->voices[0].osc[0].phase, oscPhase) << "the oscillator runs on";
}

}  // namespace
