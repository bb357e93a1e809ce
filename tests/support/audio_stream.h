#pragma once
// The program's sound as SDL's disk audio driver writes it: raw signed 16-bit
// mono samples at 48000 Hz, appended in real time.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

constexpr double kRate = 48000.0;

std::vector<std::int16_t> readSamples(const std::filesystem::path& file);
// Samples written so far (the stream's position now).
std::size_t samplesWritten(const std::filesystem::path& file);
// Frequency from the rising zero crossings in [from, to), interpolated
// between samples; 0 with fewer than two crossings.
double frequencyOf(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to, double rate);
// The largest magnitude in [from, to).
int peakOf(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to);
// What the program printed, less the notice SDL's disk audio driver prints
// itself when it starts.
std::string ownOutput(const std::string& log);
