#pragma once
// Rendering a song offline: the live program's engine and decoder, driven by
// the song's messages instead of a MIDI input and a sound device. Each message
// goes through the decoder at its exact sample: the engine renders up to the
// message, the message is decoded and applied, and rendering goes on.
#include <cstdint>
#include <memory>

#include "offline/song_file.h"

struct MidiContext;
struct Synth;

constexpr int kOfflineSampleRate = 48000;

// Messages are taken from the song a batch at a time.
constexpr int kOfflineBatch = 256;

struct OfflineRender {
    Synth* synth;
    MidiContext* midi;
    const Song* song;                    // the messages held at once, or null
    std::size_t next;                    // the song's next message, taken into the batch
    std::unique_ptr<SongReader> reader;  // or the messages read from a song file
    SongEvent batch[kOfflineBatch];      // messages taken and not yet applied
    int batched;                         // messages in the batch
    int applied;                         // of them, applied
    bool ended;                          // all the song's messages are taken
    std::int64_t position;               // samples rendered so far
    std::int64_t total;                  // samples to render: the song and its tail
    // The MIDI channels played, bit c for channel c + 1; the channel
    // messages of the others are left out (all sixteen after a start).
    std::uint16_t channels;
};

constexpr std::uint16_t kAllMidiChannels = 0xFFFF;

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

// The same for a song file read, whose messages are taken from its bytes as
// the rendering reaches them. The song must stay as it is while rendered.
void offlineRenderStart(OfflineRender* render, Synth* synth, MidiContext* midi, const SongFile* song,
                        std::int64_t tailSamples);

// Renders the next samples into out, at most capacity. Returns how many;
// 0 once the whole song and its tail are rendered.
int offlineRenderNext(OfflineRender* render, std::int16_t* out, int capacity);
