// The program's own MIDI input port: a port that a sequencer or a patchbay
// connects to, open for as long as the program runs, beside the device chosen
// in the MIDI menu. Main thread only.
#include "midi/midi.h"
#include "platform/midi_service.h"

namespace {

void deliverOwnMessage(void* user, unsigned int packed)
{
    midiHandleMessage(static_cast<MidiContext*>(user), packed);
}

}  // namespace

int midiOpenOwnInput(MidiContext* ctx)
{
    if (ctx->ownInput) return 1;
    ctx->ownInput = midiServiceOpenOwnInput(deliverOwnMessage, ctx);
    return ctx->ownInput ? 1 : 0;
}

void midiCloseOwnInput(MidiContext* ctx)
{
    // Returns only once the service has stopped calling midiHandleMessage.
    midiServiceCloseInput(static_cast<MidiServiceInput*>(ctx->ownInput));
    ctx->ownInput = nullptr;
}
