#pragma once
// How the note-on velocity shapes a voice's level.
//
// A voice plays at 1 - s + s x (v / 127)^2 of its level, for velocity v
// (1..127) and the patch's velocity sensitivity s (0..1). The square is for
// the ear: heard loudness grows about as the 0.6th power of the amplitude, so
// with it loudness rises nearly in proportion to the velocity (at s = 1,
// velocity 64 plays at a quarter of the amplitude of 127, -12 dB, and sounds
// about half as loud). At s = 0 the factor is exactly 1, and every voice plays
// bit for bit as it did before velocity counted. The sensitivity is held to
// its range 0..1 (a value that is not a number counts as 0).
#include "synth/param_table.h"

inline float velocityLevel(float sensitivity, int velocity)
{
    constexpr ParamRange range = kMasterRanges[MASTER_PARAM_VELOCITY_SENSITIVITY];
    float s = sensitivity;
    if (!(s > range.min)) s = range.min;
    if (s > range.max) s = range.max;
    const float x = static_cast<float>(velocity) / 127.0f;
    return 1.0f - s + s * (x * x);
}
