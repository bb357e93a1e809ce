#pragma once
// The synthesizer's pseudo-random source: integers 0..32767 from a fixed
// starting state, so every run draws the same sequence. It feeds the Noise
// oscillator and the LFO sample-and-hold and is drawn from on the audio thread
// only; it is deliberately not the C library's rand(), whose state may be
// shared with other code and guarded by a lock.

// Next value, uniformly distributed over 0..32767.
int randomNext();

// Puts the generator back to its starting state (tests and benchmarks use this
// to get a repeatable sequence).
void randomReset();

// A fresh random value mapped onto -1..+1 inclusive.
float randomBipolar();
