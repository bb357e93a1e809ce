#include "synth/random.h"

int randomNext(std::uint32_t& state)
{
    // The classic 32-bit linear congruential step; the top bits are the
    // better-mixed ones, so the result is taken from bits 16..30.
    state = state * 1103515245u + 12345u;
    return static_cast<int>((state / 65536u) % 32768u);
}

float randomBipolar(std::uint32_t& state)
{
    return static_cast<float>(randomNext(state)) / 32767.0f * 2.0f - 1.0f;
}
