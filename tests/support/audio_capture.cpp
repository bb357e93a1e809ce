/*
 * Reads a file of raw 16-bit samples that may still be growing, and measures pitch and level in
 * it. Positions are sample indexes, so what samplesWritten and waitForStream return can bound the
 * ranges given to frequencyOf and peakOf.
 */
#include "audio_capture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "wait_until.h"

std::vector<std::int16_t> readSamples(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Halving drops an odd last byte, half of a sample still being written: 7 bytes give 3
    // samples.
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

std::size_t samplesWritten(const std::filesystem::path& file)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    return ec ? 0 : static_cast<std::size_t>(size / 2);
}

std::size_t waitForStream(const std::filesystem::path& file, double seconds)
{
    const std::size_t until = samplesWritten(file) + static_cast<std::size_t>(seconds * 48000.0);
    waitUntil([&] { return samplesWritten(file) >= until; }, 60000);
    return samplesWritten(file);
}

double frequencyOf(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to, double rate)
{
    double first = -1, last = -1;
    int crossings = 0;
    for (std::size_t i = from + 1; i < to && i < s.size(); ++i) {
        if (s[i - 1] < 0 && s[i] >= 0) {
            // Samples -100 at 9 and 300 at 10 cross zero at 9 + 100/400 = 9.25.
            const double t = static_cast<double>(i - 1) + -s[i - 1] / static_cast<double>(s[i] - s[i - 1]);
            if (first < 0) first = t;
            last = t;
            ++crossings;
        }
    }
    // 11 crossings span 10 periods; over 1000 samples at 48000 Hz that is 480 Hz.
    return crossings < 2 ? 0.0 : (crossings - 1) * rate / (last - first);
}

int peakOf(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to)
{
    int peak = 0;
    for (std::size_t i = from; i < to && i < s.size(); ++i) peak = std::max(peak, std::abs(static_cast<int>(s[i])));
    return peak;
}
