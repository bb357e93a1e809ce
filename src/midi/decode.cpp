// Decoding of incoming short messages. Runs on the MIDI service's thread; it
// takes no lock and allocates nothing. A bound controller's binding is read
// again while the main thread is rewriting it (see CcBinding).
#include <atomic>
#include <cstdint>
#include <thread>

#include "midi/midi.h"
#include "synth/shared_value.h"
#include "synth/synth.h"

namespace {

constexpr int kSustainPedalCc = 64;
constexpr int kAllSoundOffCc = 120;
constexpr int kResetAllControllersCc = 121;
constexpr int kAllNotesOffCc = 123;  // 124 to 127 imply it

struct BindingSnapshot {
    float* target;
    float min;
    float max;
    Taper taper;
};

template <class T>
T readField(const T& field)
{
    return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_acquire);
}

// Target and range of one binding as one unit. The main thread keeps the
// sequence count odd only for the four stores of a rewrite, so a retry is
// rare and short; should it ever catch the main thread preempted midway, the
// thread gives its time slice away instead of spinning it out.
BindingSnapshot readBinding(const CcBinding& binding)
{
    std::atomic_ref<int> sequence(const_cast<int&>(binding.sequence));
    for (unsigned int attempt = 1;; ++attempt) {
        const int before = sequence.load(std::memory_order_acquire);
        if ((before & 1) == 0) {
            // Acquire on each field: a field of a newer rewrite brings the odd
            // count with it, so the check below cannot miss that rewrite.
            const BindingSnapshot b{readField(binding.target), readField(binding.min), readField(binding.max),
                                    Taper{readField(binding.taper.kind), readField(binding.taper.min),
                                          readField(binding.taper.max)}};
            if (sequence.load(std::memory_order_relaxed) == before) return b;
        }
        if (attempt % 64 == 0) std::this_thread::yield();
    }
}

// The controllers a player expects to work without learning anything: the
// sustain pedal and the channel mode messages (all channels alike).
void playerController(MidiContext* ctx, int cc, unsigned int value, std::int64_t time)
{
    switch (cc) {
    case kSustainPedalCc: synthSustainPedal(ctx->synth, value >= 64, time); return;
    case kAllSoundOffCc: synthAllSoundOff(ctx->synth, time); return;
    case kResetAllControllersCc:
        storeShared(ctx->synth->pitchBend, 0.0f);
        synthSustainPedal(ctx->synth, 0, time);
        return;
    default:
        // All notes off, and omni off / on, mono and poly mode, which imply it.
        if (cc >= kAllNotesOffCc) synthAllNotesOff(ctx->synth, time);
        return;
    }
}

}  // namespace

void midiHandleMessage(MidiContext* ctx, unsigned int packed, std::int64_t time)
{
    const unsigned int status = packed & 0xFFu;
    const unsigned int data1 = (packed >> 8) & 0xFFu;
    const unsigned int data2 = (packed >> 16) & 0xFFu;

    // The channel bits are dropped: all sixteen channels play alike.
    switch (status & 0xF0u) {
    case 0x90:
        if (data2 != 0) {
            synthNoteOn(ctx->synth, static_cast<int>(data1), static_cast<int>(data2), time);
            return;
        }
        [[fallthrough]];  // a note-on with velocity 0 is a note-off
    case 0x80:
        synthNoteOff(ctx->synth, static_cast<int>(data1), time);
        return;

    case 0xB0: {
        if (data1 > 127) return;
        const int cc = static_cast<int>(data1);
        if (std::atomic_ref<int>(ctx->learnArmed).load(std::memory_order_acquire) != 0) {
            std::atomic_ref<int>(ctx->learnedCc).exchange(cc, std::memory_order_acq_rel);
        }
        // Learning or not, a bound controller still moves its parameter;
        // a binding the user learned wins over what a controller means by
        // itself.
        CcBinding& binding = ctx->ccMap[cc];
        if (std::atomic_ref<int>(binding.bound).load(std::memory_order_acquire) == 0) {
            playerController(ctx, cc, data2, time);
            return;
        }
        const BindingSnapshot b = readBinding(binding);
        if (b.target) storeShared(*b.target, midiControllerTaperedValue(data2, b.taper, b.min, b.max));
        return;
    }

    case 0xE0: {
        const int value = static_cast<int>(data2 * 128 + data1) - 8192;
        storeShared(ctx->synth->pitchBend, static_cast<float>(value) / 8191.0f);
        return;
    }

    case 0xC0:
        // Reading a patch file is the main thread's work: only the request is left for it.
        if (data1 > 127) return;
        std::atomic_ref<int>(ctx->programRequest).exchange(static_cast<int>(data1) + 1, std::memory_order_acq_rel);
        return;

    default:
        return;  // pressure, system messages
    }
}
