#pragma once
// A controller's value as a binding scales it, apart from the bindings
// themselves: what the decoder applies and what a mapping file's reader
// checks a range against.

constexpr int kCcCount = 128;  // controllers 0..127

// The parameter value a bound controller sets for a controller value 0..127:
// min at 0, max at 127, in single precision and in this order of operations.
inline float midiControllerValue(unsigned int value, float min, float max)
{
    return static_cast<float>(value) / 127.0f * (max - min) + min;
}
