#include "synth/random.h"

#include <cstdint>

namespace {

constexpr std::uint32_t kStartState = 1;

// Audio thread only, like everything that draws from it.
std::uint32_t gRandomState = kStartState;

}  // namespace

int randomNext()
{
    // The classic 32-bit linear congruential step; the top bits are the
    // better-mixed ones, so the result is taken from bits 16..30.
    gRandomState = gRandomState * 1103515245u + 12345u;
    return static_cast<int>((gRandomState / 65536u) % 32768u);
}

void randomReset() { gRandomState = kStartState; }

float randomBipolar()
{
    return static_cast<float>(randomNext()) / 32767.0f * 2.0f - 1.0f;
}
