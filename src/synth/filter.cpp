#include "synth/filter.h"

#include <cmath>

#include "synth/shared_value.h"

float filterClampCutoff(float cutoff, float sampleRate)
{
    float fc = cutoff < 20.0f ? 20.0f : cutoff;
    const float top = 0.499f * sampleRate;
    if (fc > top) fc = top;
    return fc;
}

float filterDamping(float resonance)
{
    if (resonance < 0.0f) return 2.0f;
    if (resonance > 0.99f) return 0.10095911f;  // the value at 0.99
    // Q = 0.5 + 9.5 x resonance, k = 1 / Q.
    return 1.0f / (resonance * 9.5f + 0.5f);
}

FilterCoefficients filterCoefficients(float clampedCutoff, float damping, float sampleRate)
{
    const float g = std::tan(clampedCutoff * 3.1415927f / sampleRate);
    FilterCoefficients c;
    c.k = damping;
    c.a1 = 1.0f / (1.0f + g * (g + damping));
    c.a2 = g * c.a1;
    c.a3 = g * c.a2;
    return c;
}

float filterProcess(Filter* filter, float input, const FilterCoefficients& c)
{
    const float low = loadShared(filter->lowState);
    const float band = loadShared(filter->bandState);
    const float d = input - low;
    const float bp = c.a1 * band + c.a2 * d;
    const float lp = low + c.a2 * band + c.a3 * d;
    storeShared(filter->lowState, 2.0f * lp - low);
    storeShared(filter->bandState, 2.0f * bp - band);
    switch (loadShared(filter->type)) {
    case FILTER_HP: return input - c.k * bp - lp;
    case FILTER_BP: return bp;
    default: return lp;
    }
}

float filterTick(Filter* filter, float input, float cutoff, float resonance, float sampleRate)
{
    if (!loadShared(filter->active)) return input;
    const FilterCoefficients c =
        filterCoefficients(filterClampCutoff(cutoff, sampleRate), filterDamping(resonance), sampleRate);
    return filterProcess(filter, input, c);
}

const char* filterTypeName(int type)
{
    switch (type) {
    case FILTER_LP: return "LP";
    case FILTER_HP: return "HP";
    case FILTER_BP: return "BP";
    default: return "??";
    }
}
