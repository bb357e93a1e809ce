// The MIDI file reader on arbitrary bytes.
//
// Each input is read with songParse and, written as a file, with songLoad;
// both must agree, message for message. Then:
// - a refused file leaves an empty song and a one-line reason;
// - a song read has its messages, as its reader merges them, in time order, every one a channel message
//   with data bytes of seven bits, at a sample from 0 to kLatestSongSample,
//   none after the song's length;
// - the first samples of the song are rendered through the decoder and the
//   engine, so the sanitizers watch whatever messages a file got through.
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "midi/midi.h"
#include "offline/offline_render.h"
#include "offline/song_file.h"
#include "synth/synth.h"

namespace {

constexpr const char* kInputPath = "fuzz.mid";
constexpr int kRenderedSamples = 512;

void checkSong(const Song& song)
{
    std::int64_t previous = 0;
    for (const SongEvent& e : song.events) {
        FUZZ_CHECK(e.sample >= previous && e.sample <= kLatestSongSample);
        previous = e.sample;
        const unsigned int status = e.packed & 0xFF;
        FUZZ_CHECK(status >= 0x80 && status < 0xF0);
        FUZZ_CHECK((e.packed & 0x808000u) == 0 && (e.packed >> 24) == 0);
        const unsigned int kind = status & 0xF0;
        if (kind == 0xC0 || kind == 0xD0) FUZZ_CHECK((e.packed >> 16) == 0);
    }
    FUZZ_CHECK(song.lengthSamples >= previous && song.lengthSamples <= kLatestSongSample);
}

bool sameSong(const Song& a, const Song& b)
{
    if (a.lengthSamples != b.lengthSamples || a.events.size() != b.events.size()) return false;
    for (std::size_t i = 0; i < a.events.size(); ++i) {
        if (a.events[i].sample != b.events[i].sample || a.events[i].packed != b.events[i].packed) return false;
    }
    return true;
}

// The engine as quavermill-render sets it up; zero-filled and set up afresh
// for every input, so that every input replays the same way.
Synth gSynth;
MidiContext gMidi;

void renderStart(const SongFile& song)
{
    offlineEngineInit(&gSynth, &gMidi);
    OfflineRender render;
    offlineRenderStart(&render, &gSynth, &gMidi, &song, kRenderedSamples);
    std::int16_t out[kRenderedSamples];
    const int n = offlineRenderNext(&render, out, kRenderedSamples);
    FUZZ_CHECK(n > 0 && n <= kRenderedSamples);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzSetUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > kMaxSongFileBytes) return -1;  // refused by design, not worth a run

    SongFile parsed;
    std::string problem;
    const bool ok = songParse(data, size, kOfflineSampleRate, &parsed, &problem);

    fuzzWriteFile(kInputPath, data, size);
    SongFile loaded;
    std::string loadProblem;
    FUZZ_CHECK(songLoad(kInputPath, kOfflineSampleRate, &loaded, &loadProblem) == ok);
    FUZZ_CHECK(loadProblem == (ok ? std::string() : problem));

    if (!ok) {
        FUZZ_CHECK(parsed.bytes.empty() && parsed.tracks.empty() && parsed.lengthSamples == 0);
        FUZZ_CHECK(!problem.empty() && problem.find('\n') == std::string::npos);
        return 0;
    }
    const Song events = songEvents(parsed);
    FUZZ_CHECK(sameSong(events, songEvents(loaded)));
    checkSong(events);
    renderStart(parsed);
    return 0;
}
