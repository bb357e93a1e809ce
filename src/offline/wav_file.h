#pragma once
// WAV files of signed 16-bit mono samples, written with libsndfile through
// the program's safe file writer: the file appears under its name only once
// it is complete, and a failure leaves whatever stood there before.
#include <cstdint>

// Fills out with up to capacity samples and returns how many it wrote; 0
// ends the file, a negative value abandons it.
using WavSampleSource = int (*)(std::int16_t* out, int capacity, void* user);

// Writes the samples that source gives, at sampleRate, to path. Returns 1, or
// 0 when the file could not be written (errno then tells why, where the
// system said).
int wavWriteMono16(const char* path, int sampleRate, WavSampleSource source, void* user);
