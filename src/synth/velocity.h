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
// 0..1 (a value that is not a number counts as 0).
inline float velocityLevel(float sensitivity, int velocity)
{
    float s = sensitivity;
    if (!(s > 0.0f)) s = 0.0f;
    if (s > 1.0f) s = 1.0f;
    const float x = static_cast<float>(velocity) / 127.0f;
    return 1.0f - s + s * (x * x);
}
