#pragma once
// One period of a host's audio graph (a JACK period, a plugin's block): the
// MIDI messages of the period handed over one by one with their frame
// offsets, float samples out, on top of the span renderer
// (midi/render_span.h): every message takes effect at its exact frame, as in
// the offline renderer. Audio thread only: nothing here allocates, locks or
// waits.
//
// Output samples are the engine's 16-bit samples divided by 32768, so they
// equal the SDL output and the offline renderer sample for sample.
#include <cstdint>

#include "midi/render_span.h"

struct MidiContext;
struct Synth;

// Messages are rendered in batches of this many, more than a JACK MIDI
// buffer holds (32 KB, 12 bytes an event); a period may still bring any
// number of them.
constexpr int kPeriodBatch = 4096;

// A period being rendered, message by message; 64 KB with its batch, so its
// owner keeps it in static or heap storage, not on the audio thread's stack.
struct PeriodRender {
    MidiContext* midi;
    Synth* synth;
    float* out;
    int frames;
    int done;  // frames rendered so far
    TimedMessage batch[kPeriodBatch];  // messages not yet applied, .sample = frame
    int count;
};

void periodBegin(PeriodRender* period, MidiContext* midi, Synth* synth, float* out, int frames);
// Hands over the message at this frame of the period. Messages come in time
// order; one for a frame already rendered takes effect at the first frame not
// yet rendered, one at or past the period's end at its last frame. None is
// lost, however many there are.
void periodMessage(PeriodRender* period, std::uint32_t frame, unsigned int packed);
// Renders the rest of the period; a period of no frames applies its messages
// at once.
void periodEnd(PeriodRender* period);
