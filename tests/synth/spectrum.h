#pragma once
// Spectra of rendered sound for the engine tests: the FFT (synth/fft.h) of
// a Blackman-Harris-windowed stretch, its magnitude per bin, and the measure
// of aliasing: how far the strongest component that is no harmonic of the
// note lies below the fundamental.
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

#include "synth/fft.h"

namespace spectrum {

// Magnitudes of bins 0 .. n/2 of samples [first, first + n) (n a power of
// two), under a four-term Blackman-Harris window (side lobes 92 dB down).
inline std::vector<double> magnitudes(const std::vector<std::int16_t>& samples, std::size_t first, std::size_t n)
{
    std::vector<std::complex<double>> x(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double a = 2.0 * M_PI * static_cast<double>(i) / static_cast<double>(n - 1);
        const double w = 0.35875 - 0.48829 * std::cos(a) + 0.14128 * std::cos(2 * a) - 0.01168 * std::cos(3 * a);
        x[i] = w * samples[first + i];
    }
    fftInPlace(x, false);
    std::vector<double> m(n / 2 + 1);
    for (std::size_t k = 0; k < m.size(); ++k) m[k] = std::abs(x[k]);
    return m;
}

// The strongest magnitude within `width` bins of frequency f.
inline double peakNear(const std::vector<double>& m, double f, double binHz, double width = 4)
{
    const double centre = f / binHz;
    double peak = 0.0;
    for (long k = std::lround(centre - width); k <= std::lround(centre + width); ++k) {
        if (k >= 0 && k < static_cast<long>(m.size())) peak = std::fmax(peak, m[static_cast<std::size_t>(k)]);
    }
    return peak;
}

// Decibels from the fundamental f0 down to the strongest component that
// lies more than `width` bins (plus the spread of a pitch that moves by the
// fraction `spread` either way) from every multiple of f0, above the first
// `width` bins (the constant part).
inline double aliasMarginDb(const std::vector<double>& m, double f0, double binHz, double spread = 0.0, double width = 6)
{
    const double fundamental = peakNear(m, f0, binHz);
    double strongest = 1e-12;
    for (std::size_t k = static_cast<std::size_t>(width) + 1; k < m.size(); ++k) {
        const double f = static_cast<double>(k) * binHz;
        const double h = std::round(f / f0);
        const double allowed = width * binHz + h * f0 * spread;
        if (h >= 1 && std::fabs(f - h * f0) <= allowed) continue;
        if (h < 1 && f <= width * binHz) continue;
        strongest = std::fmax(strongest, m[k]);
    }
    return 20.0 * std::log10(fundamental / strongest);
}

}  // namespace spectrum
