// The MIDI input manager: the device list, the one open input and the
// housekeeping thread. Everything here but midiThread runs on the main thread.
#include "midi_input/midi_input.h"

#include <atomic>
#include <cstring>

#include "midi/message_inbox.h"
#include "platform/midi_service.h"

namespace {

void deliverMessage(void* user, unsigned int packed, std::int64_t time)
{
    auto* ctx = static_cast<MidiContext*>(user);
    // A full inbox is one nothing takes from (the JACK server has gone):
    // the message then goes where it would without one, and is not lost.
    if (ctx->inbox && midiInboxPost(ctx->inbox, packed, time)) return;
    midiHandleMessage(ctx, packed, time);
}

}  // namespace

void midiScanInputs(MidiContext* ctx)
{
    // The open input, if any, is not touched: it stays open and keeps the
    // number it was opened with, even if this scan numbers it differently.
    ctx->deviceCount = 0;
    MidiServicePort ports[kMaxMidiDevices];
    const int count = midiServiceListInputs(ports, kMaxMidiDevices);
    for (int i = 0; i < count; ++i) {
        MidiDevice& dev = ctx->devices[i];
        dev.id = ports[i].id;
        dev.port = ports[i].port;
        static_assert(sizeof dev.name == sizeof ports[i].name);
        std::memcpy(dev.name, ports[i].name, sizeof dev.name);
    }
    ctx->deviceCount = count;
}

void midiDevConnect(MidiContext* ctx, int id, int /*port: every listed input is one port*/)
{
    midiDevDisconnect(ctx);
    MidiServiceInput* input = midiServiceOpenInput(id, deliverMessage, ctx);
    if (!input) return;
    ctx->connectedId = id;
    ctx->connectedPort = 0;
    ctx->handle = input;
}

void midiDevDisconnect(MidiContext* ctx)
{
    if (ctx->handle) {
        // Returns only once the service has stopped calling midiHandleMessage.
        midiServiceCloseInput(static_cast<MidiServiceInput*>(ctx->handle));
        ctx->handle = nullptr;
    }
    ctx->connectedId = -1;
    ctx->connectedPort = -1;
}

void midiClose(MidiContext* ctx) { midiDevDisconnect(ctx); }

// The program's own input port: a port that a sequencer or a patchbay
// connects to, open for as long as the program runs, beside the device chosen
// in the MIDI menu, and decoded like it. When the program plays through JACK,
// its audio client carries the port and applies each message at its frame
// in the period that carries it; the service then opens none, since a second
// "MIDI In" would play its notes a period later.
int midiOpenOwnInput(MidiContext* ctx, MidiOwnPort where)
{
    if (where == MidiOwnPort::AudioClient) return 1;
    if (ctx->ownInput) return 1;
    ctx->ownInput = midiServiceOpenOwnInput(deliverMessage, ctx);
    return ctx->ownInput ? 1 : 0;
}

const char* midiOwnPortName() { return midiServiceOwnPortName(); }

void midiCloseOwnInput(MidiContext* ctx)
{
    // Returns only once the service has stopped calling midiHandleMessage.
    midiServiceCloseInput(static_cast<MidiServiceInput*>(ctx->ownInput));
    ctx->ownInput = nullptr;
}

int midiThread(MidiContext*, const int* running)
{
    std::atomic_ref<int> flag(*const_cast<int*>(running));
    // wait() may return without a change; the loop looks again.
    for (int value = flag.load(std::memory_order_acquire); value != 0; value = flag.load(std::memory_order_acquire)) {
        flag.wait(value, std::memory_order_acquire);
    }
    return 0;
}

void midiStopThread(int* running)
{
    std::atomic_ref<int> flag(*running);
    flag.exchange(0);
    flag.notify_all();
}
