/*
 * Checks how notes are given to voices and how those voices start, release and get stolen. Each
 * test gets its own synthesizer from the fixture, whose helpers queue an event and apply it at
 * once, so voice state can be read without producing sound. Tests call the renderer only where
 * envelopes must move on or a released voice must run out. Allocation depends on earlier notes, so
 * the order of calls within a test matters.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "synth_test_util.h"

namespace {

class Voices : public ::testing::Test {
protected:
    void SetUp() override
    {
        s = makeSynth();
        synthSyncVoices(s.get());
    }
    void noteOn(int note)
    {
        synthNoteOn(s.get(), note);
        synthApplyEvents(s.get());
    }
    void noteOff(int note)
    {
        synthNoteOff(s.get(), note);
        synthApplyEvents(s.get());
    }
    // Index of the first busy voice that plays `note`, or -1.
    int voicePlaying(int note) const
    {
        // A stopped voice can keep its note number, so the note alone doesn't show that it plays.
        // A releasing voice still counts as busy.
        for (int v = 0; v < kVoiceCount; ++v)
            if (s->voices[v].active && s->voices[v].note == note) return v;
        return -1;
    }
    std::unique_ptr<Synth> s;
};

TEST_F(Voices, NoteFrequencies)
{
    struct {
        int note;
        float hz;
        // Whole octaves from 69 must be exact: 81 is 12 semitones up, so 440 x 2 = 880. The other
        // expected values are rounded and need a margin.
        float tolerance;
    } cases[] = {{69, 440.0f, 0.0f}, {81, 880.0f, 0.0f}, {57, 220.0f, 0.0f}, {60, 261.626f, 0.001f},
                 {0, 8.1758f, 0.0001f}, {127, 12543.85f, 0.01f}};
    for (const auto& c : cases) {
        noteOn(c.note);
        const int v = voicePlaying(c.note);
        ASSERT_GE(v, 0);
        EXPECT_NEAR(s->voices[v].frequency, c.hz, c.tolerance) << "note " << c.note;
    }
}

TEST_F(Voices, NoteOnOnlyQueuesUntilTheRendererAppliesIt)
{
    synthNoteOn(s.get(), 64);
    EXPECT_EQ(s->voices[0].active, 0);
    synthApplyEvents(s.get());
    const Voice& v = s->voices[0];
    EXPECT_EQ(v.active, 1);
    EXPECT_EQ(v.note, 64);
    EXPECT_EQ(v.ampEnv.stage, ENV_ATTACK);
    EXPECT_EQ(v.modEnv.stage, ENV_ATTACK);
}

TEST_F(Voices, FreeVoicesInOrderThenTheFreedOne)
{
    for (int n = 0; n < 4; ++n) {
        noteOn(60 + n);
        EXPECT_EQ(voicePlaying(60 + n), n);
    }
    // Voice 2 releases and the renderer frees it.
    noteOff(62);
    while (s->voices[2].active) render(s.get(), 64);
    // Voices 4 to 7 are free too, so taking 2 shows that the lowest free index wins. Nothing is
    // stolen, so nextVoice stays 0.
    noteOn(70);
    EXPECT_EQ(voicePlaying(70), 2);
    EXPECT_EQ(s->nextVoice, 0u);
}

TEST_F(Voices, StealsRoundRobinEvenWhileOthersRelease)
{
    for (int n = 0; n < 8; ++n) noteOn(40 + n);
    render(s.get(), 1000);
    noteOff(47);  // voice 7 is only releasing: still busy

    // Leave state behind in voice 0 that a start must clear.
    s->voices[0].filter.lowState = 0.5f;
    s->voices[0].filter.bandState = -0.25f;

    noteOn(81);
    EXPECT_EQ(voicePlaying(81), 0);
    EXPECT_EQ(s->nextVoice, 1u);
    const Voice& v = s->voices[0];
    EXPECT_EQ(v.ampEnv.stage, ENV_ATTACK);
    EXPECT_EQ(v.ampEnv.level, 0.0f);
    EXPECT_EQ(v.modEnv.stage, ENV_ATTACK);
    EXPECT_EQ(v.modEnv.level, 0.0f);
    EXPECT_EQ(v.filter.lowState, 0.0f);
    EXPECT_EQ(v.filter.bandState, 0.0f);
    EXPECT_EQ(v.frequency, 880.0f);

    noteOn(91);
    EXPECT_EQ(voicePlaying(91), 1);
    EXPECT_EQ(s->nextVoice, 2u);

    // The counter wraps around the pool.
    for (int i = 0; i < 6; ++i) noteOn(92 + i);
    EXPECT_EQ(voicePlaying(97), 7);
    noteOn(98);
    EXPECT_EQ(voicePlaying(98), 0);
    EXPECT_EQ(s->nextVoice, 9u);
}

TEST_F(Voices, RetriggerTakesASecondVoiceAndOneNoteOffReleasesBoth)
{
    noteOn(60);
    noteOn(60);
    EXPECT_EQ(s->voices[0].note, 60);
    EXPECT_EQ(s->voices[1].note, 60);
    EXPECT_EQ(s->voices[1].active, 1);
    // Short enough that the modulation envelope hasn't decayed to 0, from where a note-off would
    // make it idle instead of releasing.
    render(s.get(), 500);
    noteOff(60);
    for (int v = 0; v < 2; ++v) {
        EXPECT_EQ(s->voices[v].ampEnv.stage, ENV_RELEASE);
        EXPECT_EQ(s->voices[v].modEnv.stage, ENV_RELEASE);
    }
}

TEST_F(Voices, NoteOffsThatChangeNothing)
{
    noteOn(60);
    render(s.get(), 30000);  // both envelopes sustaining; modEnv at its 0

    // A note nobody plays.
    Synth before = *s;
    noteOff(61);
    // Nothing is rendered between the copy and this comparison, so a difference could only come
    // from the note-off.
    EXPECT_EQ(std::memcmp(s->voices, before.voices, sizeof before.voices), 0);

    // A second note-off: the amplitude envelope keeps releasing from where
    // it is, and the modulation envelope (released from its sustain of 0, so
    // already idle) stays idle.
    noteOff(60);
    render(s.get(), 100);
    ASSERT_EQ(s->voices[0].ampEnv.stage, ENV_RELEASE);
    ASSERT_EQ(s->voices[0].modEnv.stage, ENV_IDLE);
    before = *s;
    noteOff(60);
    EXPECT_EQ(std::memcmp(s->voices, before.voices, sizeof before.voices), 0);
}

TEST_F(Voices, NoteOnReachesTheNextSample)
{
    synthNoteOn(s.get(), 69);
    // Filling the buffer applies the queued note itself, before its single sample is computed.
    const auto out = render(s.get(), 1);
    EXPECT_NE(out[0], 0);
    EXPECT_EQ(s->voices[0].active, 1);
}

}  // namespace
