#pragma once
// The sound stream that SDL's disk audio driver writes (raw signed 16-bit
// mono samples, in real time) as a test reads it back.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

// Every whole sample of the file so far; empty when it cannot be read.
std::vector<std::int16_t> readSamples(const std::filesystem::path& file);
// How many samples the file holds so far: the stream position now.
std::size_t samplesWritten(const std::filesystem::path& file);
// Lets the stream play on: waits until the file holds `seconds` of sound
// (at 48000 samples a second) more than at the call, for at most a minute,
// and returns the stream position then. A busy machine writes the stream
// late, so a test that holds a note or lets one ring out for a stretch of
// the stream waits for the stream, not for the clock.
std::size_t waitForStream(const std::filesystem::path& file, double seconds);

// Frequency from the rising zero crossings in [from, to), interpolated
// between samples; 0 with fewer than two crossings.
double frequencyOf(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to, double rate);
// The largest magnitude in [from, to).
int peakOf(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to);
