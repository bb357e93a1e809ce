#include "app/audio_output.h"

#include <climits>
#include <cstdint>

#include "app/globals.h"
#include "platform/window.h"
#include "ui/frame.h"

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
