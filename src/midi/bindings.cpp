// Controller bindings: written by the main thread, read by the MIDI thread
// for every control change.
#include <atomic>

#include "midi/midi.h"
#include "synth/shared_value.h"

void midiBindController(MidiContext* ctx, int cc, float* target, float min, float max, int controlId)
{
    if (cc < 0 || cc >= kCcCount || !target) return;
    CcBinding& b = ctx->ccMap[cc];
    storeShared(b.target, target);
    storeShared(b.min, min);
    storeShared(b.max, max);
    storeShared(b.controlId, controlId);
    // Published last: the MIDI thread reads the flag first (acquire).
    std::atomic_ref<int>(b.bound).store(1, std::memory_order_release);
}

void midiUnbindAll(MidiContext* ctx)
{
    for (CcBinding& b : ctx->ccMap) std::atomic_ref<int>(b.bound).store(0, std::memory_order_release);
}
