// What a song costs in memory while quavermill-render reads and plays it:
// the bytes the reader and the offline render hold, counted by the test's
// own allocator (the same at every run), against the size of the file.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "counting_allocator.h"
#include "midi/midi.h"
#include "midi_file_builder.h"
#include "offline/offline_render.h"
#include "offline/song_file.h"
#include "synth/synth.h"
#include "test_files.h"

namespace {

constexpr std::size_t kMiB = 1024 * 1024;

// A dense song of about `bytes` bytes in 16 tracks and a conductor: notes in
// running status one tick apart (three bytes a message, the most messages a
// file's bytes can hold but for program changes), controllers, a program
// change and a system exclusive event now and then, tempo changes in two
// tracks; all tracks have their events at the same ticks.
std::string denseSong(std::size_t bytes)
{
    const std::size_t perTrack = bytes * 16 / 257;
    std::vector<TrackBuilder> tracks;
    TrackBuilder conductor(true);
    while (conductor.bytes().size() < perTrack / 16) {
        conductor.tempo(480, 400000 + static_cast<std::uint32_t>(conductor.bytes().size() % 200000));
    }
    tracks.push_back(conductor.end());
    for (int channel = 0; channel < 16; ++channel) {
        TrackBuilder t(true);
        for (std::uint32_t step = 0; t.bytes().size() < perTrack; ++step) {
            const int note = 36 + static_cast<int>((step * 7 + static_cast<std::uint32_t>(channel)) % 48);
            if (step % 4096 == 0) {
                t.event(1, {0xB0 | channel, 74, static_cast<int>(step / 4096 % 128)});
                t.event(0, {0xF0, 3, 0x7E, 0x01, 0xF7});
                t.event(0, {0xC0 | channel, static_cast<int>(step / 4096 % 128)});
                if (channel == 9) t.tempo(0, 300000 + step % 100000);
            }
            t.event(1, {0x90 | channel, note, step % 2 ? 0 : 100});
        }
        tracks.push_back(t.end());
    }
    return midiFile(1, 96, tracks);
}

// The most tracks a header can declare, each of one note.
std::string manyTracks()
{
    std::vector<TrackBuilder> tracks(65535);
    for (TrackBuilder& t : tracks) t.event(1, {0x90, 60, 100}).end();
    return midiFile(1, 96, tracks);
}

class SongMemory : public InTempDir {};

TEST_F(SongMemory, ASongHoldsAtMostTwiceItsFile)
{
    // Besides the file, a track costs a little: its place in the file and
    // its cursor in the merge.
    constexpr long kPerTrack = 96;
    struct Case {
        const char* what;
        std::string file;
        long tracks;
        std::size_t messages;  // at least
    };
    Case cases[] = {
        {"16 MiB of dense tracks", denseSong(16 * kMiB), 17, 5'000'000},
        {"65535 tracks of a note each", manyTracks(), 65535, 65535},
    };
    auto synth = std::make_unique<Synth>();
    auto midi = std::make_unique<MidiContext>();
    std::vector<SongEvent> batch(kOfflineBatch);
    std::vector<std::int16_t> block(4096);
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        putFile("song.mid", c.file);
        const long fileBytes = static_cast<long>(c.file.size());
        std::string().swap(c.file);
        offlineEngineInit(synth.get(), midi.get());

        const long before = heapBytes();
        heapPeakReset();
        {
            SongFile song;
            std::string problem;
            ASSERT_TRUE(songLoad("song.mid", kOfflineSampleRate, &song, &problem)) << problem;
            {
                // The first seconds rendered as quavermill-render renders them.
                OfflineRender render;
                offlineRenderStart(&render, synth.get(), midi.get(), &song, 0);
                for (int i = 0; i < 24 && offlineRenderNext(&render, block.data(), 4096) > 0; ++i) {
                }
            }
            // Then every message, taken the same way.
            SongReader reader(song);
            std::size_t messages = 0;
            std::int64_t last = 0;
            while (const int n = reader.read(batch.data(), kOfflineBatch)) {
                ASSERT_GE(batch[0].sample, last);
                last = batch[static_cast<std::size_t>(n) - 1].sample;
                messages += static_cast<std::size_t>(n);
            }
            EXPECT_GE(messages, c.messages);
        }
        const long held = heapPeakBytes() - before;
        EXPECT_LE(held, 2 * fileBytes + kPerTrack * c.tracks)
            << static_cast<double>(held) / static_cast<double>(fileBytes) << " bytes held a byte of the file";
        EXPECT_EQ(heapBytes(), before);
    }
}

}  // namespace
