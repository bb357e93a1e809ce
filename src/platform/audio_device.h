#pragma once
// The sound output: one device playing signed 16-bit mono samples, filled by
// a callback on the audio thread.
#include <cstdint>

// Receives the sample memory to fill and the number of frames (one frame is
// one sample, the stream being mono).
using AudioFillCallback = void (*)(void* buffer, unsigned int frames);

// Opens the default output device. Returns 1 on success, 0 when no device
// could be opened (the program then runs silently).
int platformAudioOpen(int sampleRate, int bufferFrames, AudioFillCallback callback);
void platformAudioStart();
// After this returns the callback is not running and will not be called.
void platformAudioStop();
void platformAudioClose();
