#pragma once
// How a control's travel maps onto a parameter's value: the taper.
//
// A knob, a slider, the wheel and a bound controller all move a position
// 0..1 along the control's travel; the taper turns it into a value of the
// range and back. Frequencies, times and rates are exponential, so that each
// octave (each doubling) is the same travel; bipolar depths are centred,
// finer near 0 and equal either way; the rest is linear. Every field's taper
// follows from its row in the tables (its unit and its panel range); the few
// fields where that would be wrong have an override in param_taper.cpp.
// Patch files hold values, never positions.
#include "synth/params.h"

enum TaperKind : int {
    TAPER_LINEAR,       // value = min + position * (max - min)
    TAPER_EXPONENTIAL,  // value = min * (max / min) ^ position; min > 0
    TAPER_CENTRED,      // value 0 in the middle, growing with the cube of the distance from it
};

struct Taper {
    TaperKind kind;
    float min;  // the value at position 0
    float max;  // the value at position 1
};

// A taper over min..max: linear ones as given; an exponential one needs
// min > 0 and a centred one min < 0 < max, else it is linear.
Taper taperOver(TaperKind kind, float min, float max);
// The field's taper over its panel range.
Taper paramTaper(const ParamField& f);

// Where a value lies on the taper, 0..1 (values beyond the range clamped).
float taperPosition(const Taper& t, float value);
// The value at a position (clamped to 0..1): min at 0, max at 1 exactly.
float taperValue(const Taper& t, float position);
// The same taper restricted to the values lo..hi: position 0 is lo, 1 is hi,
// and the travel between them follows the taper's curve there (a controller
// bound over part of a range).
float taperValueWithin(const Taper& t, float lo, float hi, float position);
