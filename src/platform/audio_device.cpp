#include "platform/audio_device.h"

#include <SDL.h>

namespace {

SDL_AudioDeviceID gDevice = 0;
AudioFillCallback gCallback = nullptr;

void sdlAudioCallback(void*, Uint8* stream, int bytes)
{
    gCallback(stream, static_cast<unsigned int>(bytes) / sizeof(std::int16_t));
}

}  // namespace

int platformAudioOpen(int sampleRate, int bufferFrames, AudioFillCallback callback)
{
    if (gDevice) return 1;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
    SDL_AudioSpec want{};
    want.freq = sampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = static_cast<Uint16>(bufferFrames);
    want.callback = sdlAudioCallback;
    gCallback = callback;
    // No changes allowed: SDL converts to whatever the hardware wants, so the
    // callback always sees 16-bit mono at the rate asked for.
    gDevice = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (!gDevice) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return 0;
    }
    return 1;
}

void platformAudioStart()
{
    if (gDevice) SDL_PauseAudioDevice(gDevice, 0);
}

void platformAudioStop()
{
    if (gDevice) {
        // Pausing waits for a running callback to finish.
        SDL_LockAudioDevice(gDevice);
        SDL_PauseAudioDevice(gDevice, 1);
        SDL_UnlockAudioDevice(gDevice);
    }
}

void platformAudioClose()
{
    if (!gDevice) return;
    SDL_CloseAudioDevice(gDevice);
    gDevice = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}
