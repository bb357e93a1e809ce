// Note events with a time, in blocks placed in time, through the real
// renderer: each takes effect on the sample its time falls on, in the order
// the events were queued, and the blocks sound exactly as if the events had
// been posted without a time just before those samples.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "synth_test_util.h"

namespace {

constexpr double kRate = 48000.0;
// The clock's time of the first block's first sample.
constexpr std::int64_t kStart = 5'000'000'000;
// An event without a time.
constexpr double kUntimed = std::numeric_limits<double>::quiet_NaN();

// The time of a point `samples` after the first block's start.
std::int64_t timeAt(double samples) { return kStart + std::llround(samples * 1e9 / kRate); }

// A saw at full level from a note's first sample, so that every event
// changes the output at once.
std::unique_ptr<Synth> makeSawSynth()
{
    auto s = makeSynth();
    s->voices[0].osc[0].waveform = WAVE_SAW;
    flatAmpEnvelope(s.get());
    s->masterVolume = 1.0f;
    synthSyncVoices(s.get());
    return s;
}

struct Event {
    double at;  // samples after the first block's start (kUntimed: none)
    int note;
    bool on;
};

void post(Synth* s, const Event& e, std::int64_t time)
{
    if (e.on) {
        synthNoteOn(s, e.note, 100, time);
    } else {
        synthNoteOff(s, e.note, time);
    }
}

struct Case {
    const char* name;
    std::vector<Event> events;  // posted in this order before the first block
    std::vector<int> expected;  // the sample (counted over both blocks) each takes effect on
};

// Two blocks, the second starting where the first ends.
constexpr int kFirst = 512, kSecond = 256;
// A time further past the first block than any arrival can lie: a block
// and a second past its end.
constexpr double kLate = 2 * kFirst + 1.0 * kRate + 1;

std::vector<std::int16_t> renderTimed(const Case& c)
{
    auto s = makeSawSynth();
    for (const Event& e : c.events) post(s.get(), e, std::isnan(e.at) ? 0 : timeAt(e.at));
    std::vector<std::int16_t> out(kFirst + kSecond);
    synthFillBuffer(s.get(), out.data(), kFirst, timeAt(0));
    synthFillBuffer(s.get(), out.data() + kFirst, kSecond, timeAt(kFirst));
    return out;
}

// The same events without a time, each posted just before its sample.
std::vector<std::int16_t> renderSplit(const Case& c)
{
    auto s = makeSawSynth();
    std::vector<std::int16_t> out(kFirst + kSecond);
    std::size_t next = 0;
    for (int pos = 0; pos < kFirst + kSecond;) {
        while (next < c.events.size() && c.expected[next] <= pos) post(s.get(), c.events[next++], 0);
        int until = pos < kFirst ? kFirst : kFirst + kSecond;
        if (next < c.events.size() && c.expected[next] < until) until = c.expected[next];
        synthFillBuffer(s.get(), out.data() + pos, until - pos);
        pos = until;
    }
    return out;
}

TEST(TimedEvents, EachTakesEffectOnTheSampleItsTimeFallsOn)
{
    const Case cases[] = {
        {"inside the first block", {{100.5, 60, true}}, {100}},
        {"several, in order", {{10.2, 60, true}, {300.9, 64, true}, {301.4, 60, false}}, {10, 300, 301}},
        {"before the block: its first sample", {{-50.0, 60, true}}, {0}},
        {"past the first block: waits for the second", {{kFirst + 0.02, 60, true}, {700.3, 64, true}}, {kFirst, 700}},
        {"without a time, behind a waiting event: waits for it", {{200.5, 60, true}, {kUntimed, 64, true}}, {200, 200}},
        {"an earlier time behind a later one: never back in time", {{400.5, 60, true}, {150.5, 64, true}}, {400, 400}},
        {"without a time, first: at once", {{kUntimed, 60, true}, {50.5, 64, true}}, {0, 50}},
        {"further ahead than any arrival can be: at once", {{kLate, 60, true}, {20.5, 64, true}}, {0, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::int16_t> timed = renderTimed(c);
        const std::vector<std::int16_t> split = renderSplit(c);
        ASSERT_GT(maxAbs(split), 1000);
        std::size_t same = 0;
        while (same < split.size() && timed[same] == split[same]) ++same;
        EXPECT_EQ(same, split.size()) << "first difference at sample " << same;
    }
}

TEST(TimedEvents, ABlockWithoutATimeAppliesThemAtOnce)
{
    auto timed = makeSawSynth();
    auto untimed = makeSawSynth();
    synthNoteOn(timed.get(), 60, 100, timeAt(300.5));
    synthNoteOn(untimed.get(), 60, 100);
    const auto a = render(timed.get(), 512);
    const auto b = render(untimed.get(), 512);
    EXPECT_EQ(a, b);
    EXPECT_EQ(timed->voices[0].note, 60);
}

// A note-off that finds the queue full waits in the pending set, without its
// time. While the note-on it ends waits for its sample, so does the note-off:
// applied first, it would leave the note sounding.
TEST(TimedEvents, TheOverflowWaitsBehindAWaitingEvent)
{
    auto s = makeSawSynth();
    synthNoteOn(s.get(), 60, 100, timeAt(300.5));
    for (std::uint32_t i = 1; i < NoteEventQueue::kCapacity; ++i) synthNoteOff(s.get(), 0);
    synthNoteOff(s.get(), 60, timeAt(301.5));  // the queue is full: pending
    ASSERT_NE(s->events.pending, 0u);

    std::vector<std::int16_t> out(512);
    synthFillBuffer(s.get(), out.data(), 256, timeAt(0));
    EXPECT_EQ(s->voices[0].note, -1) << "the note-on came before its sample";
    synthFillBuffer(s.get(), out.data() + 256, 256, timeAt(256));
    EXPECT_EQ(s->voices[0].note, 60);
    EXPECT_EQ(s->voices[0].active, 0) << "the note was left sounding";
    EXPECT_FALSE(synthEventsPending(s.get()));
}

}  // namespace
