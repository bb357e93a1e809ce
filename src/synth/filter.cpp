#include "synth/filter.h"

#include <cmath>

float filterWarp(float clampedCutoff, float sampleRate)
{
    return std::tan(clampedCutoff * 3.1415927f / sampleRate);
}

float filterTick(Filter* filter, float input, float cutoff, float resonance, float sampleRate)
{
    if (!loadShared(filter->active)) return input;
    const float fc = filterClampCutoff(cutoff, sampleRate);
    const FilterCoefficients c = filterCoefficients(filterWarp(fc, sampleRate), filterDamping(resonance));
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
