#pragma once
// Rendering a span of samples with MIDI messages placed at their exact
// samples: the engine renders up to a message, the message goes through the
// decoder and the note events it queues are applied at once, and rendering
// goes on. For a renderer that is itself the audio thread and knows the
// messages of the span beforehand: a JACK period and a plugin's block (through
// period_render.h), a song rendered offline (offline/offline_render.h).
#include <cstdint>

struct MidiContext;
struct Synth;

// One short message, packed as the decoder takes it (status + data1 * 256 +
// data2 * 65536), and the sample at which it takes effect.
struct TimedMessage {
    std::int64_t sample;
    unsigned int packed;
};

// Renders `frames` samples into out, the span's first sample being sample
// `start`. The messages, in order of their samples, are applied each before
// the sample it names (one named before the span applies before its first
// sample); a message whose sample lies at or past the end of the span is left
// for the next. Returns how many of the messages were applied. Audio thread
// only: the thread that renders synth.
int midiRenderSpan(MidiContext* midi, Synth* synth, const TimedMessage* messages, int count, std::int64_t start,
                   std::int16_t* out, int frames);
