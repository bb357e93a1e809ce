// Controller bindings: written by the main thread, read by the MIDI thread
// for every control change (see CcBinding for how a rewrite is published).
#include <atomic>
#include <cstring>

#include "midi/midi.h"
#include "synth/params.h"

namespace {

template <class T>
void publishField(T& field, T value)
{
    // Release: a reader that sees this value also sees the odd count stored
    // before it, so it cannot take a half-rewritten binding for a whole one.
    std::atomic_ref<T>(field).store(value, std::memory_order_release);
}

}  // namespace

void midiBindController(MidiContext* ctx, int cc, float* target, float min, float max, int controlId)
{
    if (!ctx || cc < 0 || cc >= kCcCount || !target) return;
    // A range from a mapping file may reach far beyond what the control
    // offers; its ends are held to what the engine plays, so that every
    // controller value lands there too (the value is linear between them).
    Taper taper = taperOver(TAPER_LINEAR, min, max);
    if (const SoundParam* p = soundParamByControl(controlId)) {
        min = paramHold(*p->field, min);
        max = paramHold(*p->field, max);
        taper = paramTaper(*p->field);
    }
    CcBinding& b = ctx->ccMap[cc];
    std::atomic_ref<int> sequence(b.sequence);
    const int before = sequence.load(std::memory_order_relaxed);  // this thread is the only writer
    sequence.store(before | 1, std::memory_order_relaxed);  // odd: being rewritten
    publishField(b.target, target);
    publishField(b.min, min);
    publishField(b.max, max);
    publishField(b.controlId, controlId);
    publishField(b.taper.kind, taper.kind);
    publishField(b.taper.min, taper.min);
    publishField(b.taper.max, taper.max);
    // Even again and different from before: the fields are whole.
    sequence.store(static_cast<int>(static_cast<unsigned int>(before | 1) + 1u), std::memory_order_release);
    // Published last: the MIDI thread reads the flag first (acquire).
    std::atomic_ref<int>(b.bound).store(1, std::memory_order_release);
}

void midiUnbindController(MidiContext* ctx, int cc)
{
    if (!ctx || cc < 0 || cc >= kCcCount) return;
    std::atomic_ref<int>(ctx->ccMap[cc].bound).store(0, std::memory_order_release);
}

void midiUnbindAll(MidiContext* ctx)
{
    if (!ctx) return;
    for (CcBinding& b : ctx->ccMap) std::atomic_ref<int>(b.bound).store(0, std::memory_order_release);
    std::memset(ctx->ccEdited, 0, sizeof ctx->ccEdited);
}
