#pragma once
// The sound output's callbacks: they render the next block of the
// synthesizer, on the audio thread.

struct JackArrivals;
struct JackMidiPeriod;
struct MidiInbox;

// SDL: buffer holds frames signed 16-bit mono samples.
void AudioOutputCallback(void* buffer, unsigned int frames);

// JACK: one period into out, with every message of the client's own MIDI
// input applied at its frame offset within the period, and every message of
// the inbox below one period after its arrival, at the frame its arrival
// calls for (arrivals: the span of time the period plays).
void JackPeriodOutputCallback(void* user, const JackMidiPeriod* midi, const JackArrivals* arrivals, float* out,
                              int frames);
// Where the MIDI service's messages wait for the JACK periods
// (MidiContext::inbox) while the program plays through JACK.
MidiInbox* JackPeriodInbox();
