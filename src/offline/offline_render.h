#pragma once
// Rendering a song offline: the live program's engine and decoder, driven by
// the song's messages instead of a MIDI input and a sound device. Each message
// goes through the decoder at its exact sample: the engine renders up to the
// message, the message is decoded and applied, and rendering goes on.
#include <cstdint>

#include "offline/song_file.h"

struct MidiContext;
struct Synth;

constexpr int kOfflineSampleRate = 48000;

struct OfflineRender {
    Synth* synth;
    MidiContext* midi;
    const Song* song;
    std::size_t next;       // the song's next event
    std::int64_t position;  // samples rendered so far
    std::int64_t total;     // samples to render: the song and its tail
};

// Sets synth and midi up as the live program starts them (the initial sound,
// no device, no controller bindings; the synthesizer's own generator of the
// noise and sample-and-hold sources at its start), so that the same inputs
// always give the same samples.
void offlineEngineInit(Synth* synth, MidiContext* midi);

// Seconds after the last event that let every release of the current sound
// end: the amplitude envelope's release time (a release falls by at most
// 1.0) and a little more.
double offlineDefaultTail(const Synth* synth);

// Starts rendering song with tailSamples after its end. The current sound of
// synth (voice 0, the LFOs and the master settings) is copied to every voice
// first.
void offlineRenderStart(OfflineRender* render, Synth* synth, MidiContext* midi, const Song* song,
                        std::int64_t tailSamples);

// Renders the next samples into out, at most capacity. Returns how many;
// 0 once the whole song and its tail are rendered.
int offlineRenderNext(OfflineRender* render, std::int16_t* out, int capacity);
