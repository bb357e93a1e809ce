#include "offline/offline_render.h"

#include <cmath>

#include "midi/midi.h"
#include "synth/random.h"
#include "synth/shared_value.h"
#include "synth/synth.h"

void offlineEngineInit(Synth* synth, MidiContext* midi)
{
    synthInit(synth, static_cast<float>(kOfflineSampleRate));
    midiInit(midi, synth);
    randomReset();
}

double offlineDefaultTail(const Synth* synth)
{
    double release = loadShared(synth->voices[0].ampEnv.release);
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
    const int frames = static_cast<int>(left < capacity ? left : capacity);
    if (frames <= 0) return 0;

    const std::vector<SongEvent>& events = render->song->events;
    int done = 0;
    while (done < frames) {
        // The messages due at this sample. The note events they queue are
        // applied at once (this thread is the renderer), so that any number
        // of messages at one instant fits the note-event queue.
        while (render->next < events.size() && events[render->next].sample <= render->position) {
            midiHandleMessage(render->midi, events[render->next].packed);
            synthApplyEvents(render->synth);
            ++render->next;
        }
        int run = frames - done;
        if (render->next < events.size()) {
            const std::int64_t untilEvent = events[render->next].sample - render->position;
            if (untilEvent < run) run = static_cast<int>(untilEvent);
        }
        synthFillBuffer(render->synth, out + done, run);
        done += run;
        render->position += run;
    }
    return frames;
}
