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
