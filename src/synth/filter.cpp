/*
 * Computes the filter's scalar integrator gain and bounds-checks type-name lookups.
 */
#include "synth/filter.h"

#include <cmath>

float filterWarp(float clampedCutoff, float sampleRate)
{
    // Needs the clamped cutoff: at half of sampleRate the tangent reaches its pole.
    return std::tan(clampedCutoff * 3.1415927f / sampleRate);
}

const char* const kFilterTypeNames[kFilterTypeCount] = {"LP", "HP", "BP"};

const char* filterTypeName(int type)
{
    switch (type) {
    case FILTER_LP:
    case FILTER_HP:
    case FILTER_BP: return kFilterTypeNames[type];
    default: return "??";
    }
}
