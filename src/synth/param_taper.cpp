/*
 * Chooses a curve for a parameter's range and converts between control travel and value in both
 * directions. paramTaper picks a kind from the field's table row and passes it through taperOver,
 * which falls back to linear where the range cannot carry the curve. taperPosition and taperValue
 * are inverses, so a change to one curve has to be made in both.
 */
#include "synth/param_taper.h"

#include <cmath>

namespace {

// Fields whose derived taper reads wrong: the oscillator's fine tune is
// set by ear across the whole ±100 cents, not only next to 0, so it is
// linear although its range is bipolar.
struct TaperOverride {
    // Matched by address, so it has to point into the table itself; a copied ParamField never
    // matches. Both oscillator groups share that table, so one row covers both.
    const ParamField* field;
    TaperKind kind;
};
const TaperOverride kOverrides[] = {
    {&kOscillatorParams[OSC_PARAM_DETUNE], TAPER_LINEAR},
};

// taperPosition undoes this power with cbrt, so the two have to change together.
constexpr float kCentredPower = 3.0f;

float clamp01(float p) { return p < 0.0f ? 0.0f : (p > 1.0f ? 1.0f : p); }

bool isTimeOrFrequency(const ParamField& f) { return f.unit == UNIT_HZ || f.unit == UNIT_SECONDS; }

}  // namespace

Taper taperOver(TaperKind kind, float min, float max)
{
    // The negated test also sends a NaN bound to linear.
    if (kind == TAPER_EXPONENTIAL && !(min > 0.0f && max > min)) kind = TAPER_LINEAR;
    if (kind == TAPER_CENTRED && !(min < 0.0f && max > 0.0f)) kind = TAPER_LINEAR;
    return Taper{kind, min, max};
}

Taper paramTaper(const ParamField& f)
{
    for (const TaperOverride& o : kOverrides) {
        if (o.field == &f) return taperOver(o.kind, f.min, f.max);
    }
    if (f.type != PARAM_FLOAT) return taperOver(TAPER_LINEAR, f.min, f.max);
    if (f.min < 0.0f && f.max > 0.0f) return taperOver(TAPER_CENTRED, f.min, f.max);
    if (isTimeOrFrequency(f) && f.min > 0.0f) return taperOver(TAPER_EXPONENTIAL, f.min, f.max);
    return taperOver(TAPER_LINEAR, f.min, f.max);
}

float taperPosition(const Taper& t, float value)
{
    if (!(t.max > t.min)) return 0.0f;
    if (!(value == value)) return 0.0f;
    if (value <= t.min) return 0.0f;
    if (value >= t.max) return 1.0f;
    switch (t.kind) {
    case TAPER_EXPONENTIAL:
        return clamp01(static_cast<float>(std::log(static_cast<double>(value) / t.min) /
                                          std::log(static_cast<double>(t.max) / t.min)));
    case TAPER_CENTRED: {
        // Each side of 0 spans half the travel.
        const double side = value >= 0.0f ? t.max : -static_cast<double>(t.min);
        // Over -10..40 the value 5 gives cbrt(5 / 40) = 0.5, hence position 0.75.
        const double d = std::cbrt(std::fabs(value) / side);
        return clamp01(static_cast<float>(value >= 0.0f ? 0.5 + 0.5 * d : 0.5 - 0.5 * d));
    }
    case TAPER_LINEAR: break;
    }
    return clamp01((value - t.min) / (t.max - t.min));
}

float taperValue(const Taper& t, float position)
{
    const float p = clamp01(position);
    if (p <= 0.0f) return t.min;
    if (p >= 1.0f) return t.max;
    switch (t.kind) {
    case TAPER_EXPONENTIAL:
        return static_cast<float>(t.min * std::pow(static_cast<double>(t.max) / t.min, static_cast<double>(p)));
    case TAPER_CENTRED: {
        const double d = 2.0 * p - 1.0;  // -1 .. 1
        const double shaped = std::pow(std::fabs(d), static_cast<double>(kCentredPower));
        return static_cast<float>(d >= 0.0 ? shaped * t.max : shaped * t.min);
    }
    case TAPER_LINEAR: break;
    }
    return t.min + p * (t.max - t.min);
}

float taperValueWithin(const Taper& t, float lo, float hi, float position)
{
    const float a = taperPosition(t, lo);
    const float b = taperPosition(t, hi);
    // Ends beyond the taper's range (a mapping file may hold them) stay
    // linear between lo and hi.
    if ((lo < t.min || lo > t.max || hi < t.min || hi > t.max) || !(b != a)) {
        return lo + clamp01(position) * (hi - lo);
    }
    if (clamp01(position) <= 0.0f) return lo;
    if (clamp01(position) >= 1.0f) return hi;
    // Over an exponential 20..20000 with lo 200 and hi 2000, a is 1/3 and b is 2/3, so position
    // 0.5 gives about 632. With lo above hi the travel simply runs backwards.
    return taperValue(t, a + clamp01(position) * (b - a));
}
