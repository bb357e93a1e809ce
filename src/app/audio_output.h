#pragma once
// The sound device's callback: renders the next block of the synthesizer.

// buffer holds frames signed 16-bit mono samples.
void AudioOutputCallback(void* buffer, unsigned int frames);
