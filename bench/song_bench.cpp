// Offline rendering of a dense song: 16 channels of sixteenth notes with
// controllers, pitch bend and tempo changes for two minutes, written byte by
// byte. Reports how many times faster than real time it renders, for the
// engine alone with three sounds and for the whole quavermill-render command
// (reading the song, rendering, writing the WAV file), and how fast the song
// is read, as it is and made about 16 MiB long.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "midi/midi.h"
#include "midi_file_builder.h"
#include "offline/offline_render.h"
#include "offline/render_command.h"
#include "offline/song_file.h"
#include "patch_format/patch_file.h"
#include "synth/synth.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPpqn = 480;
constexpr int kBars = 60;  // at about 120 beats a minute: two minutes

// A track written from events at absolute ticks, in ascending order.
class TimedTrack {
public:
    void at(int tick, std::initializer_list<int> bytes)
    {
        track.event(static_cast<std::uint32_t>(tick - last_), bytes);
        last_ = tick;
    }
    void tempoAt(int tick, int microsPerQuarter)
    {
        track.tempo(static_cast<std::uint32_t>(tick - last_), static_cast<std::uint32_t>(microsPerQuarter));
        last_ = tick;
    }
    TrackBuilder track{true};

private:
    int last_ = 0;
};

// The bytes of the song, of kBars or of as many bars as asked.
const std::string& denseSong(int bars = kBars)
{
    static std::map<int, std::string> songs;
    std::string& bytes = songs[bars];
    if (!bytes.empty()) return bytes;
    std::vector<TrackBuilder> tracks;
    TimedTrack conductor;
    const int tempi[3] = {500000, 454545, 555555};  // 120, 132 and 108 beats a minute
    for (int bar = 0; bar < bars; bar += 4) conductor.tempoAt(bar * 4 * kPpqn, tempi[(bar / 4) % 3]);
    conductor.track.end();
    tracks.push_back(conductor.track);

    const int sixteenth = kPpqn / 4;
    for (int channel = 0; channel < 16; ++channel) {
        TimedTrack t;
        for (int step = 0; step < bars * 16; ++step) {
            const int at = step * sixteenth;
            const int note = 36 + (channel * 5 + step * 7) % 48;
            t.at(at, {0x90 | channel, note, 64 + (step % 4) * 16});
            if (channel % 4 == 0) t.at(at + sixteenth / 2, {0xB0 | channel, 74, (step * 9) % 128});
            if (channel == 5) t.at(at + sixteenth / 2, {0xE0 | channel, 0, 32 + (step % 64)});
            t.at(at + sixteenth - 10, {0x80 | channel, note, 0});
        }
        t.track.end();
        tracks.push_back(t.track);
    }
    bytes = midiFile(1, kPpqn, tracks);
    return bytes;
}

std::string gFolder;

void removeFolder()
{
    std::error_code ec;
    if (!gFolder.empty()) fs::remove_all(gFolder, ec);
}

// Writes the song to a file in a fresh folder (removed again at exit, with
// the WAV file the command writes beside it) and returns its path.
std::string writeDenseSong()
{
    static std::string path;
    if (!path.empty()) return path;
    char folder[] = "/tmp/quavermill-bench-XXXXXX";
    if (!mkdtemp(folder)) return {};
    gFolder = folder;
    std::atexit(removeFolder);
    path = gFolder + "/dense.mid";
    std::ofstream out(path, std::ios::binary);
    out << denseSong();
    if (!out.flush()) path.clear();
    return path;
}

// Reading the song from its bytes: the check of every chunk and event, then
// every message taken through the merge of the tracks and the tempo map.
void BM_ReadSong(benchmark::State& state)
{
    const std::string& bytes = denseSong(static_cast<int>(state.range(0)));
    SongFile song;
    std::string problem;
    std::vector<SongEvent> batch(kOfflineBatch);
    std::int64_t events = 0;
    for (auto _ : state) {
        if (!songParse(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), kOfflineSampleRate, &song,
                       &problem)) {
            state.SkipWithError(("unreadable song: " + problem).c_str());
            return;
        }
        SongReader reader(song);
        events = 0;
        while (const int n = reader.read(batch.data(), kOfflineBatch)) {
            benchmark::DoNotOptimize(batch.data());
            events += n;
        }
    }
    state.counters["events"] = static_cast<double>(events);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
}
// Two minutes, and about 16 MiB (nearly five hours).
BENCHMARK(BM_ReadSong)->ArgName("bars")->Arg(kBars)->Arg(7400)->Unit(benchmark::kMillisecond);

// The sounds rendered: the initial sound (one triangle, no filter) and two
// factory patches, one with both oscillators through a moving filter, one
// with vibrato on both oscillators (the pitch changes every sample).
const char* const kSounds[] = {nullptr, "Pad/Warm Pad.json", "Lead/Vibrato Lead.json"};

void BM_RenderSong(benchmark::State& state)
{
    const char* sound = kSounds[state.range(0)];
    state.SetLabel(sound ? sound : "initial sound");
    const std::string path = writeDenseSong();
    SongFile song;
    std::string problem;
    if (path.empty() || !songLoad(path.c_str(), kOfflineSampleRate, &song, &problem)) {
        state.SkipWithError(("no song: " + problem).c_str());
        return;
    }
    static Synth synth;
    static MidiContext midi;
    std::vector<std::int16_t> block(4096);
    std::int64_t samples = 0;
    for (auto _ : state) {
        offlineEngineInit(&synth, &midi);
        if (sound && !patchLoad(&synth, (std::string(FACTORY_BANK) + "/" + sound).c_str())) {
            state.SkipWithError("no factory patch");
            return;
        }
        OfflineRender render;
        offlineRenderStart(&render, &synth, &midi, &song, kOfflineSampleRate / 2);
        while (const int n = offlineRenderNext(&render, block.data(), static_cast<int>(block.size()))) {
            benchmark::DoNotOptimize(block.data());
            samples += n;
        }
    }
    state.counters["events"] = static_cast<double>(songEvents(song).events.size());
    state.counters["song_seconds"] = static_cast<double>(song.lengthSamples) / kOfflineSampleRate;
    // Seconds of sound per second of rendering: times faster than real time.
    state.counters["x_real_time"] =
        benchmark::Counter(static_cast<double>(samples) / kOfflineSampleRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderSong)->ArgName("sound")->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole command, as a user runs it, with the initial sound.
void BM_RenderCommand(benchmark::State& state)
{
    const std::string path = writeDenseSong();
    if (path.empty()) {
        state.SkipWithError("no song");
        return;
    }
    const std::string out = fs::path(path).replace_filename("dense.wav").string();
    std::string args[3] = {"quavermill-render", path, out};
    char* argv[4] = {args[0].data(), args[1].data(), args[2].data(), nullptr};
    double seconds = 0.0;
    for (auto _ : state) {
        if (renderCommand(3, argv) != RENDER_DONE) {
            state.SkipWithError("quavermill-render failed");
            return;
        }
        seconds += static_cast<double>((fs::file_size(out) - 44) / 2) / kOfflineSampleRate;
    }
    state.counters["x_real_time"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderCommand)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
