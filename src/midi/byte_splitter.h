#pragma once
// MIDI bytes into short messages, by MIDI's own rules for its byte stream.
// A MIDI service hands over its input as events: runs of bytes that should
// each be one whole message, but need not be. A long system exclusive
// message arrives in several events, the later ones without a status byte;
// a sender may leave one unterminated, or send bytes at random. Whatever
// came before, the next status byte starts afresh, so an input can never be
// left deaf:
//
// - A real-time byte (F8 to FF) is a message of its own, passed on at once
//   wherever it stands, even inside a system exclusive message or between a
//   status byte and its data; it changes nothing else.
// - F0 starts a system exclusive message, whose bytes are dropped. It ends
//   at F7, or at any other status byte (80 to F6), which then starts its own
//   message. It goes on from one event into the next.
// - 80 to EF start a channel message of two data bytes (C0 to DF: one).
//   Within an event, further data bytes repeat the last channel status
//   (running status).
// - F1 and F3 take one data byte, F2 two, F6 none; F4, F5 and an F7 outside
//   a system exclusive message start nothing. Each of them ends running
//   status, as F0 does.
// - A data byte that belongs to no message is dropped.
// - The end of an event drops a message still short of data bytes and ends
//   running status; only a system exclusive message carries over.
//
// No allocation and no lock: it runs on the MIDI service's threads,
// including JACK's process thread.
#include <cstddef>

// What one input carries from one event to the next. Zero-initialised: no
// system exclusive message under way.
struct MidiByteSplitter {
    bool inSysEx;
};

// Receives each short message, packed as status + data1 * 256 + data2 * 65536
// (missing data bytes are 0).
using MidiShortMessageSink = void (*)(void* user, unsigned int packed);

// Splits one event's bytes and passes every whole short message, in order,
// to sink. bytes may be null when size is 0.
void midiSplitEvent(MidiByteSplitter* splitter, const unsigned char* bytes, std::size_t size,
                    MidiShortMessageSink sink, void* user);
