// A period rendered with its MIDI messages at their frame offsets, as the
// JACK process callback renders it, against the offline renderer playing the
// same messages at the same samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "midi/period_render.h"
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

std::vector<std::int16_t> renderOffline(const std::vector<SongEvent>& events, std::int64_t length)
{
    Engine e;
    Song song;
    song.events = events;
    song.lengthSamples = length;
    OfflineRender render;
    offlineRenderStart(&render, e.synth.get(), e.midi.get(), &song, 0);
    std::vector<std::int16_t> out(static_cast<std::size_t>(length));
    std::size_t done = 0;
    while (done < out.size()) {
        const int n = offlineRenderNext(&render, out.data() + done, static_cast<int>(out.size() - done));
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return out;
}

// One message as a host hands it over: its period and its frame there.
struct HostMessage {
    int period;
    std::uint32_t frame;
    unsigned int packed;
};

// Periods of `frames` each, `count` of them, with the messages of each.
std::vector<float> renderPeriods(const std::vector<HostMessage>& messages, int frames, int count)
{
    Engine e;
    synthSyncVoices(e.synth.get());  // as offlineRenderStart does
    static PeriodRender period;
    std::vector<float> out(static_cast<std::size_t>(frames) * static_cast<std::size_t>(count));
    for (int p = 0; p < count; ++p) {
        float* o = out.data() + static_cast<std::size_t>(p) * static_cast<std::size_t>(frames);
        periodBegin(&period, e.midi.get(), e.synth.get(), o, frames);
        for (const HostMessage& m : messages) {
            if (m.period == p) periodMessage(&period, m.frame, m.packed);
        }
        periodEnd(&period);
    }
    EXPECT_EQ(synthDroppedNoteOns(e.synth.get()), 0u);
    return out;
}

void expectSameSamples(const std::vector<float>& got, const std::vector<std::int16_t>& expected)
{
    ASSERT_EQ(got.size(), expected.size());
    std::size_t same = 0;
    while (same < got.size() && got[same] == static_cast<float>(expected[same]) / 32768.0f) ++same;
    EXPECT_EQ(same, got.size()) << "first difference at " << same << ": " << got[same] * 32768.0f << ", offline "
                                << expected[same];
}

TEST(PeriodRender, EveryMessageTakesEffectAtItsFrameAsInTheOfflineRenderer)
{
    // Periods shorter than, not a multiple of, and longer than the blocks in
    // which the engine's samples become floats.
    for (const int frames : {64, 1000, 4096}) {
        // A chord struck at a period's first frame, a note at its last, a
        // bend in the middle of a period, a chord released by 2048 note-offs
        // at one frame (twice what the note-event queue holds), and notes in
        // the periods after.
        std::vector<HostMessage> messages;
        for (int note = 60; note < 67; ++note) messages.push_back({1, 0, pack(0x90, note, 100)});
        messages.push_back({1, static_cast<std::uint32_t>(frames - 1), pack(0x91, 79, 100)});
        messages.push_back({2, static_cast<std::uint32_t>(frames / 2 + 3), pack(0xE0, 0x00, 0x60)});
        for (int note = 0; note < 128; ++note) {
            for (int channel = 0; channel < 16; ++channel) messages.push_back({3, 17, pack(0x80 | channel, note, 0)});
        }
        messages.push_back({4, static_cast<std::uint32_t>(frames / 3), pack(0x90, 69, 100)});
        messages.push_back({4, static_cast<std::uint32_t>(frames / 3 + 1), pack(0x90, 69, 0)});
        messages.push_back({5, 1, pack(0x90, 72, 100)});
        const int count = 5 + 24000 / frames;
        std::vector<SongEvent> song;
        for (const HostMessage& m : messages) song.push_back({std::int64_t{m.period} * frames + m.frame, m.packed});
        const std::vector<std::int16_t> expected = renderOffline(song, std::int64_t{count} * frames);
        EXPECT_GT(std::count_if(expected.begin(), expected.end(), [](std::int16_t s) { return s != 0; }), 10000);

        SCOPED_TRACE(frames);
        expectSameSamples(renderPeriods(messages, frames, count), expected);
    }
}

// A host's messages out of order or past the period's end (a misbehaving
// host) take effect at the nearest frame they still can; more at one frame
// than a batch holds all take effect there. None is lost.
TEST(PeriodRender, MessagesOutOfPlaceTakeEffectAtTheNearestFrameLeft)
{
    constexpr int kFrames = 256;
    struct Case {
        const char* what;
        std::vector<HostMessage> given;
        std::vector<SongEvent> played;
    };
    std::vector<HostMessage> crowd(kPeriodBatch, HostMessage{0, 50, pack(0xB0, 1, 64)});
    crowd.push_back({0, 50, pack(0x90, 69, 100)});
    const Case cases[] = {
        {"one before the one before it",
         {{0, 100, pack(0x90, 69, 100)}, {0, 10, pack(0x90, 76, 100)}},
         {{100, pack(0x90, 69, 100)}, {100, pack(0x90, 76, 100)}}},
        {"one past the end", {{0, 10, pack(0x90, 69, 100)}, {0, 300, pack(0x80, 69, 0)}},
         {{10, pack(0x90, 69, 100)}, {kFrames - 1, pack(0x80, 69, 0)}}},
        {"a full batch at the frame before it", crowd, {{50, pack(0x90, 69, 100)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectSameSamples(renderPeriods(c.given, kFrames, 4),
                          renderOffline(c.played, 4 * kFrames));
    }
}

}  // namespace
