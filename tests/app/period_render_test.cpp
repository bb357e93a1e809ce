// A period rendered with its MIDI events at their frame offsets, as the JACK
// process callback renders it, against the offline renderer playing the same
// events at the same samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/period_render.h"
#include "midi/midi.h"
#include "offline/offline_render.h"
#include "offline/song_file.h"
#include "synth/synth.h"

namespace {

unsigned int pack(unsigned int status, unsigned int data1, unsigned int data2)
{
    return status | (data1 << 8) | (data2 << 16);
}

struct Engine {
    Engine() { offlineEngineInit(synth.get(), midi.get()); }
    std::unique_ptr<Synth> synth = std::make_unique<Synth>();
    std::unique_ptr<MidiContext> midi = std::make_unique<MidiContext>();
};

std::vector<std::int16_t> renderOffline(const Song& song)
{
    Engine e;
    OfflineRender render;
    offlineRenderStart(&render, e.synth.get(), e.midi.get(), &song, 0);
    std::vector<std::int16_t> out(static_cast<std::size_t>(song.lengthSamples));
    std::size_t done = 0;
    while (done < out.size()) {
        const int n = offlineRenderNext(&render, out.data() + done, static_cast<int>(out.size() - done));
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return out;
}

// The song played period by period: each event goes to the period it falls
// in, at its offset there.
std::vector<float> renderPeriods(const Song& song, int period)
{
    Engine e;
    synthSyncVoices(e.synth.get());  // as offlineRenderStart does
    std::vector<float> out(static_cast<std::size_t>(song.lengthSamples));
    std::size_t next = 0;
    for (std::int64_t start = 0; start < song.lengthSamples; start += period) {
        const int frames = static_cast<int>(std::min<std::int64_t>(period, song.lengthSamples - start));
        std::vector<PeriodEvent> events;
        while (next < song.events.size() && song.events[next].sample < start + frames) {
            events.push_back({static_cast<std::uint32_t>(song.events[next].sample - start), song.events[next].packed});
            ++next;
        }
        renderPeriod(e.synth.get(), e.midi.get(), events.data(), static_cast<int>(events.size()),
                     out.data() + start, frames);
    }
    EXPECT_EQ(synthDroppedNoteOns(e.synth.get()), 0u);
    return out;
}

// A chord struck at a period's first frame, a note at its last, a bend in
// the middle of a period, a chord released by 2048 note-offs at one frame
// (twice what the note-event queue holds), and notes in the periods after;
// in time order, as a song's events are.
Song busySong(int period)
{
    Song song;
    auto at = [&](std::int64_t sample, unsigned int packed) { song.events.push_back({sample, packed}); };
    for (int note = 60; note < 67; ++note) at(period, pack(0x90, note, 100));
    at(2 * period - 1, pack(0x91, 79, 100));
    at(2 * period + period / 2 + 3, pack(0xE0, 0x00, 0x60));
    for (int note = 0; note < 128; ++note) {
        for (int channel = 0; channel < 16; ++channel) at(3 * period + 17, pack(0x80 | channel, note, 0));
    }
    at(4 * period + period / 3, pack(0x90, 69, 100));
    at(4 * period + period / 3 + 1, pack(0x90, 69, 0));
    at(5 * period + 1, pack(0x90, 72, 100));
    song.lengthSamples = 5 * period + 24000;
    return song;
}

TEST(PeriodRender, EveryEventTakesEffectAtItsFrameAsInTheOfflineRenderer)
{
    // Periods shorter than, not a multiple of, and longer than the blocks in
    // which the engine's samples become floats.
    for (const int period : {64, 1000, 4096}) {
        SCOPED_TRACE(period);
        const Song song = busySong(period);
        const std::vector<std::int16_t> expected = renderOffline(song);
        const std::vector<float> got = renderPeriods(song, period);
        ASSERT_EQ(got.size(), expected.size());
        std::size_t same = 0;
        while (same < got.size() && got[same] == static_cast<float>(expected[same]) / 32768.0f) ++same;
        EXPECT_EQ(same, got.size()) << "first difference at " << same << ": " << got[same] * 32768.0f << ", offline "
                                    << expected[same];
        EXPECT_GT(std::count_if(expected.begin(), expected.end(), [](std::int16_t s) { return s != 0; }), 10000);
    }
}

// A host's events out of order or past the period's end (a misbehaving
// host) are applied at the first frame not yet rendered, or after the last.
TEST(PeriodRender, AnEventOutOfItsPeriodsRangeTakesEffectAtTheNearestFrameLeft)
{
    constexpr int kPeriod = 256;
    const PeriodEvent events[] = {{100, pack(0x90, 69, 100)}, {10, pack(0x90, 76, 100)}, {300, pack(0x80, 69, 0)}};
    Engine e;
    synthSyncVoices(e.synth.get());
    std::vector<float> got(4 * kPeriod);
    renderPeriod(e.synth.get(), e.midi.get(), events, 3, got.data(), kPeriod);
    for (int p = 1; p < 4; ++p) renderPeriod(e.synth.get(), e.midi.get(), nullptr, 0, got.data() + p * kPeriod, kPeriod);

    Song song;
    song.events = {{100, pack(0x90, 69, 100)}, {100, pack(0x90, 76, 100)}, {kPeriod, pack(0x80, 69, 0)}};
    song.lengthSamples = 4 * kPeriod;
    const std::vector<std::int16_t> expected = renderOffline(song);
    for (std::size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i], static_cast<float>(expected[i]) / 32768.0f) << "at " << i;
    }
}

}  // namespace
