// Rebinding a controller while its messages stream in, as learn completion or
// a device's mapping file does on the main thread while the MIDI input thread
// decodes. Built and run under ThreadSanitizer as well, which must report
// nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "midi/midi.h"
#include "synth/shared_value.h"
#include "synth/synth.h"

namespace {

unsigned int controlChange(unsigned int cc, unsigned int value) { return 0xB0u | (cc << 8) | (value << 16); }

struct Range {
    float min;
    float max;
    bool holds(float v) const { return v >= min && v <= max; }
};

TEST(BindingConcurrency, ARebindNeverPairsOneControlsTargetWithTheOthersRange)
{
    auto synth = std::make_unique<Synth>();
    synthInit(synth.get(), 48000.0f);
    auto ctx = std::make_unique<MidiContext>();
    midiInit(ctx.get(), synth.get());

    // Two controls whose ranges do not overlap, so that any mix of one
    // binding's target with the other's range writes a value outside both.
    float& cutoff = synth->voices[0].filter.cutoff;
    float& volume = synth->masterVolume;
    constexpr Range kCutoff{20.0f, 20000.0f};
    constexpr Range kVolume{0.0f, 1.0f};
    storeShared(cutoff, 1000.0f);
    storeShared(volume, 0.5f);
    constexpr int kCc = 74;
    midiBindController(ctx.get(), kCc, &cutoff, kCutoff.min, kCutoff.max, 400);

    std::atomic<bool> stop{false};
    std::atomic<long> messages{0};
    std::atomic<long> switches{0};  // messages that drove another target than the one before
    long outside = 0;
    float badCutoff = 1000.0f, badVolume = 0.5f;

    std::thread midiInput([&] {
        unsigned int value = 0;
        float lastCutoff = loadShared(cutoff);
        float lastVolume = loadShared(volume);
        int lastWritten = 0;  // 0 cutoff, 1 volume
        while (!stop.load(std::memory_order_acquire)) {
            value = (value + 37) % 128;
            midiHandleMessage(ctx.get(), controlChange(kCc, value));
            // Only this thread writes the two parameters, so what it reads
            // back is what the message wrote.
            const float c = loadShared(cutoff);
            const float v = loadShared(volume);
            const int written = c != lastCutoff ? 0 : v != lastVolume ? 1 : -1;  // -1: unbound just then
            if (written >= 0 && written != lastWritten) {
                switches.fetch_add(1, std::memory_order_relaxed);
                lastWritten = written;
            }
            lastCutoff = c;
            lastVolume = v;
            if (!kCutoff.holds(c) || !kVolume.holds(v)) {
                if (outside++ == 0) {
                    badCutoff = c;
                    badVolume = v;
                }
                storeShared(cutoff, 1000.0f);
                storeShared(volume, 0.5f);
                lastCutoff = 1000.0f;
                lastVolume = 0.5f;
            }
            messages.fetch_add(1, std::memory_order_relaxed);
        }
    });

    // Rebind until the decoder has followed a good many of the rebinds, which
    // it only does while both threads really run side by side.
    while (messages.load(std::memory_order_relaxed) == 0) std::this_thread::yield();
    constexpr long kSwitches = 100000;
    // A deadline for a machine too busy to run both at once, looked at every
    // 1024 rebinds so that the clock does not slow the race.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    long rebinds = 0;
    while (switches.load(std::memory_order_relaxed) < kSwitches &&
           (rebinds % 1024 != 0 || std::chrono::steady_clock::now() < deadline)) {
        if (rebinds % 2 == 0) {
            midiBindController(ctx.get(), kCc, &volume, kVolume.min, kVolume.max, 300);
        } else {
            midiBindController(ctx.get(), kCc, &cutoff, kCutoff.min, kCutoff.max, 400);
        }
        // Now and then every binding goes, as when a device's file is loaded.
        if (rebinds % 1000 == 999) midiUnbindAll(ctx.get());
        ++rebinds;
    }
    stop.store(true, std::memory_order_release);
    midiInput.join();

    EXPECT_EQ(outside, 0) << "first bad pair: cutoff " << badCutoff << ", volume " << badVolume;
    EXPECT_GE(switches.load(), kSwitches / 100)
        << "the decoder followed only " << switches.load() << " of " << rebinds << " rebinds in "
        << messages.load() << " messages";
}

}  // namespace
