// Cost of the block renderer per output sample, for one and for eight busy
// voices with both oscillators, the filter and modulation switched on, and
// for eight voices with nothing modulated: the floor of the same sound.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "synth/render.h"
#include "synth/synth.h"

namespace {

constexpr int kBlock = 1024;  // frames per call, as the audio device asks

enum Patch {
    // Modulation of pulse width, gain, cutoff and resonance; the pitch stays
    // put while a note is held.
    STEADY_PITCH = 0,
    // As above, plus vibrato from an LFO on the first oscillator's pitch, so
    // its pitch factor changes every sample.
    VIBRATO = 1,
    // The rich patch: vibrato from an LFO on both oscillators, pulse-width
    // and resonance modulation, a filter envelope on the cutoff (held at its
    // sustain level).
    RICH = 2,
    // The rich patch with the filter envelope kept in its attack and decay:
    // every 5 blocks one more note is struck, stealing the voice played
    // longest, so each voice starts again every 40 blocks (0.85 s, inside
    // the 1 s attack and decay) and no two voices share a cutoff: each
    // voice's cutoff and its tangent move on every sample. Eight voices only:
    // a new strike steals a voice, where a single note would move to a
    // second voice.
    MOVING_CUTOFF = 3,
    // The floor the cases above are measured against: the same voices and
    // oscillators with the least work for the filter and modulation, nothing
    // routed (the filter at a fixed cutoff and resonance, its tangent taken
    // once per voice) and the LFOs switched off.
    FLOOR = 4,
};

constexpr int kRestrikeBlocks = 5;

void strikeNotes(Synth* s, int voices)
{
    for (int v = 0; v < voices; ++v) synthNoteOn(s, 48 + 4 * v);
}

std::unique_ptr<Synth> makeBusySynth(int voices, Patch patch)
{
    std::unique_ptr<Synth> s(new Synth{});
    synthInit(s.get(), 48000.0f);
    Voice& t = s->voices[0];
    t.osc[0].waveform = WAVE_SAW;
    t.osc[1].active = 1;
    t.osc[1].waveform = WAVE_PULSE;
    t.osc[1].gain = 3.0f;
    t.osc[1].octave = -1;
    t.osc[1].detune = 7.0f;
    if (patch != FLOOR) {
        t.osc[1].modRouting[OSC_MOD_PULSE_WIDTH] = MOD_L0;
        t.osc[1].modDepth[OSC_MOD_PULSE_WIDTH] = 0.3f;
        t.osc[1].modRouting[OSC_MOD_GAIN] = MOD_E1;
        t.osc[1].modDepth[OSC_MOD_GAIN] = 1.0f;
    }
    if (patch != STEADY_PITCH && patch != FLOOR) {
        t.osc[0].modRouting[OSC_MOD_PITCH] = MOD_L0;
        t.osc[0].modDepth[OSC_MOD_PITCH] = 25.0f;
    }
    if (patch == RICH || patch == MOVING_CUTOFF) {
        t.osc[1].modRouting[OSC_MOD_PITCH] = MOD_L0;
        t.osc[1].modDepth[OSC_MOD_PITCH] = -18.0f;
        t.osc[1].modRouting[OSC_MOD_PULSE_WIDTH] = MOD_L1;
        t.osc[1].modDepth[OSC_MOD_PULSE_WIDTH] = 0.35f;
    }
    t.modEnv.sustain = 0.4f;
    if (patch == MOVING_CUTOFF) {
        t.modEnv.attack = 0.5f;
        t.modEnv.decay = 0.5f;
        t.modEnv.sustain = 0.0f;
    }
    t.filter.active = 1;
    t.filter.type = FILTER_LP;
    t.filter.cutoff = 1500.0f;
    t.filter.resonance = 0.4f;
    const int lfoOn = patch == FLOOR ? 0 : 1;
    if (patch != FLOOR) {
        t.filter.modRouting = MOD_E1;
        t.filter.modDepth = 2500.0f;
        t.filter.resModRouting = MOD_L1;
        t.filter.resModDepth = 0.3f;
    }
    s->lfo[0] = Lfo{0.0f, 5.0f, WAVE_SINE, lfoOn, 0.0f, 0.0f};
    s->lfo[1] = Lfo{0.0f, patch == RICH || patch == MOVING_CUTOFF ? 3.0f : 0.3f, WAVE_TRIANGLE, lfoOn, 0.0f, 0.0f};
    s->masterVolume = 0.5f;
    synthSyncVoices(s.get());
    strikeNotes(s.get(), voices);
    // Past the attack and decay: the voices sustain from here on. The moving
    // case starts right after a strike instead.
    std::int16_t block[kBlock];
    for (int i = 0; i < 48; ++i) synthFillBuffer(s.get(), block, kBlock);
    if (patch == MOVING_CUTOFF) {
        // Strike the notes again one by one, 5 blocks apart.
        for (int v = 0; v < voices; ++v) {
            synthNoteOn(s.get(), 48 + 4 * v);
            for (int i = 0; i < kRestrikeBlocks; ++i) synthFillBuffer(s.get(), block, kBlock);
        }
    }
    return s;
}

void BM_Render(benchmark::State& state)
{
    const int voices = static_cast<int>(state.range(0));
    const auto patch = static_cast<Patch>(state.range(1));
    auto s = makeBusySynth(voices, patch);
    std::int16_t block[kBlock];
    int blocks = 0, nextNote = 0;
    for (auto _ : state) {
        if (patch == MOVING_CUTOFF && ++blocks == kRestrikeBlocks) {
            synthNoteOn(s.get(), 48 + 4 * nextNote);
            nextNote = (nextNote + 1) % voices;
            blocks = 0;
        }
        synthFillBuffer(s.get(), block, kBlock);
        benchmark::DoNotOptimize(block);
        benchmark::ClobberMemory();
    }
    int busy = 0;
    for (const Voice& v : s->voices) busy += v.active;
    if (busy != voices) state.SkipWithError("voices stopped during the run");
    if (patch == MOVING_CUTOFF) {
        for (int v = 0; v < voices; ++v) {
            const int stage = s->voices[v].modEnv.stage;
            if (stage != ENV_ATTACK && stage != ENV_DECAY) state.SkipWithError("the filter envelope stopped moving");
        }
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    // Seconds per output sample (shown with an SI prefix, e.g. "95n" = 95 ns).
    state.counters["time_per_sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_Render)
    ->ArgNames({"voices", "patch"})
    ->ArgsProduct({{1, 8}, {STEADY_PITCH, VIBRATO, RICH}})
    ->Args({8, MOVING_CUTOFF})
    ->Args({8, FLOOR});


// One oscillator alone (no filter, no modulation, sustaining voices from C5
// up, where a band-limited saw corrects a jump every 92 samples or fewer):
// naive or band-limited, saw or pulse; and the same voices without an
// oscillator, whose cost the two share (the oscillator's own cost is the
// difference).
enum OscillatorCase { NO_OSCILLATOR = 0, NAIVE = 1, BAND_LIMITED = 2 };

void BM_Oscillator(benchmark::State& state)
{
    const int voices = static_cast<int>(state.range(0));
    const int waveform = static_cast<int>(state.range(1));
    const auto which = static_cast<OscillatorCase>(state.range(2));
    std::unique_ptr<Synth> s(new Synth{});
    synthInit(s.get(), 48000.0f);
    Voice& t = s->voices[0];
    t.osc[0].waveform = waveform;
    t.osc[0].dutyCycle = 0.3f;
    t.osc[0].active = which != NO_OSCILLATOR;
    t.osc[0].bandLimited = which == BAND_LIMITED;
    t.ampEnv.attack = 0.001f;
    t.ampEnv.sustain = 1.0f;
    synthSyncVoices(s.get());
    for (int v = 0; v < voices; ++v) synthNoteOn(s.get(), 72 + 3 * v);
    std::int16_t block[kBlock];
    for (int i = 0; i < 8; ++i) synthFillBuffer(s.get(), block, kBlock);
    for (auto _ : state) {
        synthFillBuffer(s.get(), block, kBlock);
        benchmark::DoNotOptimize(block);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.counters["time_per_sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_Oscillator)
    ->ArgNames({"voices", "waveform", "case"})
    ->ArgsProduct({{1, 8}, {WAVE_SAW}, {NO_OSCILLATOR, NAIVE, BAND_LIMITED}})
    ->ArgsProduct({{1, 8}, {WAVE_PULSE}, {NAIVE, BAND_LIMITED}});

// The same on the renderer built for the plain x86-64 instruction set, which
// runs where the processor lacks AVX2.
void BM_RenderPlainBuild(benchmark::State& state)
{
    renderUseWideKernel(false);
    BM_Render(state);
    renderUseWideKernel(true);
}

BENCHMARK(BM_RenderPlainBuild)
    ->ArgNames({"voices", "patch"})
    ->Args({1, STEADY_PITCH})
    ->Args({8, RICH})
    ->Args({8, MOVING_CUTOFF})
    ->Args({8, FLOOR});

}  // namespace
