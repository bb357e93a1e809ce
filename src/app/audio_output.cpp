#include "app/audio_output.h"

#include <climits>
#include <cstdint>

#include "app/globals.h"
#include "app/period_render.h"
#include "midi/message_bytes.h"
#include "platform/jack_audio.h"

void AudioOutputCallback(void* buffer, unsigned int frames)
{
    const int n = frames > static_cast<unsigned int>(INT_MAX) ? INT_MAX : static_cast<int>(frames);
    synthFillBuffer(&gSynth, static_cast<std::int16_t*>(buffer), n);
}

void JackPeriodOutputCallback(void*, const JackMidiPeriod* midi, float* out, int frames)
{
    // JACK's process thread alone uses it.
    static PeriodRender period;
    periodBegin(&period, &gMidi, &gSynth, out, frames);
    const int count = jackMidiEventCount(midi);
    for (int i = 0; i < count; ++i) {
        JackMidiEvent event;
        unsigned int packed = 0;
        if (jackMidiEventAt(midi, i, &event) && midiPackEventBytes(event.bytes, event.size, &packed)) {
            periodMessage(&period, event.frame, packed);
        }
    }
    periodEnd(&period);
}
