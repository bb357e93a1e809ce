#include "app/audio_output.h"

#include <climits>
#include <cmath>
#include <cstdint>

#include "app/globals.h"
#include "midi/byte_splitter.h"
#include "midi/message_inbox.h"
#include "midi/period_render.h"
#include "platform/jack_audio.h"
#include "platform/monotonic_clock.h"
#include "platform/window.h"
#include "synth/shared_value.h"
#include "ui/frame.h"

namespace {

// The block the device asks for now plays what arrived during the block
// period that ends now: each timed note event lands one period after its
// arrival, at the sample that its place within that period calls for. A note
// thus comes as late as every other, however it fell between two callbacks,
// where without a time it would wait for the next callback, from none to a
// whole period.
//
// Callbacks need not come evenly. The first block, and one after a late
// callback, takes what arrived before its period on its first sample (the
// renderer never goes back in time); a callback that comes early, or a
// second one at once, has a period that reaches back into the last block's,
// where every event has been applied already; a callback that asks for fewer
// frames has a shorter period. An event that arrives while a block renders
// (its time lies past the block's end) waits for the next block. So nothing
// waits longer than about one period, and order is kept throughout.
std::int64_t blockStart(std::int64_t now, int frames)
{
    const float rate = loadShared(gSynth.sampleRate);
    if (!(rate > 0.0f)) return 0;
    return now - std::llround(static_cast<double>(frames) * 1e9 / static_cast<double>(rate));
}

// A message of the JACK input on its way into the period, at the frame of
// the event it came in.
struct JackEventMessages {
    PeriodRender* period;
    std::uint32_t frame;
};

void toPeriod(void* user, unsigned int packed)
{
    const auto* at = static_cast<const JackEventMessages*>(user);
    periodMessage(at->period, at->frame, packed);
}

// The MIDI service's messages for the JACK period (a keyboard chosen in the
// MIDI menu: a JACK client of its own, or the ALSA sequencer).
MidiInbox gInbox;

// The oldest message of the inbox that arrived before the period's span of
// arrivals ended, and the frame it goes on: its place in that span, as the
// SDL output places a note one block after its arrival. One that arrived
// before the span (the first period, a late one) goes on the first frame;
// without a span, every message goes on it. A message that arrived later
// waits for the next period, and so does everything after it.
bool nextArrival(const JackArrivals& arrivals, int frames, MidiInbox::Message* message, std::uint32_t* frame)
{
    if (!midiInboxPeek(&gInbox, message)) return false;
    *frame = 0;
    const std::int64_t span = arrivals.end - arrivals.start;
    if (arrivals.start <= 0 || span <= 0 || message->time <= arrivals.start) return true;
    if (message->time >= arrivals.end) return false;
    const std::int64_t at = (message->time - arrivals.start) * frames / span;
    *frame = static_cast<std::uint32_t>(at < frames ? at : frames - 1);
    return true;
}

// The period's next event of the own port, from index *next on.
bool nextEvent(const JackMidiPeriod* midi, int count, int* next, JackMidiEvent* event)
{
    while (*next < count) {
        if (jackMidiEventAt(midi, (*next)++, event)) return true;
    }
    return false;
}

}  // namespace

MidiInbox* JackPeriodInbox() { return &gInbox; }

void AudioOutputCallback(void* buffer, unsigned int frames)
{
    const std::int64_t now = monotonicNanoseconds();
    const int n = frames > static_cast<unsigned int>(INT_MAX) ? INT_MAX : static_cast<int>(frames);
    synthFillBuffer(&gSynth, static_cast<std::int16_t*>(buffer), n, blockStart(now, n));
    // The frame loop sleeps while nothing it shows changes; what this block
    // changed (a voice started or ended, an envelope stage moved on, a
    // controller set a parameter) wakes it to draw at once. A few dozen
    // atomic loads per block, and a wake only in the blocks with a change.
    static SharedShown seen;  // this thread's only
    if (uiSharedShownChanged(&seen, &gSynth, &gMidi)) platformWakeFrameLoop();
}

void JackPeriodOutputCallback(void*, const JackMidiPeriod* midi, const JackArrivals* arrivals, float* out, int frames)
{
    // JACK's process thread alone uses these. The own port's bytes are split
    // into messages as every other input's are (a system exclusive message
    // ends at its F7 or at the next status byte, even in a later event).
    static PeriodRender period;
    static MidiByteSplitter splitter;
    static SharedShown seen;
    periodBegin(&period, &gMidi, &gSynth, out, frames);
    // The own port's events at their frames, and the inbox's messages at the
    // frames their arrival calls for, merged in frame order (at one frame,
    // the inbox's first: they arrived a period earlier).
    const int count = jackMidiEventCount(midi);
    int next = 0;
    JackMidiEvent event;
    MidiInbox::Message message;
    std::uint32_t frame = 0;
    bool haveEvent = nextEvent(midi, count, &next, &event);
    bool haveMessage = nextArrival(*arrivals, frames, &message, &frame);
    while (haveEvent || haveMessage) {
        if (haveMessage && (!haveEvent || frame <= event.frame)) {
            periodMessage(&period, frame, message.packed);
            midiInboxPop(&gInbox);
            haveMessage = nextArrival(*arrivals, frames, &message, &frame);
        } else {
            JackEventMessages at{&period, event.frame};
            midiSplitEvent(&splitter, event.bytes, event.size, toPeriod, &at);
            haveEvent = nextEvent(midi, count, &next, &event);
        }
    }
    periodEnd(&period);
    // As after an SDL block: wake the frame loop when this period changed
    // what it shows.
    if (uiSharedShownChanged(&seen, &gSynth, &gMidi)) platformWakeFrameLoop();
}
