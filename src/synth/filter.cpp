/*
 * Runs one sample of a filter record at width 1: clamped cutoff and damping become coefficients,
 * which advance the two stored states.
 */
#include "synth/filter.h"

#include <cmath>

float filterWarp(float clampedCutoff, float sampleRate)
{
    // The clamp to 0.499 x sampleRate keeps the angle below pi / 2, where the tangent diverges;
    // 1000 Hz at 48000 gives about 0.0655.
    return std::tan(clampedCutoff * 3.1415927f / sampleRate);
}

float filterTick(Filter* filter, float input, float cutoff, float resonance, float sampleRate)
{
    if (!loadShared(filter->active)) return input;
    const float fc = filterClampCutoff<1>(cutoff, sampleRate);
    const FilterCoefficients<1> c = filterCoefficients<1>(filterWarp(fc, sampleRate), filterDamping<1>(resonance));
    float low = loadShared(filter->lowState);
    float band = loadShared(filter->bandState);
    const int type = loadShared(filter->type);
    const float out = filterRun<1>(low, band, input, c, filterTypeClass(type), type);
    storeShared(filter->lowState, low);
    storeShared(filter->bandState, band);
    return out;
}

const char* const kFilterTypeNames[kFilterTypeCount] = {"LP", "HP", "BP"};

const char* filterTypeName(int type)
{
    // The cases guard the index, so an unknown type never reads outside the table.
    switch (type) {
    case FILTER_LP:
    case FILTER_HP:
    case FILTER_BP: return kFilterTypeNames[type];
    default: return "??";
    }
}
