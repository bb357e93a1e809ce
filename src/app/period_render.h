#pragma once
// One period of a host that hands the synthesizer its MIDI events with their
// frame offsets and takes float samples (a JACK client, a plugin): the engine
// renders up to each event, the event is decoded and applied at once, and
// rendering goes on, so that every message takes effect at its exact frame,
// as in the offline renderer. Audio thread only: nothing here allocates,
// locks or waits.
//
// Output samples are the engine's 16-bit samples divided by 32768, so they
// equal the SDL output and the offline renderer sample for sample.
#include <cstdint>

struct MidiContext;
struct Synth;

// A short message at its frame within the period.
struct PeriodEvent {
    std::uint32_t frame;
    unsigned int packed;  // status + data1 * 256 + data2 * 65536
};

// A period being rendered, event by event.
struct PeriodRender {
    Synth* synth;
    MidiContext* midi;
    float* out;
    int frames;
    int done;  // frames rendered so far
};

void periodBegin(PeriodRender* period, Synth* synth, MidiContext* midi, float* out, int frames);
// Renders up to frame, then decodes and applies the message. Events come in
// time order; one for a frame already rendered takes effect at the first
// frame not yet rendered, one at or past the period's end after its last
// frame.
void periodMessage(PeriodRender* period, std::uint32_t frame, unsigned int packed);
// Renders the rest of the period.
void periodEnd(PeriodRender* period);

// The whole period at once: frames samples into out, with count events.
void renderPeriod(Synth* synth, MidiContext* midi, const PeriodEvent* events, int count, float* out, int frames);
