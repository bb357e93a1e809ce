// Cost of one JACK period per output sample: the engine rendering eight held
// notes into floats, with no MIDI event or with pitch bends spread over the
// period (each one ends the engine's block at its frame).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "midi/period_render.h"
#include "midi/midi.h"
#include "synth/synth.h"

namespace {

void BM_Period(benchmark::State& state)
{
    const int frames = static_cast<int>(state.range(0));
    const int bends = static_cast<int>(state.range(1));
    auto synth = std::make_unique<Synth>();
    auto midi = std::make_unique<MidiContext>();
    synthInit(synth.get(), 48000.0f);
    midiInit(midi.get(), synth.get());
    synthSyncVoices(synth.get());
    for (int v = 0; v < kVoiceCount; ++v) synthNoteOn(synth.get(), 48 + 4 * v);
    std::vector<TimedMessage> events;
    for (int i = 0; i < bends; ++i) {
        const auto frame = static_cast<std::uint32_t>(static_cast<long>(i) * frames / bends);
        events.push_back({frame, 0xE0u | ((i % 2 ? 0x50u : 0x30u) << 16)});
    }
    std::vector<float> out(static_cast<std::size_t>(frames));
    static PeriodRender period;
    for (auto _ : state) {
        periodBegin(&period, midi.get(), synth.get(), out.data(), frames);
        for (const TimedMessage& m : events) periodMessage(&period, static_cast<std::uint32_t>(m.sample), m.packed);
        periodEnd(&period);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * frames);
}
BENCHMARK(BM_Period)->ArgNames({"frames", "bends"})->Args({64, 0})->Args({256, 0})->Args({1024, 0})
    ->Args({256, 8})->Args({1024, 32});

}  // namespace
