#pragma once
// The short message in the bytes of one MIDI event, for inputs that carry
// one message per event (a JACK MIDI port): packed as the decoder takes it
// (status + data1 * 256 + data2 * 65536; see midiHandleMessage).
#include <cstddef>

// Returns 1 and sets *packed when the event holds a complete short message:
// a status byte and as many data bytes as its kind has (bytes after them are
// left alone). Returns 0 for anything else: an empty event, data bytes with
// no status byte before them, a message cut short, a system exclusive message.
// A system exclusive message ends at its F7 or, cut off without one, at the
// next status byte other than a real-time one; a short message after it in
// the same event is still read. No state is kept from one event to the next,
// so nothing an event holds can swallow the events after it.
int midiPackEventBytes(const unsigned char* bytes, std::size_t size, unsigned int* packed);
