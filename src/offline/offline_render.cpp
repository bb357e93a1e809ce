#include "offline/offline_render.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

namespace {

void startWith(OfflineRender* render, Synth* synth, MidiContext* midi, std::int64_t lengthSamples,
               std::int64_t tailSamples)
{
    synthSyncVoices(synth);
    render->synth = synth;
    render->midi = midi;
    render->song = nullptr;
    render->next = 0;
    render->reader.reset();
    render->batched = 0;
    render->applied = 0;
    render->ended = false;
    render->position = 0;
    render->total = lengthSamples + (tailSamples > 0 ? tailSamples : 0);
    render->channels = kAllMidiChannels;
}

// Whether a message is played: system messages always, channel messages of
// the channels chosen.
bool played(const OfflineRender* render, unsigned int packed)
{
    const unsigned int status = packed & 0xFFu;
    if (status < 0x80u || status >= 0xF0u) return true;
    return (render->channels >> (status & 0x0Fu)) & 1u;
}

// Moves the messages not yet applied to the front of the batch and fills the
// rest of it from the song.
void refill(OfflineRender* render)
{
    SongEvent* batch = render->batch;
    const int waiting = render->batched - render->applied;
    if (render->applied > 0) std::memmove(batch, batch + render->applied, sizeof(SongEvent) * waiting);
    render->applied = 0;
    render->batched = waiting;
    if (render->ended || waiting == kOfflineBatch) return;
    const int room = kOfflineBatch - waiting;
    int taken = 0;
    if (render->reader) {
        taken = render->reader->read(batch + waiting, room);
    } else {
        const std::vector<SongEvent>& events = render->song->events;
        const std::size_t left = events.size() - render->next;
        taken = left < static_cast<std::size_t>(room) ? static_cast<int>(left) : room;
        std::copy_n(events.begin() + static_cast<std::ptrdiff_t>(render->next), taken, batch + waiting);
        render->next += static_cast<std::size_t>(taken);
    }
    if (taken < room) render->ended = true;
    // The messages of the channels left out go before anything sees them.
    if (render->channels != kAllMidiChannels) {
        int kept = waiting;
        for (int i = waiting; i < waiting + taken; ++i) {
            if (played(render, batch[i].packed)) batch[kept++] = batch[i];
        }
        taken = kept - waiting;
    }
    render->batched += taken;
}

}  // namespace

void offlineRenderStart(OfflineRender* render, Synth* synth, MidiContext* midi, const Song* song,
                        std::int64_t tailSamples)
{
    startWith(render, synth, midi, song->lengthSamples, tailSamples);
    render->song = song;
}

void offlineRenderStart(OfflineRender* render, Synth* synth, MidiContext* midi, const SongFile* song,
                        std::int64_t tailSamples)
{
    startWith(render, synth, midi, song->lengthSamples, tailSamples);
    render->reader = std::make_unique<SongReader>(*song);
}

int offlineRenderNext(OfflineRender* render, std::int16_t* out, int capacity)
{
    const std::int64_t left = render->total - render->position;
    const int frames = static_cast<int>(left < capacity ? left : capacity);
    if (frames <= 0) return 0;

    // Every message of the span at its exact sample; those past its end wait.
    int done = 0;
    while (done < frames) {
        refill(render);
        const SongEvent* waiting = render->batch + render->applied;
        const int count = render->batched - render->applied;
        const std::int64_t at = render->position + done;
        int span = frames - done;
        if (!render->ended) {
            // A full batch, and more messages may fall at its last sample:
            // the span ends there, where the rendering stops for a message
            // anyway, and the messages due at that sample are taken whole
            // before it goes on.
            const std::int64_t last = waiting[count - 1].sample;
            if (last <= at) {
                // All of the batch is due before this sample, as the span
                // would apply them.
                for (int i = 0; i < count; ++i) {
                    midiHandleMessage(render->midi, waiting[i].packed);
                    synthApplyEvents(render->synth);
                }
                render->applied = render->batched;
                continue;
            }
            if (last - at < span) span = static_cast<int>(last - at);
        }
        render->applied += midiRenderSpan(render->midi, render->synth, waiting, count, at, out + done, span);
        done += span;
    }
    render->position += frames;
    return frames;
}
