// Cost of decoding one control change of a bound controller on the MIDI
// input thread: the binding is read as one unit and its parameter set.
#include <benchmark/benchmark.h>

#include <memory>

#include "midi/midi.h"
#include "synth/synth.h"

namespace {

void BM_BoundControlChange(benchmark::State& state)
{
    auto synth = std::make_unique<Synth>();
    synthInit(synth.get(), 48000.0f);
    auto ctx = std::make_unique<MidiContext>();
    midiInit(ctx.get(), synth.get());
    midiBindController(ctx.get(), 74, &synth->voices[0].filter.cutoff, 20.0f, 20000.0f, 400);
    unsigned int value = 0;
    for (auto _ : state) {
        value = (value + 1) & 127u;
        midiHandleMessage(ctx.get(), 0xB0u | (74u << 8) | (value << 16));
    }
    benchmark::DoNotOptimize(synth->voices[0].filter.cutoff);
}
BENCHMARK(BM_BoundControlChange);

}  // namespace
