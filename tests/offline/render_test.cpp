// quavermill-render as a user runs it: the command line, every bad input,
// and what it renders, checked sample for sample against the engine played
// directly with the same messages at the same samples.
#include <gtest/gtest.h>

#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "midi/midi.h"
#include "midi_file_builder.h"
#include "patch_format/patch_file.h"
#include "render_run.h"
#include "synth/synth.h"
#include "temp_dir.h"
#include "wait_until.h"

namespace fs = std::filesystem;

namespace {

// The sizes below rest on this rate: at 96 ticks a quarter and 500000 us a quarter, a tick lasts
// 250 samples.
constexpr int kRate = 48000;
// The initial sound's release (0.5 s) and the little more of the default tail.
constexpr std::int64_t kDefaultTail = 24480;

// Status in the lowest byte, then the two data bytes: pack(0x90, 60, 100) is 0x643C90. The default
// serves messages with one data byte, such as a program change.
unsigned int pack(unsigned int status, unsigned int data1, unsigned int data2 = 0)
{
    return status | (data1 << 8) | (data2 << 16);
}

// A message and the sample, counted from the start of the rendering, from which it is in force.
struct Timed {
    std::int64_t sample;
    unsigned int packed;
};

// The engine as the live program sets it up, played with messages at the
// given samples; what the renderer must write, sample for sample.
std::vector<std::int16_t> engineReference(std::vector<Timed> events, std::int64_t total, const char* patch = nullptr)
{
    // The sort must be stable, because messages at the same sample are played in the order given.
    // Callers can thus list events track by track, and the vector is taken by value, so theirs
    // stays unsorted.
    std::stable_sort(events.begin(), events.end(), [](const Timed& a, const Timed& b) { return a.sample < b.sample; });
    auto synth = std::make_unique<Synth>();
    auto midi = std::make_unique<MidiContext>();
    synthInit(synth.get(), 48000.0f);
    midiInit(midi.get(), synth.get());
    if (patch) {
        EXPECT_EQ(patchLoad(synth.get(), patch), 1) << patch;
    }
    synthSyncVoices(synth.get());
    std::vector<std::int16_t> out(static_cast<std::size_t>(total));
    std::int64_t at = 0;
    for (const Timed& e : events) {
        // The engine renders up to the message's sample and only then receives it, so the message
        // first affects that very sample. Several at one sample make fills of length 0 between
        // them. No event may lie beyond `total`, or the buffer would be overrun.
        synthFillBuffer(synth.get(), out.data() + at, static_cast<int>(e.sample - at));
        at = e.sample;
        midiHandleMessage(midi.get(), e.packed);
    }
    synthFillBuffer(synth.get(), out.data() + at, static_cast<int>(total - at));
    return out;
}

// The loudest sample as a positive number; callers use it to rule out that two renderings agree
// merely because both are silent.
int peak(const std::vector<std::int16_t>& s)
{
    int p = 0;
    for (std::int16_t x : s) p = std::max(p, std::abs(static_cast<int>(x)));
    return p;
}

// The files in a folder, by name.
std::vector<std::string> filesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // Sorted because directory iteration has no defined order. Folders, pipes and temporary files
    // are listed too, which is what lets the tests find anything left behind.
    std::sort(names.begin(), names.end());
    return names;
}

// What the tests of the command line share. googletest builds a new fixture for each test, so both
// folders start empty each time, and nothing one test writes can reach another.
class Render : public ::testing::Test {
protected:
    fs::path song(const std::string& name, const std::string& bytes)
    {
        const fs::path p = dir.path() / name;
        writeWhole(p, bytes);
        return p;
    }
    RenderRun render(const std::vector<std::string>& args) { return runRender(args, logs.path()); }

    // Renders a file and reads the WAV back.
    std::vector<std::int16_t> rendered(const fs::path& mid, const std::vector<std::string>& options = {})
    {
        // The output takes the song's stem, so phrase.mid becomes phrase.wav in the same folder
        // and a second rendering of that song replaces the first. The samples are returned, so
        // callers can still compare the two.
        const fs::path out = dir.path() / (mid.stem().string() + ".wav");
        std::vector<std::string> args = options;
        args.push_back(mid.string());
        args.push_back(out.string());
        const RenderRun run = render(args);
        EXPECT_EQ(run.status, 0) << run.output;
        // This makes the helper unfit for a rendering that prints a notice, such as a song with
        // drums played with the default channels; those go through render() and check the output
        // themselves.
        EXPECT_EQ(run.output, "") << "printed while standard error is no terminal";
        const WavData wav = readWav(out);
        EXPECT_TRUE(wav.ok) << out;
        EXPECT_EQ(wav.sampleRate, kRate);
        EXPECT_EQ(wav.channels, 1);
        EXPECT_EQ(wav.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        return wav.samples;
    }

    // `logs` is kept apart from `dir`, so what a run is given to write there does not mix with the
    // songs and WAV files.
    TempDir dir, logs;
};

// A short phrase on one channel: a note, a second one above it, a bend, the
// releases.
std::string phrase(int channel, bool velocityZeroOffs = false)
{
    // Channels count from 0 here, so channel 9 is the MIDI channel 10. A note-on with velocity 0
    // means a note-off, hence the same status byte serves for both in that form.
    const int on = 0x90 | channel, off = velocityZeroOffs ? on : (0x80 | channel);
    TrackBuilder t;
    // The messages fall on ticks 0, 48, 96, 144 and 168, and the track ends at 192, which is 48000
    // samples. The tests below count on these positions.
    t.event(0, {on, 60, 100}).event(48, {on, 67, 80}).event(48, {0xE0 | channel, 0x00, 0x50});
    t.event(48, {off, 60, velocityZeroOffs ? 0 : 64}).event(24, {off, 67, 0}).end(24);
    return midiFile(0, 96, {t});
}

}  // namespace

TEST_F(Render, EveryMessageSoundsAtItsExactSampleThroughTempoChanges)
{
    // 96 ticks a quarter: at 500000 us a quarter a tick is 250 samples, at
    // 250000 it is 125, at 1000000 it is 500.
    const auto sampleOf = [](std::int64_t tick) -> std::int64_t {
        // Each branch starts where the one before ends: tick 192 is sample 48000 in both, and tick
        // 288 is 48000 + 125 x 96 = 60000. The last tick, 400, comes to 60000 + 500 x 112 =
        // 116000.
        if (tick <= 192) return 250 * tick;
        if (tick <= 288) return 48000 + 125 * (tick - 192);
        return 60000 + 500 * (tick - 288);
    };
    TrackBuilder conductor;
    // Deltas of 0, 192 and 96 put the tempo changes at ticks 0, 192 and 288. They stand in a track
    // of their own, so the other two tracks have to follow them as well.
    conductor.tempo(0, 500000).event(0, {0xFF, 0x03, 4, 'S', 'o', 'n', 'g'}).tempo(192, 250000).tempo(96, 1000000);
    conductor.end(112);  // the song ends at tick 400

    // Channel 1 in running status, its notes released by velocity 0.
    TrackBuilder lead(true);
    // These fall on ticks 0, 48, 96, 192, 240, 240 and 264. The bend ends the run of note-ons, so
    // the last release needs its status byte written again.
    lead.event(0, {0x90, 60, 100}).event(48, {0x90, 64, 100}).event(48, {0x90, 60, 0});
    lead.event(96, {0x90, 67, 80}).event(48, {0x90, 64, 0}).event(0, {0xE0, 0x00, 0x60});
    lead.event(24, {0x90, 67, 0}).end();
    // Channel 16: note-offs, a controller, a program change, a system
    // exclusive message and a bend, which must not upset the timing.
    TrackBuilder bass;
    // These fall on ticks 96, 200, 300, 300, 300, 310, 320 and 384. The system exclusive message
    // sits between the program change and the bend, where a reader that took its length wrongly
    // would lose its place.
    bass.event(96, {0x9F, 48, 100}).event(104, {0x8F, 48, 0}).event(100, {0xBF, 7, 64}).event(0, {0xCF, 5});
    bass.event(0, {0xF0, 3, 0x7E, 0x7F, 0xF7}).event(10, {0xEF, 0x7F, 0x7F}).event(10, {0x9F, 36, 127});
    bass.event(64, {0x8F, 36, 0}).end();

    // Listed track by track, which the stable sort puts in time order. At tick 96 the lead's
    // release thus comes before the bass note, in the order of the tracks. Tempo, name and system
    // exclusive events are absent, since the engine is sent none of them.
    const std::vector<Timed> expected = {
        {sampleOf(0), pack(0x90, 60, 100)},   {sampleOf(48), pack(0x90, 64, 100)},
        {sampleOf(96), pack(0x90, 60, 0)},    {sampleOf(192), pack(0x90, 67, 80)},
        {sampleOf(240), pack(0x90, 64, 0)},   {sampleOf(240), pack(0xE0, 0x00, 0x60)},
        {sampleOf(264), pack(0x90, 67, 0)},   {sampleOf(96), pack(0x9F, 48, 100)},
        {sampleOf(200), pack(0x8F, 48, 0)},   {sampleOf(300), pack(0xBF, 7, 64)},
        {sampleOf(300), pack(0xCF, 5)},       {sampleOf(310), pack(0xEF, 0x7F, 0x7F)},
        {sampleOf(320), pack(0x9F, 36, 127)}, {sampleOf(384), pack(0x8F, 36, 0)},
    };
    // The song lasts to the conductor's end at tick 400, not to the last note-off at 384: 116000 +
    // 24480 = 140480 samples.
    const std::int64_t total = sampleOf(400) + kDefaultTail;

    const std::vector<std::int16_t> got = rendered(song("tempo.mid", midiFile(1, 96, {conductor, lead, bass})));
    const std::vector<std::int16_t> want = engineReference(expected, total);
    ASSERT_EQ(got.size(), want.size());
    EXPECT_GT(peak(want), 5000);
    // Counting up to the first difference gives a failure one useful number, where comparing the
    // vectors directly would print long runs of samples.
    std::size_t firstDifference = 0;
    while (firstDifference < got.size() && got[firstDifference] == want[firstDifference]) ++firstDifference;
    EXPECT_EQ(firstDifference, got.size()) << "first differing sample " << firstDifference;
    // The release has ended by the end of the default tail.
    EXPECT_EQ(peak(std::vector<std::int16_t>(got.end() - 100, got.end())), 0);
}

TEST_F(Render, FilesThatSayTheSameSoundTheSame)
{
    // Three tracks of one song against the same notes in one track.
    TrackBuilder a, b, c, merged;
    a.event(0, {0x90, 60, 100}).event(96, {0x80, 60, 0}).end();
    b.event(24, {0x91, 64, 100}).event(96, {0x81, 64, 0}).end();
    c.event(48, {0x92, 67, 100}).event(96, {0x82, 67, 0}).end();
    // The deltas of 0, 24, 24, 48, 24 and 24 give ticks 0, 24, 48, 96, 120 and 144, just where the
    // three tracks have their events when laid over each other.
    merged.event(0, {0x90, 60, 100}).event(24, {0x91, 64, 100}).event(24, {0x92, 67, 100});
    merged.event(48, {0x80, 60, 0}).event(24, {0x81, 64, 0}).event(24, {0x82, 67, 0}).end();
    // The phrase in running status against the same with every status byte.
    TrackBuilder running(true), explicitStatus;
    // Both builders receive the same events; only the flag given to their constructor differs, so
    // a difference in sound can come only from how status bytes are read.
    for (TrackBuilder* t : {&running, &explicitStatus}) {
        t->event(0, {0x90, 60, 100}).event(10, {0x90, 62, 100}).event(10, {0x90, 64, 100});
        t->event(40, {0x90, 60, 0}).event(0, {0x90, 62, 0}).event(0, {0x90, 64, 0}).end(10);
    }

    // A track that lacks its end-of-track event is played to its last event,
    // even when that event is a text that ends with the bytes of one.
    TrackBuilder ended, unended, swallowed, endedAfterText;
    ended.event(0, {0x90, 60, 100}).event(96, {0x80, 60, 0}).end();
    unended.event(0, {0x90, 60, 100}).event(96, {0x80, 60, 0});
    // The text is declared 6 bytes long and its last three are FF 2F 00. A reader that went by the
    // file's closing bytes, and not by the length, would take them for the end of the track.
    swallowed.event(0, {0x90, 60, 100}).event(96, {0xFF, 0x01, 6, 'a', 'b', 'c', 0xFF, 0x2F, 0x00});
    endedAfterText.event(0, {0x90, 60, 100}).event(96, {0xFF, 0x01, 3, 'a', 'b', 'c'}).end();

    // Two files that must render to the same samples. The options go to the first alone, because
    // the second is rendered with the defaults.
    struct Pair {
        std::string what;
        std::string file, same;
        std::vector<std::string> options = {};  // for the first file's rendering
    };
    std::vector<Pair> pairs = {
        {"several tracks", midiFile(1, 96, {a, b, c}), midiFile(0, 96, {merged})},
        {"running status", midiFile(0, 96, {running}), midiFile(0, 96, {explicitStatus})},
        {"note-on with velocity 0", phrase(0, true), phrase(0)},
        {"no end of track", midiFile(0, 96, {unended}), midiFile(0, 96, {ended})},
        {"an end of track inside a text", midiFile(0, 96, {swallowed}), midiFile(0, 96, {endedAfterText})},
    };
    // Every channel alike; channel 10, the drums, when asked for.
    for (int channel = 1; channel < 16; ++channel) {
        // The loop counts from 0 and the label from 1. Channel 9 is the drum channel, which the
        // defaults leave out, so it has to be asked for; each is compared with the phrase on the
        // first channel.
        pairs.push_back({"channel " + std::to_string(channel + 1), phrase(channel), phrase(0),
                         channel == 9 ? std::vector<std::string>{"--midi-channels=10"} : std::vector<std::string>{}});
    }
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        SCOPED_TRACE(pairs[i].what);
        // The index in the file name gives every pair its own songs and, as the output is named
        // after the song, its own WAV files.
        const auto first = rendered(song("first" + std::to_string(i) + ".mid", pairs[i].file), pairs[i].options);
        const auto second = rendered(song("second" + std::to_string(i) + ".mid", pairs[i].same));
        // Two silent renderings would be equal too, so the pair proves something only when the
        // first can be heard.
        EXPECT_GT(peak(first), 5000) << "silent";
        EXPECT_TRUE(first == second);
    }
}

TEST_F(Render, SameInputsGiveTheSameBytesAndTheTailIsAsAsked)
{
    const fs::path mid = song("phrase.mid", phrase(3));
    const fs::path out1 = dir.path() / "one.wav", out2 = dir.path() / "two.wav";
    ASSERT_EQ(render({mid.string(), out1.string()}).status, 0);
    ASSERT_EQ(render({mid.string(), out2.string()}).status, 0);
    EXPECT_EQ(readWhole(out1), readWhole(out2));
    // A 44-byte WAV header and two bytes a sample: 44 + 2 x (48000 + 24480) = 145004.
    EXPECT_EQ(readWhole(out1).size(), 44 + 2 * static_cast<std::size_t>(192 * 250 + kDefaultTail));

    // The phrase lasts 192 ticks of 250 samples.
    EXPECT_EQ(rendered(mid, {"--tail", "0"}).size(), 192u * 250u);
    // 1.5 s at 48000 samples a second is 72000. This one also goes through the form of the option
    // with an equals sign.
    EXPECT_EQ(rendered(mid, {"--tail=1.5"}).size(), 192u * 250u + 72000u);
    // 0.00001 s is 0.48 of a sample, so one extra sample shows that a tail is rounded up and not
    // to the nearest.
    EXPECT_EQ(rendered(mid, {"-t", "0.00001"}).size(), 192u * 250u + 1u);
}

TEST_F(Render, PlaysThePatchGivenAndTheSameBytesEveryTime)
{
    // A sound with noise and sample-and-hold: the random generator starts
    // afresh with every rendering.
    const std::string patch = std::string(FACTORY_BANK) + "/FX/Sample and Hold Filter.json";
    const fs::path mid = song("phrase.mid", phrase(2));
    const fs::path out1 = dir.path() / "one.wav", out2 = dir.path() / "two.wav";
    ASSERT_EQ(render({"--patch", patch, mid.string(), out1.string()}).status, 0);
    ASSERT_EQ(render({"-p", patch, mid.string(), out2.string()}).status, 0);
    EXPECT_EQ(readWhole(out1), readWhole(out2));

    // What the engine plays with that patch loaded, the messages at their
    // samples; the default tail follows the patch's release (0.2 s).
    const std::vector<Timed> messages = {
        {0, pack(0x92, 60, 100)},        {12000, pack(0x92, 67, 80)}, {24000, pack(0xE2, 0x00, 0x50)},
        {36000, pack(0x82, 60, 64)},     {42000, pack(0x82, 67, 0)},
    };
    // The phrase's 48000 samples, then the release and 0.01 s more, the same rule that makes 24480
    // of the initial sound's 0.5 s. The sum is rounded up after floating-point arithmetic, so it
    // may come out one above the plain 10080.
    const std::int64_t total = 48000 + static_cast<std::int64_t>(std::ceil((0.2 + 0.01) * 48000));
    const std::vector<std::int16_t> want = engineReference(messages, total, patch.c_str());
    const WavData got = readWav(out1);
    ASSERT_TRUE(got.ok);
    // The vectors are compared inside EXPECT_TRUE, so a failure reports the two lengths and not
    // thousands of samples.
    EXPECT_TRUE(got.samples == want) << got.samples.size() << " samples against " << want.size();
    // The same messages and length without the patch must sound different; otherwise the match
    // above would also hold for a renderer that ignored the option.
    EXPECT_FALSE(got.samples == engineReference(messages, total)) << "the patch made no difference";
}

TEST_F(Render, CommandLine)
{
    const fs::path mid = song("phrase.mid", phrase(0));
    const std::string out = (dir.path() / "out.wav").string();
    // `says` is compared as a prefix, so a case may stop wherever the rest of the message does not
    // matter to it. Those that end in a newline pin down the whole first line.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string says;  // the beginning of what it prints
    };
    // Help and version end with 0 and a wrong command line with 2. Inputs that cannot be used, as
    // the tests further down show, end with 1.
    const Case cases[] = {
        {{"--help"}, 0, "Usage: quavermill-render [OPTION]... SONG.mid OUT.wav\n"},
        {{"-h"}, 0, "Usage: quavermill-render"},
        {{"--version"}, 0, "quavermill-render 0.9.8~rc\n"},
        {{}, 2, "quavermill-render: no song and no output file given\nTry 'quavermill-render --help'"},
        {{mid.string()}, 2, "quavermill-render: no output file given\n"},
        {{mid.string(), out, "extra"}, 2, "quavermill-render: unexpected argument 'extra'\n"},
        {{"--loud", mid.string(), out}, 2, "quavermill-render: unknown option '--loud'\n"},
        {{mid.string(), out, "--tail"}, 2, "quavermill-render: option '--tail' needs a value\n"},
        {{"--tail", "soon", mid.string(), out}, 2, "quavermill-render: --tail: 'soon' is not a number of seconds"},
        {{"--tail", "-1", mid.string(), out}, 2, "quavermill-render: --tail: '-1' is not"},
        {{"--tail", "nan", mid.string(), out}, 2, "quavermill-render: --tail: 'nan' is not"},
        {{"--tail", "inf", mid.string(), out}, 2, "quavermill-render: --tail: 'inf' is not"},
        {{"--tail", "3601", mid.string(), out}, 2, "quavermill-render: --tail: '3601' is not"},
        {{"--tail", "2s", mid.string(), out}, 2, "quavermill-render: --tail: '2s' is not"},
        {{"--midi-channels=0", mid.string(), out}, 2, "quavermill-render: --midi-channels: '0' is not a list"},
        {{"--midi-channels=17", mid.string(), out}, 2, "quavermill-render: --midi-channels: '17' is not"},
        {{"--midi-channels=1,", mid.string(), out}, 2, "quavermill-render: --midi-channels: '1,' is not"},
        {{"--midi-channels=3-1", mid.string(), out}, 2, "quavermill-render: --midi-channels: '3-1' is not"},
        {{"-c", "drums", mid.string(), out}, 2, "quavermill-render: --midi-channels: 'drums' is not"},
        {{"--list-patches", mid.string()}, 2, "quavermill-render: unexpected argument"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += " " + a;
        SCOPED_TRACE("quavermill-render" + shown);
        const RenderRun run = render(c.args);
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_EQ(run.output.rfind(c.says, 0), 0u) << run.output;
        // All cases share one output path and none removes it, so a case that did create the file
        // would make the ones after it fail as well. The first failure is the one to look at.
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST_F(Render, EachBadInputIsToldInOneLineAndLeavesNoFile)
{
    TempDir work;
    // The bad inputs get a folder of their own, apart from the fixture's, because the test ends by
    // checking that folder's full listing.
    const fs::path good = work.path() / "good.mid";
    writeWhole(good, phrase(0));
    const std::string full = phrase(0);
    writeWhole(work.path() / "notes.mid", "these are my notes\n");
    writeWhole(work.path() / "empty.mid", "");
    // Nine bytes are taken off the end while the track's header still states the full length, so
    // the reader runs out of file inside the track.
    writeWhole(work.path() / "cut.mid", full.substr(0, full.size() - 9));
    std::string badEvent = full;
    // The file header takes 14 bytes and the track header 8, so byte 22 is the first delta time
    // and byte 23 the first status. 0x3C is below 0x80 and there is no running status yet that it
    // could continue.
    badEvent[23] = '\x3C';  // a data byte where the first status byte must be
    writeWhole(work.path() / "garbled.mid", badEvent);
    // A text event that claims more bytes than its track holds.
    TrackBuilder overlong;
    overlong.event(0, {0x90, 60, 100}).event(0, {0xFF, 0x01, 100, 'a', 'b', 'c'});
    writeWhole(work.path() / "overlong.mid", midiFile(0, 96, {overlong}));
    // Opening a pipe for reading normally waits for a writer, and none ever comes here. A renderer
    // that opened its input before looking at its kind would hang.
    ASSERT_EQ(mkfifo((work.path() / "pipe.mid").c_str(), 0644), 0);
    std::string smpte = full;
    // Bytes 12 and 13 hold the time division. A set top bit means SMPTE timing: 0xE7 is -25 as a
    // signed byte, for 25 frames a second, and 0x28 is 40 ticks a frame.
    smpte[12] = '\xE7';  // 25 frames a second, as film and video use
    smpte[13] = '\x28';
    writeWhole(work.path() / "smpte.mid", smpte);
    fs::create_directory(work.path() / "folder.mid");
    fs::create_directory(work.path() / "out");
    fs::create_directory(work.path() / "locked");
    fs::permissions(work.path() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    // The superuser writes into any folder whatever its permissions, but
    // not into the kernel's.
    const fs::path locked = geteuid() == 0 ? fs::path("/sys") : work.path() / "locked";

    const fs::path out = work.path() / "out" / "song.wav";
    // Two megabytes of spaces before a valid object: the contents are good JSON, so size is the
    // one ground for refusing it.
    writeWhole(work.path() / "huge.json", std::string(2 * 1024 * 1024, ' ') + "{\"osc0_gain\": 2}\n");
    writeWhole(work.path() / "readme.json", "Sounds for my next record.\n");
    // `line` is what must follow the program's name in the output, compared as a prefix. An empty
    // `patch` means the option is not given at all.
    struct Case {
        std::string song, output, line;
        std::string patch = {};
    };
    const std::string w = work.path().string();
    const Case cases[] = {
        {w + "/missing.mid", out.string(), w + "/missing.mid: No such file or directory"},
        {w + "/notes.mid", out.string(), w + "/notes.mid: not a Standard MIDI File"},
        {w + "/empty.mid", out.string(), w + "/empty.mid: not a Standard MIDI File"},
        {w + "/cut.mid", out.string(), w + "/cut.mid: damaged MIDI file: truncated"},
        {w + "/garbled.mid", out.string(), w + "/garbled.mid: damaged MIDI file: bad status byte"},
        {w + "/overlong.mid", out.string(), w + "/overlong.mid: damaged MIDI file: truncated track\n"},
        {w + "/pipe.mid", out.string(), w + "/pipe.mid: not a regular file\n"},
        {w + "/smpte.mid", out.string(), w + "/smpte.mid: uses SMPTE time code timing, which is not supported"},
        {w + "/folder.mid", out.string(), w + "/folder.mid: is a folder, not a MIDI file"},
        {good.string(), w + "/nowhere/song.wav", w + "/nowhere/song.wav: output folder does not exist"},
        {good.string(), (locked / "song.wav").string(), (locked / "song.wav").string() + ": output folder not writable"},
        {good.string(), w + "/out", w + "/out: is a folder"},
        {good.string(), good.string(), good.string() + ": is the song itself"},
        {good.string(), out.string(), w + "/lost.json: No such file or directory", w + "/lost.json"},
        {good.string(), out.string(), w + "/out: is a folder, not a patch file", w + "/out"},
        {good.string(), out.string(), good.string() + ": not a patch file", good.string()},
        {good.string(), out.string(), w + "/readme.json: not a patch file", w + "/readme.json"},
        {good.string(), out.string(), w + "/huge.json: too large for a patch file", w + "/huge.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.song + " -> " + c.output + (c.patch.empty() ? "" : " with " + c.patch));
        std::vector<std::string> args = {c.song, c.output};
        if (!c.patch.empty()) args.insert(args.begin(), {"--patch", c.patch});
        const RenderRun run = render(args);
        EXPECT_EQ(run.status, 1);
        // One line, naming the file and what is wrong.
        ASSERT_FALSE(run.output.empty());
        // Exactly one newline: neither a second message nor a usage hint may follow. Together with
        // the prefix check below, this makes the whole output a single line about the file at
        // fault.
        EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
        EXPECT_EQ(run.output.rfind("quavermill-render: " + c.line, 0), 0u) << run.output;
        // The folder must be quite empty, so a temporary file left after the refusal fails here as
        // much as a finished WAV would.
        EXPECT_TRUE(filesIn(work.path() / "out").empty());
        EXPECT_FALSE(fs::exists(locked / "song.wav"));
    }
    // One case names the song as its own output, so its bytes are compared with a freshly built
    // phrase.
    EXPECT_EQ(readWhole(good), phrase(0)) << "the song was overwritten";
    // The whole listing, so a stray file fails, and so does a "nowhere" folder made for the case
    // whose output folder does not exist.
    EXPECT_EQ(filesIn(work.path()), (std::vector<std::string>{"cut.mid", "empty.mid", "folder.mid", "garbled.mid", "good.mid",
                                                              "huge.json", "locked", "notes.mid", "out", "overlong.mid",
                                                              "pipe.mid", "readme.json", "smpte.mid"}));
}

TEST_F(Render, AnOutputThatIsNotARegularFileIsRefusedAndStaysAsItWas)
{
    const fs::path mid = song("good.mid", phrase(0));
    TempDir out;
    const fs::path o = out.path();
    ASSERT_EQ(mkfifo((o / "pipe.wav").c_str(), 0644), 0);
    // A check that followed the link would see the pipe, one that did not would see the link. The
    // program must refuse it, and must leave both in place.
    fs::create_symlink(o / "pipe.wav", o / "link-to-pipe.wav");
    fs::create_directory(o / "folder.wav");
    // A node like /dev/null, which only the superuser can make.
    const bool root = geteuid() == 0;
    if (root) {
        // Major 1, minor 3 is the null device on Linux. Writing to it would appear to succeed, and
        // replacing it would put a regular file in its place; the check of its kind catches the
        // latter.
        ASSERT_EQ(mknod((o / "null.wav").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    }
    // symlink_status does not follow links, so a link is reported as a link and not as what it
    // points to. With plain status, a link replaced by its target's kind would go unnoticed.
    const auto kindOf = [](const fs::path& p) { return fs::symlink_status(p).type(); };

    struct Case {
        const char* name;
        const char* problem;
        fs::file_type kind;
    };
    std::vector<Case> cases = {
        {"pipe.wav", "not a regular file", fs::file_type::fifo},
        {"link-to-pipe.wav", "not a regular file", fs::file_type::symlink},
        {"folder.wav", "is a folder", fs::file_type::directory},
    };
    if (root) cases.push_back({"null.wav", "not a regular file", fs::file_type::character});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path target = o / c.name;
        const RenderRun run = render({mid.string(), target.string()});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.output, "quavermill-render: " + target.string() + ": " + c.problem + "\n");
        EXPECT_EQ(kindOf(target), c.kind);
    }
    EXPECT_EQ(kindOf(o / "pipe.wav"), fs::file_type::fifo);
    std::vector<std::string> left = {"folder.wav", "link-to-pipe.wav", "pipe.wav"};
    if (root) left.push_back("null.wav");
    // "null.wav" was added at the end but belongs before "pipe.wav"; filesIn() returns sorted
    // names, so the expected list must be sorted too.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(filesIn(o), left) << "a temporary file was left behind";

    // A symbolic link to a regular file is replaced by the new file; the
    // file it pointed to stays as it was.
    writeWhole(o / "old.wav", "the take from yesterday");
    fs::create_symlink(o / "old.wav", o / "link.wav");
    EXPECT_EQ(render({mid.string(), (o / "link.wav").string()}).status, 0);
    // The path now holds a regular file where the link was, so the new file took the link's own
    // place and was not written through it.
    EXPECT_EQ(kindOf(o / "link.wav"), fs::file_type::regular);
    EXPECT_TRUE(readWav(o / "link.wav").ok);
    EXPECT_EQ(readWhole(o / "old.wav"), "the take from yesterday");
    // The skip stands last, so an ordinary user still gets every other check and the report merely
    // shows that the device case was not run.
    if (!root) GTEST_SKIP() << "a device node as the output needs the superuser to make one";
}

TEST_F(Render, AWriteThatFailsHalfwayLeavesTheOldFile)
{
    // A long song and a file size limit of 64 kB: the write fails partway.
    TrackBuilder t;
    // 960 ticks are 240000 samples, or 480000 bytes, well past the limit, so the failure comes in
    // the middle of the samples and not at the header.
    t.event(0, {0x90, 60, 100}).event(96 * 10, {0x80, 60, 0}).end();
    const fs::path mid = song("long.mid", midiFile(0, 96, {t}));
    TempDir out;
    const fs::path wav = out.path() / "song.wav";
    writeWhole(wav, "the take from yesterday");
    // The shell's limit counts blocks of 512 bytes, so 128 is 65536 bytes. Going over it normally
    // kills the process by SIGXFSZ; the ignored signal is inherited through exec, so the write
    // fails with an error the program can report. The final "sh" fills $0, leaving "$@" to the
    // command.
    const RenderRun run = runRender({mid.string(), wav.string()}, logs.path(),
                                    {"sh", "-c", "trap '' XFSZ; ulimit -f 128; exec \"$@\"", "sh"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "quavermill-render: " + wav.string() + ": File too large\n");
    EXPECT_EQ(readWhole(wav), "the take from yesterday");
    EXPECT_EQ(filesIn(out.path()), std::vector<std::string>{"song.wav"});
}

TEST_F(Render, InterruptedItLeavesNothingBehind)
{
    TrackBuilder t;
    // 192000 ticks of 250 samples are 48 million samples, 1000 seconds of sound, which gives the
    // test time to send its signal while the file is being written.
    t.event(0, {0x90, 60, 100}).event(96 * 2000, {0x80, 60, 0}).end();  // over sixteen minutes
    const fs::path mid = song("long.mid", midiFile(0, 96, {t}));
    // Ctrl-C, a termination request, the terminal hanging up, Ctrl-\.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(strsignal(signal));
        // Declared inside the loop, so each signal starts with an empty output folder and the wait
        // below cannot be satisfied by a file from the round before.
        TempDir out, work;  // work: where a core dump would go
        const pid_t pid = spawnProcess({RENDER_EXE, mid.string(), (out.path() / "song.wav").string()}, {},
                                       work.path().string());
        ASSERT_GT(pid, 0);
        // Once it is writing: the temporary file is there.
        waitUntil([&] { return !filesIn(out.path()).empty(); }, 10000);
        ASSERT_FALSE(filesIn(out.path()).empty()) << "nothing was written";
        kill(pid, signal);
        int status = 0;
        ASSERT_TRUE(waitForExit(pid, 10000, &status));
        // The shell's convention for an end by signal: 130 for SIGINT, 143 for SIGTERM, 129 for
        // SIGHUP and 131 for SIGQUIT. A render that finished before the signal came would give 0
        // and fail here.
        EXPECT_EQ(status, 128 + signal);
        EXPECT_TRUE(filesIn(out.path()).empty()) << "the temporary file was left behind";
    }

    // Started ignoring hang-ups, as under nohup, it goes on to the end.
    TempDir out;
    const fs::path wav = out.path() / "song.wav";
    // An ignored signal stays ignored across exec, so the renderer starts with SIGHUP ignored. If
    // it installed its own handler without looking at that first, the signal sent below would stop
    // it.
    const pid_t pid = spawnProcess({"sh", "-c", "trap '' HUP; exec \"$@\"", "sh", RENDER_EXE, mid.string(), wav.string()});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(waitUntil([&] { return !filesIn(out.path()).empty(); }, 10000)) << "nothing was written";
    kill(pid, SIGHUP);
    int status = 0;
    // The wait is longer than for the interrupted runs, because this time the whole song has to be
    // rendered.
    ASSERT_TRUE(waitForExit(pid, 60000, &status));
    EXPECT_EQ(status, 0);
    // 48000000 samples of song and 24480 of tail: the full length shows that the hang-up did not
    // cut the rendering short.
    EXPECT_EQ(readWav(wav).samples.size(), 96u * 2000u * 250u + static_cast<std::size_t>(kDefaultTail));
}

TEST_F(Render, ARenderKilledMidWayLeavesATemporaryFileThatTheNextRunIntoItsFolderClears)
{
    TrackBuilder t;
    t.event(0, {0x90, 60, 100}).event(96 * 2000, {0x80, 60, 0}).end();
    const fs::path mid = song("long.mid", midiFile(0, 96, {t}));
    TempDir out;
    const pid_t pid = spawnProcess({RENDER_EXE, mid.string(), (out.path() / "song.wav").string()});
    ASSERT_GT(pid, 0);
    // Looks every 10 ms, 500 times at most, so about five seconds. If no file has appeared by
    // then, the count of leftovers below fails.
    for (int i = 0; i < 500 && filesIn(out.path()).empty(); ++i) usleep(10000);
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_TRUE(waitForExit(pid, 10000, &status));
    const std::vector<std::string> left = filesIn(out.path());
    ASSERT_EQ(left.size(), 1u) << "SIGKILL cannot be caught: the temporary file stays";
    const std::string leftover = left.front();
    // The dot after "song.wav" tells a temporary file from the finished one, so this also shows
    // that the kill came before the render was done.
    ASSERT_EQ(leftover.rfind("song.wav.", 0), 0u) << leftover;

    // Beside it, files of the user's with names alike: another program's
    // temporary file, one of a render running now, a folder.
    const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(2);
    // Each name departs from a stale leftover in one way: the first is no WAV, the second is
    // recent, the third lacks the middle part, and the last has five characters there where the
    // others have six.
    for (const char* name : {"notes.txt.Ab3dE9.tmp", "take.wav.Ab3dE9.tmp", "take.wav.tmp", "x.wav.Ab3dE.tmp"}) {
        writeWhole(out.path() / name, "a user's words");
        // take.wav.Ab3dE9.tmp keeps its present time, so it stands for a render still running. The
        // other three are made old, so that their names alone must protect them.
        if (std::strcmp(name, "take.wav.Ab3dE9.tmp") != 0) fs::last_write_time(out.path() / name, old);
    }
    fs::create_directory(out.path() / "dir.wav.Ab3dE9.tmp");
    // A folder with a fitting name and age, which only its kind protects. The time is set after it
    // is created, since creation would give it the present one.
    fs::last_write_time(out.path() / "dir.wav.Ab3dE9.tmp", old);

    // Under a minute old, the next run cannot tell it from a render running now.
    TrackBuilder shortTrack;
    shortTrack.event(0, {0x90, 60, 100}).event(96, {0x80, 60, 0}).end();
    const fs::path shortSong = song("short.mid", midiFile(0, 96, {shortTrack}));
    // The output is other.wav and the leftover belongs to song.wav, so clearing goes by the folder
    // written into and not by the name of the output.
    ASSERT_EQ(render({shortSong.string(), (out.path() / "other.wav").string()}).status, 0);
    const std::vector<std::string> after = filesIn(out.path());
    EXPECT_NE(std::find(after.begin(), after.end(), leftover), after.end());

    // Only the leftover's age changes between the two runs, so its removal by the second can have
    // no other cause.
    fs::last_write_time(out.path() / leftover, old);
    ASSERT_EQ(render({shortSong.string(), (out.path() / "other.wav").string()}).status, 0);
    // The leftover is gone, and the four files and the folder that merely look like it are all
    // still there beside the new output.
    EXPECT_EQ(filesIn(out.path()), (std::vector<std::string>{"dir.wav.Ab3dE9.tmp", "notes.txt.Ab3dE9.tmp", "other.wav",
                                                            "take.wav.Ab3dE9.tmp", "take.wav.tmp", "x.wav.Ab3dE.tmp"}));
}

TEST_F(Render, ShowsProgressOnlyOnATerminal)
{
    TrackBuilder t;
    t.event(0, {0x90, 60, 100}).event(96 * 40, {0x80, 60, 0}).end();  // 20 seconds
    const fs::path mid = song("song.mid", midiFile(0, 96, {t}));
    const fs::path out = dir.path() / "song.wav";

    int master = -1;
    // The child gets the new terminal as its standard input, output and error, so the program
    // finds a terminal where the other tests give it none.
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        execl(RENDER_EXE, RENDER_EXE, mid.c_str(), out.c_str(), static_cast<char*>(nullptr));
        // Reached only when the exec fails. Leaving by _exit keeps the child from going on as a
        // second copy of the test program and from deleting the fixture's folders; 127 then fails
        // the status check.
        _exit(127);
    }
    std::string terminal;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(master, buffer, sizeof buffer);
        // Once the child's side is closed, Linux reports an error here and not an end of file, so
        // both 0 and a negative result end the loop.
        if (n <= 0) break;  // the child closed the terminal
        terminal.append(buffer, static_cast<std::size_t>(n));
    }
    close(master);
    int status = 0;
    // The exit is collected only after the terminal has been read to its end. Waiting first could
    // hang, as a child facing a full terminal buffer blocks in its write.
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The percentage is padded to three places, so each update covers the one before it after the
    // carriage return, and the line does not change its length.
    EXPECT_NE(terminal.find("\rquavermill-render: rendering song.mid   0%"), std::string::npos) << terminal;
    EXPECT_NE(terminal.find("\rquavermill-render: rendering song.mid  50%"), std::string::npos) << terminal;
    EXPECT_NE(terminal.find("\rquavermill-render: rendering song.mid 100%"), std::string::npos) << terminal;
    // The line is cleared at the end.
    EXPECT_EQ(terminal.substr(terminal.size() - 4), "\r\033[K");
    EXPECT_TRUE(fs::exists(out));

    // Not a terminal: nothing at all.
    fs::remove(out);
    const RenderRun run = render({mid.string(), out.string()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "");
}

// A song with a melody on channel 1 and drums on channel 10, as General MIDI
// files come: the drums are left out by default, with a note saying so, and
// played with --midi-channels=all; a list picks channels.
TEST_F(Render, DrumsOnChannel10AreSkippedByDefaultAndPlayedWhenAsked)
{
    TrackBuilder melody, melodyOn10, drums, drumsOnOne;
    for (TrackBuilder* t : {&melody, &melodyOn10}) {
        // The same notes are built once on channel 1 and once on channel 10, so that the parts can
        // be exchanged below and any difference is due to the channel alone.
        const int ch = t == &melody ? 0 : 9;
        t->event(0, {0x90 | ch, 60, 100}).event(96, {0x80 | ch, 60, 0}).event(0, {0x90 | ch, 64, 90});
        t->event(96, {0x80 | ch, 64, 0}).end(48);
    }
    for (TrackBuilder* t : {&drums, &drumsOnOne}) {
        const int ch = t == &drums ? 9 : 0;
        // Four notes of 24 ticks with 24 between them, the last released at tick 168. The count is
        // the one the notice below must give.
        for (int i = 0; i < 4; ++i) t->event(i == 0 ? 0 : 24, {0x90 | ch, 36, 120}).event(24, {0x80 | ch, 36, 0});
        t->end(48);
    }
    // The drum track ends at tick 216 and the melody at 240, so leaving the drums out does not
    // shorten the song and the renderings can be compared sample for sample.
    const fs::path song10 = song("with-drums.mid", midiFile(1, 96, {melody, drums}));
    const fs::path melodyOnly = song("melody.mid", midiFile(1, 96, {melody}));
    // The same two parts the other way round: the drums' notes on 1, the melody on 10.
    const fs::path swapped = song("swapped.mid", midiFile(1, 96, {melodyOn10, drumsOnOne}));
    const fs::path both = song("both-on-1.mid", midiFile(1, 96, {melody, drumsOnOne}));

    const fs::path out = dir.path() / "song.wav";
    const RenderRun run = render({song10.string(), out.string()});
    ASSERT_EQ(run.status, 0) << run.output;
    // The whole output is compared, so the notice must be the only thing printed; the rendering
    // still counts as a success.
    EXPECT_EQ(run.output,
              "quavermill-render: channel 10 (the drums) holds 4 notes and is not played; --midi-channels=all plays "
              "it\n");
    const WavData skipped = readWav(out);
    ASSERT_TRUE(skipped.ok);
    EXPECT_TRUE(skipped.samples == rendered(melodyOnly)) << "the drums were heard";

    // Channels do not change the sound, so playing everything must equal the file that has both
    // parts on channel 1.
    EXPECT_TRUE(rendered(song10, {"--midi-channels=all"}) == rendered(both)) << "the drums were not played";
    // The drums alone, against the same notes picked from channel 1 of the swapped file.
    // rendered() also demands that nothing is printed, so naming the channels must silence the
    // notice.
    EXPECT_TRUE(rendered(song10, {"--midi-channels=10"}) == rendered(swapped, {"--midi-channels=1"}));
    EXPECT_TRUE(rendered(song10, {"-c", "1,2,5-8"}) == rendered(melodyOnly));
}

// A patch by its bank name, from the patches/ folder beside a copy of the
// program: the whole name or a unique last part; a name of several patches
// or of none is refused with the candidates; the listing numbers the bank as
// program changes count it.
TEST_F(Render, APatchIsFoundByItsNameInTheBank)
{
    const fs::path copy = dir.path() / "copy";
    fs::create_directories(copy / "patches" / "Keys");
    fs::create_directories(copy / "patches" / "Pad");
    fs::create_directories(copy / "patches" / "Lead");
    // The program itself is copied, because it looks for the patches folder beside its own file.
    // The bank is then just the three patches put there, whatever the factory bank comes to hold.
    fs::copy_file(RENDER_EXE, copy / "quavermill-render");
    const std::string organ = std::string(FACTORY_BANK) + "/Keys/Drawbar Organ.json";
    fs::copy_file(organ, copy / "patches/Keys/Drawbar Organ.json");
    fs::copy_file(std::string(FACTORY_BANK) + "/Pad/Warm Pad.json", copy / "patches/Pad/Warm Pad.json");
    // The same patch under a second folder makes the last part "Warm Pad" ambiguous, while its two
    // full names stay distinct.
    fs::copy_file(std::string(FACTORY_BANK) + "/Pad/Warm Pad.json", copy / "patches/Lead/Warm Pad.json");
    const std::string exe = (copy / "quavermill-render").string();
    const auto run = [&](const std::vector<std::string>& args) { return runRender(args, logs.path(), {}, exe); };

    const RenderRun listing = run({"--list-patches"});
    EXPECT_EQ(listing.status, 0);
    // The numbers start at 0 and follow the sorted paths, so Lead comes before Pad although it was
    // copied in later.
    EXPECT_EQ(listing.output, "  0  Keys/Drawbar Organ\n  1  Lead/Warm Pad\n  2  Pad/Warm Pad\n");

    const fs::path mid = song("phrase.mid", phrase(0));
    // The reference comes from the original program with the patch given as a file, so the named
    // lookups below must end at the very same sound.
    const std::vector<std::int16_t> byFile = rendered(mid, {"--patch", organ});
    for (const char* name : {"Keys/Drawbar Organ", "Drawbar Organ"}) {
        SCOPED_TRACE(name);
        const fs::path out = dir.path() / "named.wav";
        const RenderRun r = run({"--patch", name, mid.string(), out.string()});
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_TRUE(readWav(out).samples == byFile);
    }

    struct Case {
        const char* name;
        std::string says;
    };
    // "organ" is only a piece of a name and in another case, which is enough for a suggestion but
    // not for a match. The last message is compared only as far as the name.
    const Case refused[] = {
        {"Warm Pad", "quavermill-render: --patch: \"Warm Pad\" names several patches of the bank: \"Lead/Warm Pad\", "
                     "\"Pad/Warm Pad\"\n"},
        {"organ", "quavermill-render: --patch: no patch of the bank is called \"organ\"; did you mean \"Keys/Drawbar "
                  "Organ\"?\n"},
        {"Tuba", "quavermill-render: --patch: no patch file and no patch of the bank is called \"Tuba\""},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        const fs::path out = dir.path() / "refused.wav";
        const RenderRun r = run({"--patch", c.name, mid.string(), out.string()});
        // A name that cannot be resolved counts as a bad input, with status 1, and not as a wrong
        // command line, which ends with 2.
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.output.rfind(c.says, 0), 0u) << r.output;
        EXPECT_FALSE(fs::exists(out));
    }
}
