#pragma once
// A random sound that stays musical: every knob and slider of the sound
// drawn along its taper (synth/param_taper.h) from a span of its travel that
// sounds (envelope times from a click to a few seconds, the cutoff from the
// low mids up, small modulation depths, oscillator 0 switched on and loud
// enough to hear), the choices drawn among theirs. The master section
// (volume, bend range, velocity sensitivity) stays as it is.
#include <cstdint>

struct Synth;

// Writes the random sound into the synth's template voice, LFOs and filter;
// the same seed gives the same sound.
void patchRandomSound(Synth* synth, std::uint32_t seed);
