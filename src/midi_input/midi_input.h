#pragma once
// The MIDI input manager: the list of inputs, the one open input, the
// program's own input port and the housekeeping thread. It opens devices
// through the platform's MIDI service and hands every message they send to
// the decoder (midiHandleMessage).
#include "midi/midi.h"

void midiScanInputs(MidiContext* ctx);
void midiDevConnect(MidiContext* ctx, int id, int port);
void midiDevDisconnect(MidiContext* ctx);
void midiClose(MidiContext* ctx);
// Where the program's own input port ("Quavermill" / "MIDI In") lives.
enum class MidiOwnPort {
    // Opened through the MIDI service, on every backend whose service runs.
    Service,
    // The MIDI input of the program's JACK audio client, which reads it in
    // its process callback and decodes each message at its frame; the MIDI
    // service then opens no port of that name.
    AudioClient,
};
// Opens the program's own input port where given, whose messages are decoded
// like the connected device's. Returns 1, or 0 when no MIDI service could
// open it (the program then runs on without it).
int midiOpenOwnInput(MidiContext* ctx, MidiOwnPort where);
// Closes the own input port, if open.
void midiCloseOwnInput(MidiContext* ctx);
// The own input port's name, "Quavermill:MIDI In": the name its controller
// bindings are kept under, as a device's are under the device's name.
const char* midiOwnPortName();
// Body of the housekeeping thread: sleeps while *running is nonzero (the
// program passes its gRunning), then returns 0. It has nothing to do on a
// clock, so it wakes only when midiStopThread clears the flag.
int midiThread(MidiContext* ctx, const int* running);
// Clears *running and wakes the housekeeping thread waiting on it. Any
// thread but a signal handler.
void midiStopThread(int* running);
