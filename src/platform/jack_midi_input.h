#pragma once
// A MIDI input port of a JACK client of its own, read in JACK's process
// callback: each event's bytes exactly as JACK hands them over, chunks of a
// long system exclusive message and malformed events included. The MIDI
// service reads its JACK inputs through this instead of RtMidi's JACK
// backend, which joins every event after an F0 into one message until an
// event ends in F7 and so goes deaf when none does (see midi_service.cpp).
//
// Nothing here prints; JACK's own messages go wherever
// jack_set_error_function and jack_set_info_function send them (the MIDI
// service swallows them).
#include <cstddef>
#include <cstdint>

struct JackMidiInput;

// Receives one event's bytes, on JACK's process thread, event by event in
// order, with the time of its frame in the period on the program's clock
// (platform/jack_clock.h; 0 when JACK could not say): where the event lies
// in the period, not when the period happens to be processed. It must not
// block, allocate or take locks.
using JackMidiEventCallback = void (*)(void* user, const unsigned char* bytes, std::size_t size, std::int64_t time);

// Opens a JACK client clientName (JACK numbers the name when a client of
// that name exists), registers the MIDI input port portName, starts
// delivering its events to callback and, when source is not null, connects
// the output port of that full name to it. Never starts a JACK server.
// Returns null when there is no JACK server or any step fails.
JackMidiInput* jackMidiInputOpen(const char* clientName, const char* portName, const char* source,
                                 JackMidiEventCallback callback, void* user);

// Leaves the process graph and closes the client. When this returns, the
// callback is not running and will not be called again. Null is allowed.
void jackMidiInputClose(JackMidiInput* input);
