// The MIDI file reader on files written byte by byte: what it takes from
// well-formed files (every message at its sample, in time order, through the
// tempo map), every kind of damage it refuses, and the files it will not read.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "midi_file_builder.h"
#include "offline/song_file.h"
#include "test_files.h"

namespace fs = std::filesystem;

namespace {

constexpr double kRate = 48000.0;

unsigned int pack(unsigned int status, unsigned int data1, unsigned int data2 = 0)
{
    return status | (data1 << 8) | (data2 << 16);
}

bool parse(const std::string& bytes, SongFile* song, std::string* problem)
{
    return songParse(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), kRate, song, problem);
}

// A file's messages as its reader gives them.
bool parse(const std::string& bytes, Song* song, std::string* problem)
{
    SongFile file;
    if (!parse(bytes, &file, problem)) return false;
    *song = songEvents(file);
    return true;
}

// A file's bytes with one track chunk of exactly these bytes.
std::string oneTrack(const std::string& track, int ticksPerQuarter = 96)
{
    return "MThd" + be32(6) + be16(0) + be16(1) + be16(ticksPerQuarter) + "MTrk" +
           be32(static_cast<std::uint32_t>(track.size())) + track;
}

std::string bytesOf(std::initializer_list<int> list)
{
    std::string s;
    for (int b : list) s += static_cast<char>(b);
    return s;
}

// Events as text, so that a failed comparison shows them all.
std::vector<std::string> describe(const std::vector<SongEvent>& events)
{
    std::vector<std::string> out;
    for (const SongEvent& e : events) {
        char line[48];
        std::snprintf(line, sizeof line, "%lld %06x", static_cast<long long>(e.sample), e.packed);
        out.push_back(line);
    }
    return out;
}

std::vector<std::string> describe(std::initializer_list<SongEvent> events) { return describe(std::vector(events)); }

TEST(SongFile, WellFormedFilesGiveEveryMessageAtItsSample)
{
    // 96 ticks a quarter at the default 120 beats a minute: 250 samples a tick.
    // The status of the note-ons runs on past a text and a system exclusive
    // event (the file builder would write it again).
    const std::string runningOverMeta = oneTrack(bytesOf({0, 0x90, 60, 100, 4, 0xFF, 0x01, 2, 'h', 'i', 4, 62, 100,
                                                          0, 0xF0, 2, 0x7E, 0xF7, 4, 64, 90, 4, 0xFF, 0x2F, 0}));

    TrackBuilder shortMessages;
    shortMessages.event(0, {0xC3, 12}).event(1, {0xD3, 99}).event(1, {0xE3, 0x01, 0x7F}).event(1, {0xB3, 7, 127});
    shortMessages.event(0, {0xA3, 60, 5}).event(1, {0xF7, 1, 0xF8}).end(2);

    // Events after the end of track are not played; the length is its tick.
    TrackBuilder afterEnd;
    afterEnd.event(0, {0x90, 60, 100}).end(10).event(0, {0x80, 60, 0}).event(500, {0xFF, 0x2F, 0x00});

    // A track without its end of track, whose last event is a meta event.
    TrackBuilder unended;
    unended.event(0, {0x91, 48, 70}).event(8, {0x81, 48, 0}).event(8, {0xFF, 0x06, 1, 'x'});

    // A text event that ends with the bytes of an end of track: a track
    // without its end of track, played to that text event.
    TrackBuilder swallowed;
    swallowed.event(0, {0x90, 60, 100}).event(3, {0xFF, 0x01, 6, 'a', 'b', 'c', 0xFF, 0x2F, 0x00});

    // Ticks that do not fall on a sample: 7 a quarter, 71428.57 us a tick,
    // 3428.57 samples; rounded to the nearest.
    TrackBuilder sevenths;
    sevenths.event(1, {0x90, 60, 1}).event(1, {0x90, 61, 1}).event(5, {0x90, 62, 1}).end();

    // 1000 us a quarter, 96 ticks a quarter: half a sample a tick. A time
    // exactly halfway between two samples falls on the later one.
    TrackBuilder halves;
    halves.tempo(0, 1000).event(1, {0x90, 60, 1}).event(2, {0x90, 61, 1}).event(1, {0x90, 62, 1}).end();

    // A second of a quarter and a tick a quarter: the longest delta time is
    // 268435455 seconds, exactly.
    TrackBuilder longest;
    longest.tempo(0, 1000000).event(0x0FFFFFFF, {0x90, 60, 1}).end();

    struct Case {
        const char* what;
        std::string file;
        std::vector<std::string> events;
        std::int64_t length;
    };
    const Case cases[] = {
        {"running status over meta and system exclusive events", runningOverMeta,
         describe({{0, pack(0x90, 60, 100)}, {2000, pack(0x90, 62, 100)}, {3000, pack(0x90, 64, 90)}}), 4000},
        {"one and two data bytes, system exclusive escapes skipped", midiFile(0, 96, {shortMessages}),
         describe({{0, pack(0xC3, 12)},
                   {250, pack(0xD3, 99)},
                   {500, pack(0xE3, 0x01, 0x7F)},
                   {750, pack(0xB3, 7, 127)},
                   {750, pack(0xA3, 60, 5)}}),
         1500},
        {"nothing after the end of track", midiFile(0, 96, {afterEnd}), describe({{0, pack(0x90, 60, 100)}}), 2500},
        {"no end of track", midiFile(0, 96, {unended}),
         describe({{0, pack(0x91, 48, 70)}, {2000, pack(0x81, 48, 0)}}), 4000},
        {"an end of track inside a text event", midiFile(0, 96, {swallowed}), describe({{0, pack(0x90, 60, 100)}}),
         750},
        {"ticks between samples", midiFile(0, 7, {sevenths}),
         describe({{3429, pack(0x90, 60, 1)}, {6857, pack(0x90, 61, 1)}, {24000, pack(0x90, 62, 1)}}), 24000},
        {"halfway between samples", midiFile(0, 96, {halves}),
         describe({{1, pack(0x90, 60, 1)}, {2, pack(0x90, 61, 1)}, {2, pack(0x90, 62, 1)}}), 2},
        {"the longest delta time", midiFile(0, 1, {longest}),
         describe({{268435455LL * 48000, pack(0x90, 60, 1)}}), 268435455LL * 48000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Song song;
        std::string problem;
        ASSERT_TRUE(parse(c.file, &song, &problem)) << problem;
        EXPECT_EQ(describe(song.events), c.events);
        EXPECT_EQ(song.lengthSamples, c.length);
    }
}

TEST(SongFile, TracksMergeInTimeOrderUnderOneTempoMap)
{
    // Format 1: the tempo changes of the second track hold for all tracks;
    // two at one tick, the later one holds. 96 ticks a quarter: 250 samples
    // a tick up to tick 96, then 125 (250000 us), then from tick 192 500.
    TrackBuilder first, tempos, third;
    first.event(0, {0x90, 60, 100}).event(96, {0x90, 62, 100}).event(96, {0x90, 64, 100}).end(96);
    tempos.tempo(96, 1000000).tempo(0, 250000).tempo(96, 1000000).end();
    third.event(96, {0x9F, 36, 100}).event(48, {0x8F, 36, 0}).event(48, {0x9F, 38, 100}).end();
    // Beyond the declared number of tracks: not read, damaged or not.
    TrackBuilder extra;
    extra.event(0, {0x90, 1, 1}).event(0, {0x3C});
    std::string file = midiFile(1, 96, {first, tempos, third, extra});
    file[11] = 3;  // three tracks declared
    // A chunk of another kind between the tracks, and a few stray bytes at the end.
    file.insert(14, "XFIH" + be32(3) + "abc");
    file += "\0\0\0";

    Song song;
    std::string problem;
    ASSERT_TRUE(parse(file, &song, &problem)) << problem;
    EXPECT_EQ(describe(song.events), describe({{0, pack(0x90, 60, 100)},
                                               {24000, pack(0x90, 62, 100)},
                                               {24000, pack(0x9F, 36, 100)},
                                               {30000, pack(0x8F, 36, 0)},
                                               {36000, pack(0x90, 64, 100)},
                                               {36000, pack(0x9F, 38, 100)}}));
    EXPECT_EQ(song.lengthSamples, 36000 + 96 * 500);
}

TEST(SongFile, TimesBeyondAnyWavFileAreHeldAtTheLatestSample)
{
    // The slowest tempo, a tick a quarter, the longest delta over and over:
    // about 4.5e9 seconds an event.
    TrackBuilder t(true);
    t.tempo(0, 0xFFFFFF);
    for (int i = 0; i < 30000; ++i) t.event(0x0FFFFFFF, {0x90, 60, 1});
    Song song;
    std::string problem;
    ASSERT_TRUE(parse(midiFile(0, 1, {t}), &song, &problem)) << problem;
    ASSERT_EQ(song.events.size(), 30000u);
    EXPECT_LT(song.events.front().sample, kLatestSongSample);
    for (std::size_t i = 1; i < song.events.size(); ++i) {
        ASSERT_GE(song.events[i].sample, song.events[i - 1].sample) << i;
    }
    EXPECT_EQ(song.events.back().sample, kLatestSongSample);
    EXPECT_EQ(song.lengthSamples, kLatestSongSample);
}

TEST(SongFile, DamagedFilesAreRefusedWithWhatIsWrong)
{
    TrackBuilder good;
    good.event(0, {0x90, 60, 100}).event(96, {0x80, 60, 0}).end();
    const std::string file = midiFile(0, 96, {good});
    const auto withByte = [&file](std::size_t at, int value) {
        std::string f = file;
        f[at] = static_cast<char>(value);
        return f;
    };
    const std::string header = file.substr(0, 14);
    const std::string track = "MTrk" + be32(static_cast<std::uint32_t>(good.bytes().size())) + good.bytes();

    struct Case {
        const char* what;
        std::string file;
        std::string problem;
    };
    const Case cases[] = {
        {"empty", "", "not a Standard MIDI File"},
        {"text", "these are my notes, not a song\n", "not a Standard MIDI File"},
        {"a header cut short", file.substr(0, 13), "not a Standard MIDI File"},
        {"header shorter than six bytes", withByte(7, 5), "damaged MIDI file: bad header"},
        {"header longer than the file", withByte(6, 1), "damaged MIDI file: bad header"},
        {"format 3", withByte(9, 3), "damaged MIDI file: bad header"},
        {"no ticks a quarter", withByte(13, 0), "damaged MIDI file: bad header"},
        {"SMPTE timing", withByte(12, 0xE7), "uses SMPTE time code timing, which is not supported"},
        {"no track declared", withByte(11, 0), "damaged MIDI file: no track"},
        {"no track chunk", header + "XFIH" + be32(0), "damaged MIDI file: no track"},
        {"fewer tracks than declared", withByte(11, 2), "damaged MIDI file: tracks missing"},
        {"a chunk longer than the file", file.substr(0, file.size() - 1), "damaged MIDI file: truncated"},
        {"a chunk after the tracks longer than the file", file + "XFIH" + be32(10) + "abc",
         "damaged MIDI file: truncated"},
        {"a data byte first", oneTrack(bytesOf({0, 60, 100})), "damaged MIDI file: bad status byte"},
        {"a data byte after a meta event first", oneTrack(bytesOf({0, 0xFF, 1, 0, 0, 60, 100})),
         "damaged MIDI file: bad status byte"},
        {"a status byte inside a message", oneTrack(bytesOf({0, 0x90, 60, 0x90})), "damaged MIDI file: bad data byte"},
        {"a message cut short", oneTrack(bytesOf({0, 0x90, 60})), "damaged MIDI file: truncated track"},
        {"a delta time and nothing after it", oneTrack(bytesOf({0, 0x90, 60, 1, 10})),
         "damaged MIDI file: truncated track"},
        {"a delta time cut short", oneTrack(bytesOf({0, 0x90, 60, 1, 0x81})), "damaged MIDI file: truncated track"},
        {"a delta time of five bytes", oneTrack(bytesOf({0x81, 0x80, 0x80, 0x80, 0x00, 0x90, 60, 1})),
         "damaged MIDI file: bad variable-length number"},
        {"a meta event longer than its track", oneTrack(bytesOf({0, 0xFF, 0x01, 10, 'a'})),
         "damaged MIDI file: truncated track"},
        {"a meta event without its type", oneTrack(bytesOf({0, 0xFF})), "damaged MIDI file: truncated track"},
        {"a meta length of five bytes", oneTrack(bytesOf({0, 0xFF, 0x01, 0x80, 0x80, 0x80, 0x80, 0x00})),
         "damaged MIDI file: bad variable-length number"},
        {"a system exclusive event longer than its track", oneTrack(bytesOf({0, 0xF0, 0x7F, 1, 2})),
         "damaged MIDI file: truncated track"},
        {"a song position message", oneTrack(bytesOf({0, 0xF2, 0, 0})), "damaged MIDI file: bad status byte"},
        {"a clock message", oneTrack(bytesOf({0, 0xF8})), "damaged MIDI file: bad status byte"},
        {"a tempo of two bytes", oneTrack(bytesOf({0, 0xFF, 0x51, 2, 7, 0xA1})), "damaged MIDI file: bad tempo"},
        {"a tempo of zero", oneTrack(bytesOf({0, 0xFF, 0x51, 3, 0, 0, 0})), "damaged MIDI file: bad tempo"},
        {"damage in the second track", header.substr(0, 11) + "\x02" + header.substr(12) + track +
                                           "MTrk" + be32(3) + bytesOf({0, 0x3C, 1}),
         "damaged MIDI file: bad status byte"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SongFile song;
        std::string problem;
        ASSERT_TRUE(parse(file, &song, &problem));
        EXPECT_FALSE(parse(c.file, &song, &problem));
        EXPECT_EQ(problem, c.problem);
        EXPECT_TRUE(song.bytes.empty() && song.tracks.empty());
        EXPECT_EQ(song.lengthSamples, 0);
    }
}

class SongFiles : public InTempDir {};

TEST_F(SongFiles, LoadsRegularFilesOnlyAndUpToTheirBound)
{
    TrackBuilder t;
    t.event(0, {0x90, 60, 100}).end(96);
    putFile("song.mid", midiFile(0, 96, {t}));
    putFile("huge.mid", midiFile(0, 96, {t}));
    fs::resize_file("huge.mid", kMaxSongFileBytes + 1);  // sparse
    ASSERT_EQ(mkfifo("pipe.mid", 0644), 0);
    fs::create_symlink("/dev/zero", "zero.mid");
    fs::create_directory("folder.mid");

    SongFile song;
    std::string problem;
    ASSERT_TRUE(songLoad("song.mid", kRate, &song, &problem)) << problem;
    EXPECT_EQ(describe(songEvents(song).events), describe({{0, pack(0x90, 60, 100)}}));
    EXPECT_EQ(song.lengthSamples, 96 * 250);

    struct Case {
        const char* path;
        const char* problem;
    };
    const Case cases[] = {
        {"missing.mid", "No such file or directory"}, {"folder.mid", "is a folder, not a MIDI file"},
        {"pipe.mid", "not a regular file"},           {"zero.mid", "not a regular file"},
        {"huge.mid", "too large for a MIDI file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_FALSE(songLoad(c.path, kRate, &song, &problem));
        EXPECT_EQ(problem, c.problem);
        EXPECT_TRUE(song.bytes.empty() && song.tracks.empty());
        EXPECT_EQ(song.lengthSamples, 0);
    }
}

}  // namespace
