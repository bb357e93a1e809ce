// Two MIDI inputs at once (the connected device and the program's own port,
// each on its own service thread) decoding into one synthesizer while the
// renderer runs and the main thread arms and completes MIDI learn. Built and
// run under ThreadSanitizer as well, which must report nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "midi/midi.h"
#include "synth/param_taper.h"
#include "synth/shared_value.h"
#include "synth/synth.h"
#include "wait_until.h"

namespace {

unsigned int pack(unsigned int status, unsigned int data1, unsigned int data2)
{
    return status | (data1 << 8) | (data2 << 16);
}

struct Lcg {
    std::uint32_t state;
    std::uint32_t next(std::uint32_t bound)
    {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % bound;
    }
};

struct Rig {
    Rig()
    {
        synthInit(synth.get(), 48000.0f);
        midiInit(ctx.get(), synth.get());
    }
    std::unique_ptr<Synth> synth = std::make_unique<Synth>();
    std::unique_ptr<MidiContext> ctx = std::make_unique<MidiContext>();
};

// Every message of both senders reaches the note-event queue exactly once,
// each sender's in the order it sent them. One sender plays note-ons, the
// other note-offs (both ways of writing one), so the consumer can tell them
// apart by kind.
TEST(MidiConcurrency, TwoSendersLoseNothingAndKeepTheirOrder)
{
    Rig rig;
    constexpr int kEach = 20000;
    std::atomic<int> taken[2] = {0, 0};  // events consumed per sender
    std::atomic<bool> done{false};
    int misordered = 0, foreign = 0;

    std::thread consumer([&] {
        int expectOn = 0, expectOff = 127;
        NoteEvent ev;
        for (;;) {
            if (!noteEventPop(&rig.synth->events, &ev)) {
                if (done.load(std::memory_order_acquire) && !noteEventPop(&rig.synth->events, &ev)) return;
                std::this_thread::yield();
                continue;
            }
            if (ev.kind == NOTE_EVENT_ON) {
                misordered += ev.note != expectOn;
                expectOn = (ev.note + 1) % 128;
                taken[0].fetch_add(1, std::memory_order_release);
            } else if (ev.kind == NOTE_EVENT_OFF) {
                misordered += ev.note != expectOff;
                expectOff = (ev.note + 127) % 128;
                taken[1].fetch_add(1, std::memory_order_release);
            } else {
                ++foreign;
            }
        }
    });

    // Each sender keeps at most a quarter of the queue outstanding, so that
    // none of its messages meets a full queue.
    const auto sender = [&](int which) {
        for (int i = 0; i < kEach; ++i) {
            while (i - taken[which].load(std::memory_order_acquire) >= 256) std::this_thread::yield();
            if (which == 0) {
                midiHandleMessage(rig.ctx.get(), pack(0x90 | (i % 16), i % 128, 1 + i % 127));
            } else {
                const unsigned int note = 127 - i % 128;
                midiHandleMessage(rig.ctx.get(), i % 2 ? pack(0x80 | (i % 16), note, 64) : pack(0x95, note, 0));
            }
        }
    };
    std::thread a(sender, 0), b(sender, 1);
    a.join();
    b.join();
    done.store(true, std::memory_order_release);
    consumer.join();

    EXPECT_EQ(taken[0].load(), kEach);
    EXPECT_EQ(taken[1].load(), kEach);
    EXPECT_EQ(misordered, 0);
    EXPECT_EQ(foreign, 0);
}

// Notes, a bound controller and pitch bend from two senders while learn is
// armed, the renderer plays and the main thread completes learn again and
// again: every value that lands is one a sender sent, learn only ever reports
// a controller that was moved, and once both senders have released their
// notes every voice falls free.
TEST(MidiConcurrency, TwoSendersWithLearnArmedLeaveTheEngineConsistent)
{
    Rig rig;
    Synth* s = rig.synth.get();
    MidiContext* ctx = rig.ctx.get();
    storeShared(s->voices[0].ampEnv.release, 0.01f);
    synthSyncVoices(s);
    float& cutoff = s->voices[0].filter.cutoff;
    float& volume = s->masterVolume;
    midiBindController(ctx, 20, &cutoff, 20.0f, 20000.0f, 400);
    midiBindController(ctx, 7, &volume, 0.0f, 1.0f, 300);
    std::atomic_ref<int>(ctx->learnArmed).exchange(1);

    std::atomic<bool> stop{false};
    std::atomic<long> rendered{0};
    std::thread audio([&] {
        std::int16_t block[128];
        while (!stop.load(std::memory_order_acquire)) {
            synthFillBuffer(s, block, 128);
            rendered.fetch_add(128, std::memory_order_release);
        }
    });
    const auto awaitRenderer = [&](long samples) {
        const long target = rendered.load(std::memory_order_acquire) + samples;
        while (rendered.load(std::memory_order_acquire) < target) std::this_thread::yield();
    };
    awaitRenderer(1);

    // Sender 0 (a device) plays notes 36..59 on channel 1, sender 1 (a
    // sequencer on the own port) 60..83 on channel 10.
    const auto sender = [&](int which) {
        Lcg r{static_cast<std::uint32_t>(7 + which)};
        const unsigned int channel = which ? 9u : 0u;
        const unsigned int low = which ? 60u : 36u;
        for (int i = 0; i < 20000; ++i) {
            const unsigned int note = low + r.next(24);
            switch (r.next(6)) {
            case 0:
            case 1: midiHandleMessage(ctx, pack(0x90 | channel, note, 1 + r.next(127))); break;
            case 2: midiHandleMessage(ctx, pack(0x80 | channel, note, 0)); break;
            case 3: midiHandleMessage(ctx, pack(0xB0 | channel, which ? 7 : 20, r.next(128))); break;
            case 4: midiHandleMessage(ctx, pack(0xE0 | channel, r.next(128), r.next(128))); break;
            default: midiHandleMessage(ctx, pack(0xB0 | channel, 20 + which, r.next(128))); break;
            }
            if (i % 32 == 0) std::this_thread::yield();
        }
    };

    std::set<int> learned;
    std::atomic<int> learns{0};
    std::thread a(sender, 0), b(sender, 1);
    std::thread frameLoop([&] {
        // Learn completes as the frame loop does it, and is armed again.
        while (!stop.load(std::memory_order_acquire)) {
            const int cc = std::atomic_ref<int>(ctx->learnedCc).exchange(-1);
            if (cc >= 0) {
                learned.insert(cc);
                learns.fetch_add(1);
                std::atomic_ref<int>(ctx->learnArmed).exchange(0);
                std::atomic_ref<int>(ctx->learnArmed).exchange(1);
            }
            synthSyncVoices(s);
            std::this_thread::yield();
        }
    });
    a.join();
    b.join();

    // The storm may have filled the queue for a moment; once it has drained,
    // both senders release every note they could have played.
    awaitRenderer(4096);
    for (unsigned int n = 0; n < 24; ++n) {
        midiHandleMessage(ctx, pack(0x80, 36 + n, 0));
        midiHandleMessage(ctx, pack(0x99, 60 + n, 0));
    }
    awaitRenderer(48000 / 4);
    // The frame loop takes the learn the senders' controllers left, however
    // late a busy machine runs it.
    waitUntil([&] { return learns.load() > 0; }, 60000);
    stop.store(true, std::memory_order_release);
    audio.join();
    frameLoop.join();

    for (int v = 0; v < kVoiceCount; ++v) EXPECT_EQ(s->voices[v].active, 0) << "voice " << v;
    EXPECT_FALSE(learned.empty()) << "learn never completed";
    for (int cc : learned) EXPECT_TRUE(cc == 7 || cc == 20 || cc == 21) << cc;

    // The bound parameters hold a value of their controller's scale: the
    // cutoff's along its exponential taper.
    const Taper cutoffTaper = paramTaper(kFilterParams[FILTER_PARAM_CUTOFF]);
    bool onScale = false;
    for (unsigned int v = 0; v < 128; ++v) {
        onScale = onScale || cutoff == midiControllerTaperedValue(v, cutoffTaper, 20.0f, 20000.0f);
    }
    EXPECT_TRUE(onScale) << cutoff;
    onScale = false;
    for (int v = 0; v < 128; ++v) onScale = onScale || volume == static_cast<float>(v) / 127.0f;
    EXPECT_TRUE(onScale) << volume;
    onScale = false;
    for (int v = -8192; v < 8192; ++v) onScale = onScale || s->pitchBend == static_cast<float>(v) / 8191.0f;
    EXPECT_TRUE(onScale) << s->pitchBend;
}

}  // namespace
