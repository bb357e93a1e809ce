/*
 * Renders a song in pulls sized by the caller. offlineRenderStart rewinds and fixes the total
 * length; each offlineRenderNext call then moves the sample position and the event index on
 * together, so block sizes may vary between calls.
 */
#include "offline/offline_render.h"

#include <climits>
#include <cmath>

#include "midi/midi.h"
#include "midi/render_span.h"
#include "synth/shared_value.h"
#include "synth/synth.h"

void offlineEngineInit(Synth* synth, MidiContext* midi)
{
    synthInit(synth, static_cast<float>(kOfflineSampleRate));
    midiInit(midi, synth);
}

double offlineDefaultTail(const Synth* synth)
{
    double release = loadShared(synth->voices[0].ampEnv.release);
    // NaN has to be caught here, as it would pass both range comparisons; infinity becomes 0 too,
    // not 3600.
    if (!std::isfinite(release) || release < 0.0) release = 0.0;
    if (release > 3600.0) release = 3600.0;
    return release + 0.01;
}

void offlineRenderStart(OfflineRender* render, Synth* synth, MidiContext* midi, const Song* song,
                        std::int64_t tailSamples)
{
    synthSyncVoices(synth);
    render->synth = synth;
    render->midi = midi;
    render->song = song;
    render->next = 0;
    render->position = 0;
    render->total = song->lengthSamples + (tailSamples > 0 ? tailSamples : 0);
}

int offlineRenderNext(OfflineRender* render, std::int16_t* out, int capacity)
{
    const std::int64_t left = render->total - render->position;
    // Compared in 64 bits before narrowing: 100 samples left with capacity 4096 gives 100.
    const int frames = static_cast<int>(left < capacity ? left : capacity);
    if (frames <= 0) return 0;

    // Every message of the span at its exact sample; those past its end wait.
    const std::vector<SongEvent>& events = render->song->events;
    const std::size_t waiting = events.size() - render->next;
    const int count = waiting < static_cast<std::size_t>(INT_MAX) ? static_cast<int>(waiting) : INT_MAX;
    // Advances only past applied messages: from position 0 with 512 frames, an event at sample 512
    // stays for the next call.
    render->next += static_cast<std::size_t>(
        midiRenderSpan(render->midi, render->synth, events.data() + render->next, count, render->position, out, frames));
    render->position += frames;
    return frames;
}
