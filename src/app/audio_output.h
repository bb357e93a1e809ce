#pragma once
// The sound output's callbacks: they render the next block of the
// synthesizer, on the audio thread.

struct JackMidiPeriod;

// SDL: buffer holds frames signed 16-bit mono samples.
void AudioOutputCallback(void* buffer, unsigned int frames);

// JACK: one period into out, with every message of the client's own MIDI
// input applied at its frame offset within the period.
void JackPeriodOutputCallback(void* user, const JackMidiPeriod* midi, float* out, int frames);
