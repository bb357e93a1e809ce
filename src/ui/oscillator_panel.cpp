// The oscillator panel.
#include <cmath>

#include "ui/panel.h"
#include "ui/panels.h"
#include "ui/widgets.h"

namespace {

struct KnobDef {
    int field;  // in the oscillator's parameter table
    const char* label;
};

// The main row, left to right: pulse width, tune, gain.
constexpr KnobDef kMainKnobs[3] = {
    {OSC_PARAM_DUTY_CYCLE, "PWidth"},
    {OSC_PARAM_DETUNE, "Tune"},
    {OSC_PARAM_GAIN, "Gain"},
};

// The modulation rows: slot k modulates pulse width, pitch (cents), gain;
// each row is labelled with its target.
constexpr const char* kSlotLabels[kModSlots] = {"PWidth", "Tune", "Gain"};

constexpr int kOctaveValues[5] = {-2, -1, 0, 1, 2};
constexpr const char* kOctaveCaptions[5] = {"-2", "-1", "0", "+1", "+2"};

}  // namespace

void uiOscillatorPanel(UiContext* ui, const ParamGroup& group, float x, float y, float w, float h, Oscillator* osc)
{
    // Frame, then the one mouse reading and the on/off lamp.
    Panel p = panelBegin(ui, x, y, w, h, group.title);
    panelReadMouse(&p);
    panelActiveLamp(p, &osc->active);

    // Waveform.
    panelWaveformRow(p, &osc->waveform);
    panelSeparator(p, y + 66);

    // Pulse width, tune and gain, each knob centred in a third of the inner width.
    const float column = (w - 12) / 3;
    for (int i = 0; i < 3; ++i) {
        const float left = x + 6 + static_cast<float>(i) * column + column / 2 - 16;
        panelParamKnob(p, group, group.fields[kMainKnobs[i].field], osc, left, y + 72, kMainKnobs[i].label);
    }
    panelSeparator(p, y + 124);

    // Modulation, with the octave on the same line at the right.
    panelSectionLabel(p, "Modulation", x + 6, y + 130);
    panelSelectorRow(p, &osc->octave, kOctaveValues, kOctaveCaptions, 5, x + w - 90, y + 130, 17, CAPTION_CENTRED);

    // One row per slot: its label, its depth knob (all in one column right of
    // the longest label) and its source lamps.
    const float depthLeft = x + 12 + std::trunc(measureText(ui, "PWidth")) + 8;
    for (int k = 0; k < kModSlots; ++k) {
        const float rowY = y + 162 + 40 * static_cast<float>(k);
        panelRowLabel(p, kSlotLabels[k], x + 12, rowY);
        panelParamKnob(p, group, group.fields[OSC_PARAM_MOD_DEPTH0 + k], osc, depthLeft, rowY - 8, "");
        panelSourceRow(p, rowY, &osc->modRouting[k]);
    }
}
