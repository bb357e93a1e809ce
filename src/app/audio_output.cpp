#include "app/audio_output.h"

#include <climits>
#include <cstdint>

#include "app/globals.h"

void AudioOutputCallback(void* buffer, unsigned int frames)
{
    const int n = frames > static_cast<unsigned int>(INT_MAX) ? INT_MAX : static_cast<int>(frames);
    synthFillBuffer(&gSynth, static_cast<std::int16_t*>(buffer), n);
}
