#pragma once
// Choice of the block renderer's build. synthFillBuffer runs a build for the
// plain x86-64 instruction set, or, on processors that have AVX2, one built
// for it; both give the same output bit for bit. Tests and benchmarks use
// this to run each in turn.

// Whether this processor can run the AVX2 build.
bool renderWideKernelAvailable();

// Asks for the AVX2 build where available (the default) or for the plain
// one. Takes effect from the next block.
void renderUseWideKernel(bool wanted);
