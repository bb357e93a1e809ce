#pragma once
// One period of a host that hands the synthesizer its MIDI messages with
// their frame offsets and takes float samples (a JACK client, a plugin), on
// top of the span renderer (midi/render_span.h): every message takes effect
// at its exact frame, as in the offline renderer. Audio thread only: nothing
// here allocates, locks or waits.
//
// Output samples are the engine's 16-bit samples divided by 32768, so they
// equal the SDL output and the offline renderer sample for sample.
#include <cstdint>

#include "midi/render_span.h"

struct MidiContext;
struct Synth;

// Messages are handed over one by one and rendered in batches of this many,
// more than a JACK MIDI buffer holds (32 KB, 12 bytes an event); a period may
// still bring any number of them.
constexpr int kPeriodBatch = 4096;

// A period being rendered, message by message; 64 KB with its batch, so the
// JACK output keeps its one in static storage.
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
// yet rendered, one at or past the period's end at its last frame. Should
// more than a batch of them share one frame, those beyond the batch take
// effect a frame later; none is lost. (A period of no frames takes none.)
void periodMessage(PeriodRender* period, std::uint32_t frame, unsigned int packed);
// Renders the rest of the period, applying what is left.
void periodEnd(PeriodRender* period);

// A whole period at once: frames float samples into out, with `count`
// messages whose .sample is their frame in the period, in time order, as
// midiRenderSpan takes them (one before the period applies before its first
// frame; those at or past its end are left for the next). Returns how many
// were applied.
int renderPeriod(MidiContext* midi, Synth* synth, const TimedMessage* messages, int count, float* out, int frames);
