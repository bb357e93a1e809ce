#include "midi/render_span.h"

#include "midi/midi.h"
#include "synth/synth.h"

int midiRenderSpan(MidiContext* midi, Synth* synth, const TimedMessage* messages, int count, std::int64_t start,
                   std::int16_t* out, int frames)
{
    if (frames <= 0) return 0;
    const std::int64_t end = start + frames;
    int next = 0;
    std::int64_t at = start;
    while (at < end) {
        // The messages due at this sample. Their note events are applied at
        // once (this thread is the renderer), so any number of messages at
        // one instant fits the note-event queue.
        while (next < count && messages[next].sample <= at) {
            midiHandleMessage(midi, messages[next].packed);
            synthApplyEvents(synth);
            ++next;
        }
        std::int64_t until = end;
        if (next < count && messages[next].sample < until) until = messages[next].sample;
        synthFillBuffer(synth, out + (at - start), static_cast<int>(until - at));
        at = until;
    }
    return next;
}
