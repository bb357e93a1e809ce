#pragma once
// The synthesizer's pseudo-random source: integers 0..32767 from a fixed
// starting state, so every run draws the same sequence. It feeds the Noise
// oscillator and the LFO sample-and-hold and is drawn from on the audio thread
// only; it is deliberately not the C library's rand(), whose state may be
// shared with other code and guarded by a lock.
//
// Each synthesizer has a generator of its own (Synth::random), which its
// renderer draws from, so that engines on different threads (plugin instances
// in one host) neither share nor race for one.
#include <cstdint>

constexpr std::uint32_t kRandomStart = 1;

// Next value, uniformly distributed over 0..32767, from the given generator.
int randomNext(std::uint32_t& state);
// A fresh random value from the given generator, mapped onto -1..+1 inclusive.
float randomBipolar(std::uint32_t& state);
