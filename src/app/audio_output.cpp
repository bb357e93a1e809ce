#include "app/audio_output.h"

#include <climits>
#include <cmath>
#include <cstdint>

#include "app/globals.h"
#include "midi/period_render.h"
#include "midi/byte_splitter.h"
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

}  // namespace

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

void JackPeriodOutputCallback(void*, const JackMidiPeriod* midi, float* out, int frames)
{
    // JACK's process thread alone uses these. The input's bytes are split
    // into messages as every other input's are (a system exclusive message
    // ends at its F7 or at the next status byte, even in a later event).
    static PeriodRender period;
    static MidiByteSplitter splitter;
    static SharedShown seen;
    periodBegin(&period, &gMidi, &gSynth, out, frames);
    const int count = jackMidiEventCount(midi);
    for (int i = 0; i < count; ++i) {
        JackMidiEvent event;
        if (!jackMidiEventAt(midi, i, &event)) continue;
        JackEventMessages at{&period, event.frame};
        midiSplitEvent(&splitter, event.bytes, event.size, toPeriod, &at);
    }
    periodEnd(&period);
    // As after an SDL block: wake the frame loop when this period changed
    // what it shows.
    if (uiSharedShownChanged(&seen, &gSynth, &gMidi)) platformWakeFrameLoop();
}
