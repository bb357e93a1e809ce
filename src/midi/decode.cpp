// Decoding of incoming short messages. Runs on the MIDI service's thread; it
// takes no lock and allocates nothing.
#include <atomic>

#include "midi/midi.h"
#include "synth/shared_value.h"
#include "synth/synth.h"

void midiHandleMessage(MidiContext* ctx, unsigned int packed)
{
    const unsigned int status = packed & 0xFFu;
    const unsigned int data1 = (packed >> 8) & 0xFFu;
    const unsigned int data2 = (packed >> 16) & 0xFFu;

    // The channel bits are dropped: all sixteen channels play alike.
    switch (status & 0xF0u) {
    case 0x90:
        if (data2 != 0) {
            synthNoteOn(ctx->synth, static_cast<int>(data1));  // velocity is not used
            return;
        }
        [[fallthrough]];  // a note-on with velocity 0 is a note-off
    case 0x80:
        synthNoteOff(ctx->synth, static_cast<int>(data1));
        return;

    case 0xB0: {
        if (data1 > 127) return;
        const int cc = static_cast<int>(data1);
        if (std::atomic_ref<int>(ctx->learnArmed).load(std::memory_order_acquire) != 0) {
            std::atomic_ref<int>(ctx->learnedCc).exchange(cc, std::memory_order_acq_rel);
        }
        // Learning or not, a bound controller still moves its parameter.
        CcBinding& binding = ctx->ccMap[cc];
        if (std::atomic_ref<int>(binding.bound).load(std::memory_order_acquire) == 0) return;
        float* target = loadShared(binding.target);
        const float min = loadShared(binding.min);
        const float max = loadShared(binding.max);
        if (target) storeShared(*target, static_cast<float>(data2) / 127.0f * (max - min) + min);
        return;
    }

    case 0xE0: {
        const int value = static_cast<int>(data2 * 128 + data1) - 8192;
        storeShared(ctx->synth->pitchBend, static_cast<float>(value) / 8191.0f);
        return;
    }

    default:
        return;  // pressure, program change, system messages
    }
}
