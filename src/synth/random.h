#pragma once
// The synthesizer's pseudo-random source: integers 0..32767 from a fixed
// starting state, so every run draws the same sequence. It feeds the Noise
// oscillator and the LFO sample-and-hold and is drawn from on the audio thread
// only; it is deliberately not the C library's rand(), whose state may be
// shared with other code and guarded by a lock.
//
// Each synthesizer has a generator of its own (Synth::random), which its
// renderer draws from, so that engines on different threads (plugin instances
// in one host) neither share nor race for one. The functions without a state
// use one generator of the process, for the single-oscillator and single-LFO
// steps (oscillatorTick, lfoTick) that the tests drive.
#include <cstdint>

constexpr std::uint32_t kRandomStart = 1;

// Next value, uniformly distributed over 0..32767, from the given generator.
int randomNext(std::uint32_t& state);
// A fresh random value from the given generator, mapped onto -1..+1 inclusive.
float randomBipolar(std::uint32_t& state);

// The process's generator, for the single-step functions.
std::uint32_t& randomProcessState();
int randomNext();
// Puts the process's generator back to its starting state (the tests of
// the single-step functions use this to get a repeatable sequence).
void randomReset();
