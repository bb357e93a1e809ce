#include "synth/blep.h"

#include <bit>
#include <cmath>
#include <complex>
#include <vector>

#include "synth/fft.h"
#include "synth/synth.h"

namespace blep {
namespace {

// The low-pass the corrections band-limit to: its cutoff as a fraction of
// half the sample rate, and the Kaiser window's shape. Over 16 taps they
// put the stop band just below half the sample rate, where the images that
// would fold back begin (README: the alias margins measured).
constexpr double kCutoff = 0.75;
constexpr double kKaiserBeta = 7.0;

double besselI0(double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 50; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

Tables build()
{
    constexpr int length = kBlepTaps * kBlepPhases;
    // The windowed sinc at kBlepPhases points per sample.
    std::vector<double> impulse(length);
    const double centre = 0.5 * (length - 1);
    for (int i = 0; i < length; ++i) {
        const double t = (i - centre) / kBlepPhases;  // samples
        const double x = M_PI * kCutoff * t;
        const double sinc = x == 0.0 ? 1.0 : std::sin(x) / x;
        const double r = (i - centre) / centre;
        const double window = besselI0(kKaiserBeta * std::sqrt(std::fmax(0.0, 1.0 - r * r))) / besselI0(kKaiserBeta);
        impulse[i] = sinc * window;
    }
    // Its minimum-phase twin, through the folded real cepstrum.
    constexpr std::size_t n = std::bit_ceil(static_cast<std::size_t>(16 * length));
    std::vector<std::complex<double>> x(n);
    for (int i = 0; i < length; ++i) x[i] = impulse[i];
    fftInPlace(x, false);
    for (std::complex<double>& c : x) c = std::log(std::fmax(std::abs(c), 1e-100));
    fftInPlace(x, true);
    for (std::size_t i = 0; i < n; ++i) {
        const double c = x[i].real() / static_cast<double>(n);
        x[i] = i == 0 || i == n / 2 ? c : (i < n / 2 ? 2.0 * c : 0.0);
    }
    fftInPlace(x, false);
    for (std::complex<double>& c : x) c = std::exp(c);
    fftInPlace(x, true);
    // Its integral, the band-limited step, scaled to end at 1; the
    // corrections are the step less 1 and their integral, in samples.
    std::vector<double> step(length + 1);
    double sum = 0.0;
    for (int i = 0; i < length; ++i) {
        step[i] = sum;
        sum += x[i].real();
    }
    step[length] = sum;
    std::vector<double> residual(length + 1), ramp(length + 1);
    double integral = 0.0;
    for (int i = 0; i <= length; ++i) {
        residual[i] = step[i] / sum - 1.0;
        ramp[i] = integral;
        integral += residual[i] / kBlepPhases;
    }
    const double end = ramp[length];
    Tables t{};
    for (int i = 0; i <= kBlepPhases; ++i) {
        for (int k = 0; k < kBlepTaps; ++k) {
            const int point = k * kBlepPhases + i;
            t.step[i][k] = static_cast<float>(residual[point]);
            t.ramp[i][k] = static_cast<float>(ramp[point] - end);
        }
    }
    t.rampEnd = static_cast<float>(end);
    return t;
}

const Tables gTables = build();

// Waveform values and slopes (per cycle) at a phase 0..1.
float valueAt(int shape, float phase, float duty)
{
    switch (shape) {
    case WAVE_TRIANGLE: return phase < 0.5f ? 4.0f * phase - 1.0f : 3.0f - 4.0f * phase;
    case WAVE_SAW: return 2.0f * phase - 1.0f;
    case WAVE_RAMP: return 1.0f - 2.0f * phase;
    case WAVE_PULSE: return phase < duty ? 1.0f : -1.0f;
    default: return 0.0f;
    }
}
float slopeAt(int shape, float phase)
{
    switch (shape) {
    case WAVE_TRIANGLE: return phase < 0.5f ? 4.0f : -4.0f;
    case WAVE_SAW: return 2.0f;
    case WAVE_RAMP: return -2.0f;
    default: return 0.0f;
    }
}

// The corrections of the corners and jumps a phase passes on its way from
// `from` (at time t0) to `to` (at time t1, beyond 1 when it wrapped), times
// in samples after the sample before this one.
void addBreaks(float* out, int stride, int shape, float from, float to, float t0, float t1, float increment,
               float duty)
{
    const float span = to - from;
    auto at = [&](float q, float height, float slope) {
        if (!(q > from && q <= to)) return;
        const float t = span > 0.0f ? t0 + (q - from) / span * (t1 - t0) : t1;
        addCorrection(out, stride, 1.0f - t, height, slope);
    };
    switch (shape) {
    case WAVE_TRIANGLE:
        at(0.5f, 0.0f, -8.0f * increment);
        at(1.0f, 0.0f, 8.0f * increment);
        at(1.5f, 0.0f, -8.0f * increment);
        break;
    case WAVE_SAW: at(1.0f, -2.0f, 0.0f); break;
    case WAVE_RAMP: at(1.0f, 2.0f, 0.0f); break;
    case WAVE_PULSE:
        at(duty, -2.0f, 0.0f);
        at(1.0f, 2.0f, 0.0f);
        at(1.0f + duty, -2.0f, 0.0f);
        break;
    default: break;
    }
}

}  // namespace

const Tables& tables() { return gTables; }

void addCorrection(float* out, int stride, float ago, float height, float slope)
{
    const float pos = (ago >= 0.0f ? (ago <= 1.0f ? ago : 1.0f) : 0.0f) * static_cast<float>(kBlepPhases);
    int i = static_cast<int>(pos);
    if (i > kBlepPhases - 1) i = kBlepPhases - 1;
    const float f = pos - static_cast<float>(i);
    const Tables& t = gTables;
    const float* s0 = t.step[i];
    const float* s1 = t.step[i + 1];
    const float* r0 = t.ramp[i];
    const float* r1 = t.ramp[i + 1];
    // A jump alone (saw, ramp, pulse), a corner alone (triangle), or both
    // (sync), worked out for all taps, then added.
    float c[kBlepTaps];
    if (slope == 0.0f) {
        for (int k = 0; k < kBlepTaps; ++k) c[k] = height * (s0[k] + (s1[k] - s0[k]) * f);
    } else if (height == 0.0f) {
        for (int k = 0; k < kBlepTaps; ++k) c[k] = slope * (r0[k] + (r1[k] - r0[k]) * f);
    } else {
        for (int k = 0; k < kBlepTaps; ++k) {
            c[k] = height * (s0[k] + (s1[k] - s0[k]) * f) + slope * (r0[k] + (r1[k] - r0[k]) * f);
        }
    }
    for (int k = 0; k < kBlepTaps; ++k) out[k * stride] += c[k];
}

void addDiscontinuities(float* out, int stride, int shape, float before, float after, bool wrapped, float increment,
                        float dutyBefore, float duty, bool reset, float resetAgo)
{
    if (shape == WAVE_PULSE && (before < dutyBefore) != (before < duty)) {
        // The pulse width moved past the phase: the jump from the last sample's value.
        addCorrection(out, stride, 1.0f, valueAt(shape, before, duty) - valueAt(shape, before, dutyBefore), 0.0f);
    }
    if (!reset) {
        addBreaks(out, stride, shape, before, wrapped ? after + 1.0f : after, 0.0f, 1.0f, increment, duty);
        return;
    }
    // Up to the reset, the jump and corner there, and on from phase 0.
    const float resetAt = 1.0f - resetAgo;
    float reached = before + increment * resetAt;
    addBreaks(out, stride, shape, before, reached, 0.0f, resetAt, increment, duty);
    if (reached >= 1.0f) reached -= std::floor(reached);
    addCorrection(out, stride, resetAgo, valueAt(shape, 0.0f, duty) - valueAt(shape, reached, duty),
                  (slopeAt(shape, 0.0f) - slopeAt(shape, reached)) * increment);
    addBreaks(out, stride, shape, 0.0f, after, resetAt, 1.0f, increment, duty);
}

}  // namespace blep
