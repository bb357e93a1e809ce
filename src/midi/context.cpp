// A MIDI context's set-up, apart from any device: the synthesizer it drives,
// no input open, no controller bound and MIDI learn idle. The plugin and the
// offline renderer use it without the input manager.
#include <atomic>
#include <cstring>

#include "midi/midi.h"

int midiInit(MidiContext* ctx, Synth* synth)
{
    ctx->synth = synth;
    ctx->handle = nullptr;
    ctx->ownInput = nullptr;
    ctx->inbox = nullptr;
    ctx->connectedId = -1;
    ctx->connectedPort = -1;
    ctx->deviceCount = 0;
    std::atomic_ref<int>(ctx->learnArmed).exchange(0);
    std::atomic_ref<int>(ctx->learnedCc).exchange(-1);
    for (CcBinding& binding : ctx->ccMap) std::atomic_ref<int>(binding.bound).store(0, std::memory_order_release);
    std::memset(ctx->ccEdited, 0, sizeof ctx->ccEdited);
    return 1;
}
