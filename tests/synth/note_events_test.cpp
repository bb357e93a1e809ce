// The note-event queue when it is full: note-offs and resets wait in the
// pending set and still reach the renderer, in order with what was queued
// before them.
#include <gtest/gtest.h>

#include <atomic>

#include "synth_test_util.h"

namespace {

// Fills the queue to the last cell with note-offs for a note nobody plays.
void fillQueue(Synth* s)
{
    for (std::uint32_t i = 0; i < NoteEventQueue::kCapacity; ++i) synthNoteOff(s, 0);
}

TEST(NoteEventOverflow, ResetsThatFindTheQueueFullStillReachTheRenderer)
{
    auto s = makeSynth();
    synthNoteOn(s.get(), 60);
    render(s.get(), 2000);
    // Running state for the resets to clear (the test is the audio thread).
    Voice& t = s->voices[0];
    ASSERT_EQ(t.active, 1);
    s->lfo[0].phase = 0.25f;
    s->lfo[1].holdPhase = 0.5f;
    s->lfo[1].holdValue = 0.75f;
    t.filter.lowState = 0.5f;
    t.filter.bandState = -0.25f;

    fillQueue(s.get());
    synthResetLoadedState(s.get());
    synthApplyEvents(s.get());
    EXPECT_EQ(s->lfo[0].phase, 0.0f);
    EXPECT_EQ(s->lfo[1].holdPhase, 0.0f);
    EXPECT_EQ(s->lfo[1].holdValue, 0.75f) << "a load keeps the held value";
    EXPECT_EQ(t.filter.lowState, 0.0f);
    EXPECT_EQ(t.filter.bandState, 0.0f);
    EXPECT_EQ(t.ampEnv.stage, ENV_SUSTAIN) << "a load leaves the envelopes running";

    // The template reset comes after a queue full of note-ons, which take
    // voice 0 again and again; the reset stops it last.
    for (std::uint32_t i = 0; i < NoteEventQueue::kCapacity; ++i) synthNoteOn(s.get(), 61);
    synthResetPatch(s.get());
    synthApplyEvents(s.get());
    EXPECT_EQ(t.ampEnv.stage, ENV_IDLE);
    EXPECT_EQ(t.ampEnv.level, 0.0f);
    EXPECT_EQ(t.modEnv.stage, ENV_IDLE);
    EXPECT_EQ(s->lfo[1].holdValue, 0.0f);
    EXPECT_EQ(s->voices[1].note, 61);
    EXPECT_EQ(s->voices[1].ampEnv.stage, ENV_ATTACK);
    EXPECT_EQ(synthDroppedNoteOns(s.get()), 0u);
}

// A producer that has claimed a cell but not yet written it holds the
// renderer back at that cell. A note-off that overflows behind it must wait
// for the note-on it ends, queued after the unwritten cell.
TEST(NoteEventOverflow, APendingReleaseWaitsForTheEventsQueuedBeforeIt)
{
    auto s = makeSynth();
    NoteEventQueue& q = s->events;
    q.tail = 1;                    // cell 0 claimed, not written
    synthNoteOn(s.get(), 64);      // cell 1
    for (std::uint32_t i = 2; i < NoteEventQueue::kCapacity; ++i) synthNoteOff(s.get(), 0);
    synthNoteOff(s.get(), 64);     // the queue is full: pending

    render(s.get(), 64);
    for (const Voice& v : s->voices) ASSERT_EQ(v.active, 0) << "an event overtook the unwritten cell";

    // The producer completes its write.
    q.cells[0].event = NoteEvent{NOTE_EVENT_ON, 50, 100, 0};
    std::atomic_ref<std::uint32_t>(q.cells[0].turn).store(1, std::memory_order_release);
    synthApplyEvents(s.get());
    EXPECT_EQ(s->voices[0].note, 50);
    EXPECT_EQ(s->voices[0].ampEnv.stage, ENV_ATTACK);
    EXPECT_EQ(s->voices[1].note, 64);
    EXPECT_EQ(s->voices[1].ampEnv.stage, ENV_RELEASE) << "the note-off was applied before its note-on";
    EXPECT_EQ(s->voices[1].modEnv.stage, ENV_RELEASE);
}

}  // namespace
