// Band-limited oscillators, hard sync and ring modulation, measured from the
// spectra and waveforms of rendered notes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "spectrum.h"
#include "synth/render.h"
#include "synth/synth.h"
#include "synth_test_util.h"

namespace {

constexpr float kRate = 48000.0f;
constexpr std::size_t kFft = 16384;
constexpr int kSettle = 4096;  // samples before the measured stretch

double noteHz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// What modulates the oscillator under test.
enum class Motion { None, PulseWidth, Pitch, Bend, Sync };

struct AliasCase {
    int note;
    int waveform;
    float duty;
    Motion motion;
    bool bandLimited;
    double atLeastDb;  // the margin must be at least this
    double belowDb;    // ... and below this (the aliasing the naive form shows)
};

// The sound of a case: the oscillator under test alone (osc1 under sync,
// behind a silent osc0 that drives it), flat envelope, no filter.
std::vector<std::int16_t> renderCase(const AliasCase& c, double* f0, double* spread)
{
    auto s = makeSynth(kRate);
    Voice& t = s->voices[0];
    flatAmpEnvelope(s.get());
    Oscillator& o = c.motion == Motion::Sync ? t.osc[1] : t.osc[0];
    o.active = 1;
    o.waveform = c.waveform;
    o.dutyCycle = c.duty;
    o.gain = 4.0f;
    o.bandLimited = c.bandLimited ? 1 : 0;
    *f0 = noteHz(c.note);
    *spread = 0.0;
    // LFO 0 at `rate` moving modulation slot `slot` by `depth`.
    auto lfoOn = [&](float rate, int slot, float depth) {
        s->lfo[0].active = 1;
        s->lfo[0].rate = rate;
        o.modRouting[slot] = MOD_L0;
        o.modDepth[slot] = depth;
    };
    switch (c.motion) {
    case Motion::None: break;
    case Motion::PulseWidth: lfoOn(0.7f, OSC_MOD_PULSE_WIDTH, 0.3f); break;
    case Motion::Pitch:
        // A slow vibrato of 8 cents either way: the harmonics spread by as
        // much (the measured stretch sees a third of its cycle).
        lfoOn(1.0f, OSC_MOD_PITCH, 8.0f);
        *spread = std::pow(2.0, 8.0 / 1200.0) - 1.0;
        break;
    case Motion::Bend:
        s->pitchBend = 0.37f;  // of 2 semitones
        *f0 *= std::pow(2.0, 0.37 * 2.0 / 12.0);
        break;
    case Motion::Sync:
        // Oscillator 1 an octave and a fourth above, restarted with oscillator 0.
        t.osc[0].active = 1;
        t.osc[0].gain = 0.0f;
        o.octave = 1;
        o.detune = 500.0f;
        s->oscSync = 1;
        break;
    }
    synthSyncVoices(s.get());
    synthNoteOn(s.get(), c.note, 127);
    return render(s.get(), kSettle + static_cast<int>(kFft));
}

// Every alias at least 60 dB below the fundamental up to C7, 48 dB at C8,
// with the switch on, under pulse-width and pitch modulation, bends and
// sync; the naive waveforms (switch off) alias far more.
TEST(BandLimit, AliasesStayBelowTheFundamental)
{
    const AliasCase cases[] = {
        // note, waveform, duty, motion, band-limited, at least, below
        {96, WAVE_SAW, 0.5f, Motion::None, false, 0, 25},
        {96, WAVE_PULSE, 0.5f, Motion::None, false, 0, 25},
        {84, WAVE_TRIANGLE, 0.5f, Motion::None, false, 0, 55},
        {96, WAVE_SAW, 0.5f, Motion::Sync, false, 0, 25},
        {60, WAVE_SAW, 0.5f, Motion::None, true, 60, 999},
        {84, WAVE_SAW, 0.5f, Motion::None, true, 60, 999},
        {96, WAVE_SAW, 0.5f, Motion::None, true, 60, 999},
        {108, WAVE_SAW, 0.5f, Motion::None, true, 48, 999},
        {96, WAVE_RAMP, 0.5f, Motion::None, true, 60, 999},
        {108, WAVE_RAMP, 0.5f, Motion::None, true, 48, 999},
        {60, WAVE_PULSE, 0.5f, Motion::None, true, 60, 999},
        {96, WAVE_PULSE, 0.5f, Motion::None, true, 60, 999},
        {96, WAVE_PULSE, 0.25f, Motion::None, true, 60, 999},
        {108, WAVE_PULSE, 0.25f, Motion::None, true, 48, 999},
        {60, WAVE_TRIANGLE, 0.5f, Motion::None, true, 60, 999},
        {96, WAVE_TRIANGLE, 0.5f, Motion::None, true, 60, 999},
        {108, WAVE_TRIANGLE, 0.5f, Motion::None, true, 48, 999},
        {96, WAVE_PULSE, 0.5f, Motion::PulseWidth, true, 60, 999},
        {84, WAVE_SAW, 0.5f, Motion::Pitch, true, 60, 999},
        {96, WAVE_PULSE, 0.5f, Motion::Pitch, true, 60, 999},
        {96, WAVE_SAW, 0.5f, Motion::Bend, true, 60, 999},
        {96, WAVE_PULSE, 0.25f, Motion::Bend, true, 60, 999},
        {84, WAVE_SAW, 0.5f, Motion::Sync, true, 60, 999},
        {96, WAVE_SAW, 0.5f, Motion::Sync, true, 60, 999},
        {96, WAVE_PULSE, 0.5f, Motion::Sync, true, 60, 999},
        {96, WAVE_TRIANGLE, 0.5f, Motion::Sync, true, 60, 999},
    };
    for (const AliasCase& c : cases) {
        double f0 = 0.0, spread = 0.0;
        const std::vector<std::int16_t> out = renderCase(c, &f0, &spread);
        const std::vector<double> m = spectrum::magnitudes(out, kSettle, kFft);
        const double margin = spectrum::aliasMarginDb(m, f0, kRate / kFft, spread);
        const char* const motions[] = {"", " pwm", " vibrato", " bend", " sync"};
        SCOPED_TRACE(::testing::Message() << "note " << c.note << " waveform " << c.waveform << " duty " << c.duty
                                          << motions[static_cast<int>(c.motion)]
                                          << (c.bandLimited ? " band-limited" : " naive") << ": " << margin << " dB");
        EXPECT_GE(margin, c.atLeastDb);
        EXPECT_LT(margin, c.belowDb);
    }
}

// Oscillator 1 synced to oscillator 0 repeats with oscillator 0's period,
// whatever its own pitch: at 44 kHz, A4 is 100 samples long.
TEST(BandLimit, SyncedOscillatorTakesThePeriodOfOscillatorZero)
{
    for (bool bandLimited : {false, true}) {
        for (bool sync : {false, true}) {
            auto s = makeSynth(44000.0f);
            Voice& t = s->voices[0];
            flatAmpEnvelope(s.get());
            t.osc[0].gain = 0.0f;
            t.osc[1].active = 1;
            t.osc[1].gain = 4.0f;
            t.osc[1].waveform = WAVE_SAW;
            t.osc[1].detune = 37.0f;
            t.osc[1].octave = 1;
            t.osc[1].bandLimited = bandLimited;
            s->oscSync = sync;
            synthSyncVoices(s.get());
            synthNoteOn(s.get(), 69, 127);
            const std::vector<std::int16_t> out = render(s.get(), 6000);
            // The lag (20..400 samples) at which the sound is most like itself.
            auto distance = [&out](int lag) {
                double d = 0.0;
                for (int i = 2000; i < 5000; ++i) d += std::abs(out[i] - out[i + lag]);
                return d / 3000.0;
            };
            int best = 20;
            for (int lag = 21; lag <= 400; ++lag) {
                if (distance(lag) < distance(best)) best = lag;
            }
            SCOPED_TRACE(::testing::Message() << (bandLimited ? "band-limited" : "naive") << (sync ? ", sync" : ""));
            if (sync) {
                EXPECT_EQ(best, 100);
                EXPECT_LT(distance(100), 2.0);  // a sample or so of rounding
            } else {
                EXPECT_GT(distance(100), 300.0);
            }
        }
    }
}

// Ring modulation of two sines: at 1 the voice is their product, whose
// spectrum holds the sum and the difference of their frequencies and
// neither of them; at 0.5 both kinds, each half as loud.
TEST(BandLimit, RingModulationGivesSumAndDifferenceFrequencies)
{
    const double f0 = 440.0, f1 = 440.0 * std::pow(2.0, 700.0 / 1200.0);
    const double binHz = kRate / kFft;
    double previous[4] = {};
    for (float ring : {0.0f, 0.5f, 1.0f}) {
        auto s = makeSynth(kRate);
        Voice& t = s->voices[0];
        flatAmpEnvelope(s.get());
        t.osc[0].waveform = WAVE_SINE;
        t.osc[1].waveform = WAVE_SINE;
        t.osc[1].active = 1;
        t.osc[1].gain = 4.0f;
        t.osc[1].detune = 700.0f;
        s->ringModulation = ring;
        synthSyncVoices(s.get());
        synthNoteOn(s.get(), 69, 127);
        const std::vector<double> m = spectrum::magnitudes(render(s.get(), kSettle + kFft), kSettle, kFft);
        const double level[4] = {spectrum::peakNear(m, f0, binHz), spectrum::peakNear(m, f1, binHz),
                                 spectrum::peakNear(m, f1 - f0, binHz), spectrum::peakNear(m, f1 + f0, binHz)};
        const double loudest = std::fmax(std::fmax(level[0], level[1]), std::fmax(level[2], level[3]));
        auto db = [loudest](double x) { return 20.0 * std::log10(x / loudest + 1e-12); };
        SCOPED_TRACE(::testing::Message() << "ring " << ring << ": f0 " << db(level[0]) << " f1 " << db(level[1])
                                          << " f1-f0 " << db(level[2]) << " f1+f0 " << db(level[3]));
        if (ring == 0.0f) {
            EXPECT_LT(db(level[2]), -60.0);
            EXPECT_LT(db(level[3]), -60.0);
        } else if (ring == 1.0f) {
            EXPECT_LT(db(level[0]), -60.0);
            EXPECT_LT(db(level[1]), -60.0);
            EXPECT_NEAR(db(level[2]), db(level[3]), 0.5);  // cos(a) cos(b): halves of one size
        } else {
            // Each part half of what it is alone.
            EXPECT_NEAR(level[0] / previous[0], 0.5, 0.01);
            EXPECT_NEAR(level[1] / previous[1], 0.5, 0.01);
            EXPECT_GT(db(level[2]), -10.0);
        }
        if (ring == 0.0f) std::copy(level, level + 4, previous);
    }
}

}  // namespace
