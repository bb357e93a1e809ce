#pragma once
// One oscillator, envelope, filter or LFO advanced by one sample, on its own
// record: the engine's steps (synth/oscillator.h, envelope.h, filter.h,
// lfo.h) put together at width 1, as the plain formulas that the tests
// check and that the reference comparison holds the block renderer to. The
// renderer itself never calls them.
//
// The Noise waveform and the LFOs' sample and hold draw from one generator
// of the process here (the renderer draws from each Synth's own).
#include <cstdint>

#include "synth/synth.h"

// The process's generator, from kRandomStart (synth/random.h).
std::uint32_t& randomProcessState();
// Next value, 0..32767, from the process's generator.
int randomNext();
// Puts the process's generator back to its starting state, for a
// repeatable sequence.
void randomReset();

// Advances the oscillator by one sample and returns its output. dutyCycle,
// cents and gain are the effective values after modulation and clamping;
// cents is the whole pitch offset (octave, detune and modulation together).
// The Noise waveform draws a new value each time its own accumulator, which
// runs at the oscillator's pitch, wraps.
//
// Band-limited (the oscillator's switch), each discontinuity of the sample
// adds its corrections to the oscillator's carry (synth/blep.h), which the
// output takes the first of and moves on by one.
//
// Hard sync: `sync` tells whether the cycle began again this sample and how
// many samples ago; `wrap`, where given, receives the same of this
// oscillator's own cycle (whether it wrapped, and how long ago).
struct OscillatorCycle {
    bool began = false;
    float ago = -1.0f;
};
float oscillatorTick(Oscillator* oscillator, float frequency, float bend, float sampleRate,
                     float dutyCycle, float cents, float gain, const OscillatorCycle* sync = nullptr,
                     OscillatorCycle* wrap = nullptr);

// Advances the envelope by one sample and returns its new level.
float envelopeTick(Envelope* envelope, float sampleRate);

// One sample of the filter. cutoff (Hz) and resonance are the effective
// values after modulation; they are held to 20 Hz..0.499 x sampleRate and
// 0..0.99 here, a value that is not a number counting as below the range.
// When the filter's active flag is clear the input is returned unchanged and
// the state is left alone. A state that has become infinite or not a number
// (from an input of that kind) is cleared, and that sample is silent.
float filterTick(Filter* filter, float input, float cutoff, float resonance, float sampleRate);

// When the LFO's active flag is clear, returns 0 and leaves the LFO where it
// stands; otherwise advances it by one sample and returns its value, -1..+1.
// Its pulse is a fixed square (high half first); its Noise waveform holds each
// random value for one LFO cycle.
float lfoTick(Lfo* lfo, float sampleRate);
