// Note events, parameter edits and rendering on several threads at once, as
// the MIDI input, the main thread and the audio thread do, with and without
// overflowing the note-event queue. Built and run under ThreadSanitizer as
// well, which must report nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/monotonic_clock.h"
#include "synth/shared_value.h"
#include "synth_test_util.h"

namespace {

// A small deterministic generator per thread (the engine's own generator
// belongs to the audio thread).
struct Lcg {
    std::uint32_t state;
    std::uint32_t next(std::uint32_t bound)
    {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % bound;
    }
};

TEST(SynthConcurrency, StormEditsAndRenderingEndWithEveryVoiceFree)
{
    auto owner = makeSynth();
    Synth* s = owner.get();
    std::atomic<bool> stop{false};
    std::atomic<long> rendered{0};

    std::thread audio([&] {
        std::int16_t block[256];
        while (!stop.load(std::memory_order_acquire)) {
            synthFillBuffer(s, block, 256);
            rendered.fetch_add(256, std::memory_order_relaxed);
        }
    });

    // The storm starts once the renderer runs, so that the two overlap.
    auto awaitRenderer = [&] {
        while (rendered.load(std::memory_order_relaxed) == 0) std::this_thread::yield();
    };

    std::thread midi([&] {
        awaitRenderer();
        Lcg r{1};
        for (int i = 0; i < 20000; ++i) {
            const int note = static_cast<int>(r.next(128));
            switch (r.next(4)) {
            case 0:
            case 1: synthNoteOn(s, note); break;
            case 2: synthNoteOff(s, note); break;
            default: storeShared(s->pitchBend, static_cast<float>(r.next(200)) / 100.0f - 1.0f); break;
            }
            if (i % 64 == 0) std::this_thread::yield();
        }
    });

    std::thread ui([&] {
        awaitRenderer();
        Lcg r{2};
        Voice& t = s->voices[0];
        for (int i = 0; i < 4000; ++i) {
            const float u = static_cast<float>(r.next(1000)) / 1000.0f;  // 0..1
            switch (r.next(10)) {
            case 0: storeShared(t.osc[r.next(2)].waveform, static_cast<int>(r.next(7))); break;
            case 1: storeShared(t.osc[1].active, static_cast<int>(r.next(2))); break;
            case 2: storeShared(t.osc[r.next(2)].modRouting[r.next(3)], static_cast<int>(r.next(5))); break;
            case 3: storeShared(t.osc[r.next(2)].modDepth[1], u * 2400.0f - 1200.0f); break;
            case 4: storeShared(t.ampEnv.release, 0.001f + u * 0.2f); break;
            case 5: storeShared(t.ampEnv.sustain, u); break;
            case 6: storeShared(t.filter.active, static_cast<int>(r.next(2))); break;
            case 7: storeShared(t.filter.cutoff, 20.0f + u * 19980.0f); break;
            case 8:
                storeShared(s->lfo[r.next(2)].active, static_cast<int>(r.next(2)));
                storeShared(s->lfo[r.next(2)].waveform, static_cast<int>(r.next(6)));
                break;
            default: storeShared(s->masterVolume, u); break;
            }
            if (i % 16 == 0) synthSyncVoices(s);
            if (i % 500 == 250) synthResetPatch(s);
            // What the panels read for display.
            for (const Voice& v : s->voices) (void)loadShared(v.active);
            (void)loadShared(t.ampEnv.stage);
            if (i % 64 == 0) std::this_thread::yield();
        }
    });

    midi.join();
    ui.join();
    // Let the renderer drain what is queued and play on for a moment.
    const long target = rendered.load() + 48000;
    while (rendered.load() < target) std::this_thread::yield();
    stop.store(true, std::memory_order_release);
    audio.join();

    // All notes off; past the longest release every voice is free.
    synthSyncVoices(s);
    std::int16_t block[512];
    synthFillBuffer(s, block, 1);  // takes whatever is still queued
    for (int n = 0; n < 128; ++n) synthNoteOff(s, n);
    for (int i = 0; i < 48000 / 512; ++i) synthFillBuffer(s, block, 512);
    for (int v = 0; v < kVoiceCount; ++v) EXPECT_EQ(s->voices[v].active, 0) << "voice " << v;
}

// Producers outrun a renderer that rests between blocks, as the audio thread
// does, so the note-event queue overflows again and again. Every producer
// ends each note it starts, so however the queue filled, every voice must be
// free once the last release has run; no final "all notes off" helps here.
// Timed, as live input and the sound device's blocks are: then events wait
// for their samples too, and everything behind them with them.
void overflowingProducersLoseNoNoteOff(bool timed)
{
    auto owner = makeSynth();
    Synth* s = owner.get();
    std::atomic<bool> stop{false};
    std::atomic<long> rendered{0};
    auto now = [timed] { return timed ? monotonicNanoseconds() : 0; };

    std::thread audio([&] {
        std::int16_t block[256];
        while (!stop.load(std::memory_order_acquire)) {
            // The period of 256 samples that ends now (5.3 ms).
            synthFillBuffer(s, block, 256, timed ? now() - 5333333 : 0);
            rendered.fetch_add(256, std::memory_order_relaxed);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
    auto awaitRenderer = [&] {
        while (rendered.load(std::memory_order_relaxed) == 0) std::this_thread::yield();
    };

    constexpr int kProducers = 3;
    constexpr int kRounds = 8;
    constexpr int kBurst = 700;  // note-ons per round, then as many note-offs
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            awaitRenderer();
            Lcg r{static_cast<std::uint32_t>(10 + p)};
            int notes[kBurst];
            for (int round = 0; round < kRounds; ++round) {
                for (int& note : notes) {
                    note = static_cast<int>(r.next(128));
                    synthNoteOn(s, note, 100, now());
                }
                for (int i = 0; i < kBurst; ++i) synthNoteOff(s, notes[(i * 3) % kBurst], now());  // another order
            }
        });
    }
    // The main thread resets and loads patches in between.
    std::thread ui([&] {
        awaitRenderer();
        for (int i = 0; i < 200; ++i) {
            if (i % 2 == 0) synthResetPatch(s);
            else synthResetLoadedState(s);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    for (std::thread& t : producers) t.join();
    ui.join();

    // Past the longest release (0.5 s per unit at the default patch).
    const long target = rendered.load() + 36000;
    while (rendered.load() < target) std::this_thread::yield();
    stop.store(true, std::memory_order_release);
    audio.join();

    const std::uint32_t dropped = synthDroppedNoteOns(s);
    EXPECT_GT(dropped, 0u) << "the queue never overflowed: the test proves nothing";
    EXPECT_LT(dropped, static_cast<std::uint32_t>(kProducers * kRounds * kBurst));
    for (int v = 0; v < kVoiceCount; ++v) {
        EXPECT_EQ(s->voices[v].active, 0) << "voice " << v << " still plays note " << s->voices[v].note;
    }
}

TEST(SynthConcurrency, OverflowingProducersLoseNoNoteOff) { overflowingProducersLoseNoNoteOff(false); }

TEST(SynthConcurrency, OverflowingTimedProducersLoseNoNoteOff) { overflowingProducersLoseNoNoteOff(true); }

}  // namespace
