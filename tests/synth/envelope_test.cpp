#include <gtest/gtest.h>

#include "single_step.h"
#include "synth/envelope.h"

namespace {

constexpr float kRate = 48000.0f;

Envelope started(float attack, float decay, float sustain, float release)
{
    Envelope e;
    envelopeInit(&e, attack, decay, sustain, release);
    envelopeNoteOn(&e);
    return e;
}

// Ticks until the envelope leaves `stage`; returns the number of ticks taken
// (the last one included) and the value that tick returned.
struct StageEnd {
    int ticks;
    float value;
};
// Stage lengths come out of summing a single-precision step thousands of
// times, so they may miss the exact count by a sample or two.
int tolerance(int samples) { return 1 + samples / 2000; }

StageEnd runStage(Envelope* e, int stage, int limit = 1000000)
{
    StageEnd r{0, 0.0f};
    while (e->stage == stage && r.ticks < limit) {
        r.value = envelopeTick(e, kRate);
        ++r.ticks;
    }
    return r;
}

TEST(Envelope, StageTimingsOfTheDefaultAmpEnvelope)
{
    Envelope e = started(0.005f, 0.1f, 0.7f, 0.5f);

    // 1 / 240 per sample: 1 is reached on the 240th sample, and that sample
    // already returns 1.
    const StageEnd attack = runStage(&e, ENV_ATTACK);
    EXPECT_NEAR(attack.ticks, 240, tolerance(240));
    EXPECT_EQ(attack.value, 1.0f);
    EXPECT_EQ(e.stage, ENV_DECAY);

    // From 1 to 0.7 at 1 / 4800 per sample: 0.03 s.
    const StageEnd decay = runStage(&e, ENV_DECAY);
    EXPECT_NEAR(decay.ticks, 1440, tolerance(1440));
    EXPECT_EQ(decay.value, 0.7f);
    EXPECT_EQ(e.stage, ENV_SUSTAIN);

    for (int i = 0; i < 1000; ++i) ASSERT_EQ(envelopeTick(&e, kRate), 0.7f);

    // Release 0.5 s from 0.7: 0.35 s.
    envelopeNoteOff(&e);
    EXPECT_EQ(e.level, 0.7f);
    const StageEnd release = runStage(&e, ENV_RELEASE);
    EXPECT_NEAR(release.ticks, 16800, tolerance(16800));
    EXPECT_EQ(release.value, 0.0f);
    EXPECT_EQ(e.stage, ENV_IDLE);
    EXPECT_EQ(envelopeTick(&e, kRate), 0.0f);
}

TEST(Envelope, SustainAtTheEnds)
{
    // Sustain 1: the first decay sample dips below 1, so SUSTAIN comes at once.
    Envelope full = started(0.0f, 0.5f, 1.0f, 0.5f);
    EXPECT_EQ(envelopeTick(&full, kRate), 1.0f);
    EXPECT_EQ(full.stage, ENV_DECAY);
    EXPECT_EQ(envelopeTick(&full, kRate), 1.0f);
    EXPECT_EQ(full.stage, ENV_SUSTAIN);

    // Sustain 0: falls to 0 and holds there in SUSTAIN until a note-off, then
    // one release sample ends it.
    Envelope zero = started(0.005f, 0.5f, 0.0f, 0.1f);
    runStage(&zero, ENV_ATTACK);
    const StageEnd decay = runStage(&zero, ENV_DECAY);
    EXPECT_NEAR(decay.ticks, 24000, tolerance(24000));
    for (int i = 0; i < 48000; ++i) ASSERT_EQ(envelopeTick(&zero, kRate), 0.0f);
    EXPECT_EQ(zero.stage, ENV_SUSTAIN);
    envelopeNoteOff(&zero);
    EXPECT_EQ(envelopeTick(&zero, kRate), 0.0f);
    EXPECT_EQ(zero.stage, ENV_IDLE);
}

TEST(Envelope, TimesOfZeroOrLessMoveTheWholeRangeInOneSample)
{
    // Sustain 0 and 1 land exactly on the targets, which end their stage too.
    struct {
        float time, sustain;
    } cases[] = {{0.0f, 0.25f}, {-1.0f, 0.25f}, {0.0f, 0.0f}, {0.0f, 1.0f}};
    for (const auto& c : cases) {
        Envelope e = started(c.time, c.time, c.sustain, c.time);
        EXPECT_EQ(envelopeTick(&e, kRate), 1.0f);
        EXPECT_EQ(e.stage, ENV_DECAY);
        EXPECT_EQ(envelopeTick(&e, kRate), c.sustain);
        EXPECT_EQ(e.stage, ENV_SUSTAIN) << "sustain " << c.sustain;
        envelopeNoteOff(&e);
        EXPECT_EQ(envelopeTick(&e, kRate), 0.0f);
        EXPECT_EQ(e.stage, ENV_IDLE) << "sustain " << c.sustain;
    }
}

TEST(Envelope, SustainEditIsHeardOnTheNextSample)
{
    Envelope e = started(0.0f, 0.0f, 0.7f, 0.5f);
    runStage(&e, ENV_ATTACK);
    runStage(&e, ENV_DECAY);
    e.sustain = 0.2f;
    EXPECT_EQ(envelopeTick(&e, kRate), 0.2f);
    e.sustain = 0.9f;
    EXPECT_EQ(envelopeTick(&e, kRate), 0.9f);
}

TEST(Envelope, NoteOffReleasesFromTheCurrentLevelAndNeverWakesAnIdleEnvelope)
{
    Envelope e = started(0.01f, 0.5f, 0.5f, 0.5f);
    for (int i = 0; i < 100; ++i) envelopeTick(&e, kRate);  // mid-attack
    const float reached = e.level;
    envelopeNoteOff(&e);
    EXPECT_EQ(e.stage, ENV_RELEASE);
    EXPECT_EQ(e.level, reached);
    const float next = envelopeTick(&e, kRate);
    EXPECT_FLOAT_EQ(next, reached - 1.0f / (0.5f * kRate));

    // A second note-off changes nothing.
    envelopeNoteOff(&e);
    EXPECT_EQ(e.stage, ENV_RELEASE);
    EXPECT_EQ(e.level, next);

    Envelope idle;
    envelopeInit(&idle, 0.1f, 0.1f, 0.5f, 0.1f);
    envelopeNoteOff(&idle);
    EXPECT_EQ(idle.stage, ENV_IDLE);
    EXPECT_EQ(envelopeTick(&idle, kRate), 0.0f);

    // A note-on restarts from 0 even while sounding.
    envelopeNoteOn(&e);
    EXPECT_EQ(e.stage, ENV_ATTACK);
    EXPECT_EQ(e.level, 0.0f);
}

TEST(Envelope, UnknownStageHoldsItsLevel)
{
    Envelope e;
    envelopeInit(&e, 0.1f, 0.1f, 0.5f, 0.1f);
    e.stage = 9;
    e.level = 0.42f;
    EXPECT_EQ(envelopeTick(&e, kRate), 0.42f);
    EXPECT_EQ(e.stage, 9);
    EXPECT_EQ(e.level, 0.42f);
}

}  // namespace
