#pragma once
// A controller's value as a binding scales it, apart from the bindings
// themselves: what the decoder applies and what a mapping file's reader
// checks a range against.

#include "synth/param_taper.h"

constexpr int kCcCount = 128;  // controllers 0..127

// The parameter value a bound controller sets for a controller value 0..127:
// min at 0, max at 127, in single precision and in this order of operations.
inline float midiControllerValue(unsigned int value, float min, float max)
{
    return static_cast<float>(value) / 127.0f * (max - min) + min;
}

// The value along a taper restricted to min..max: a linear taper gives
// exactly midiControllerValue; the others place value / 127 on the taper's
// travel between min and max, so each controller step is the same musical
// step (an octave of cutoff the same number of steps everywhere).
inline float midiControllerTaperedValue(unsigned int value, const Taper& taper, float min, float max)
{
    if (taper.kind == TAPER_LINEAR) return midiControllerValue(value, min, max);
    return taperValueWithin(taper, min, max, static_cast<float>(value) / 127.0f);
}
