#include "app/audio_output.h"

#include <climits>
#include <cstdint>

#include "app/globals.h"
#include "midi/period_render.h"
#include "midi/byte_splitter.h"
#include "platform/jack_audio.h"
#include "platform/window.h"
#include "ui/frame.h"

namespace {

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
    const int n = frames > static_cast<unsigned int>(INT_MAX) ? INT_MAX : static_cast<int>(frames);
    synthFillBuffer(&gSynth, static_cast<std::int16_t*>(buffer), n);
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
