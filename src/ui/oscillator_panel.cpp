// The oscillator panel.
#include <cmath>

#include "ui/panel.h"
#include "ui/panels.h"
#include "ui/widgets.h"

namespace {

struct KnobDef {
    int idOffset;
    float min;
    float max;
    const char* label;
};

// The main row, left to right: pulse width, tune, gain.
constexpr KnobDef kMainKnobs[3] = {
    {0, 0.05f, 0.95f, "PWidth"},
    {1, -100.0f, 100.0f, "Tune"},
    {2, 0.0f, 4.0f, "Gain"},
};

// The modulation rows: slot k modulates pulse width, pitch (cents), gain.
constexpr KnobDef kDepthKnobs[kModSlots] = {
    {10, -1.0f, 1.0f, "PWidth"},
    {11, -1200.0f, 1200.0f, "Tune"},
    {12, -4.0f, 4.0f, "Gain"},
};

constexpr int kOctaveValues[5] = {-2, -1, 0, 1, 2};
constexpr const char* kOctaveCaptions[5] = {"-2", "-1", "0", "+1", "+2"};

}  // namespace

void uiOscillatorPanel(UiContext* ui, int idBase, float x, float y, float w, float h, Oscillator* osc,
                       const char* title)
{
    // Frame, then the one mouse reading and the on/off lamp.
    Panel p = panelBegin(ui, x, y, w, h, title);
    panelReadMouse(&p);
    panelActiveLamp(p, &osc->active);

    // Waveform.
    panelWaveformRow(p, &osc->waveform);
    panelSeparator(p, y + 66);

    // Pulse width, tune and gain, each knob centred in a third of the inner width.
    float* const mainFields[3] = {&osc->dutyCycle, &osc->detune, &osc->gain};
    const float column = (w - 12) / 3;
    for (int i = 0; i < 3; ++i) {
        const KnobDef& k = kMainKnobs[i];
        const float left = x + 6 + static_cast<float>(i) * column + column / 2 - 16;
        uiKnob(ui, idBase + k.idOffset, left, y + 72, mainFields[i], k.min, k.max, k.label);
    }
    panelSeparator(p, y + 124);

    // Modulation, with the octave on the same line at the right.
    panelSectionLabel(p, "Modulation", x + 6, y + 130);
    panelSelectorRow(p, &osc->octave, kOctaveValues, kOctaveCaptions, 5, x + w - 90, y + 130, 17, CAPTION_CENTRED);

    // One row per slot: its label, its depth knob (all in one column right of
    // the longest label) and its source lamps.
    const float depthLeft = x + 12 + std::trunc(measureText(ui, "PWidth")) + 8;
    for (int k = 0; k < kModSlots; ++k) {
        const KnobDef& d = kDepthKnobs[k];
        const float rowY = y + 162 + 40 * static_cast<float>(k);
        panelRowLabel(p, d.label, x + 12, rowY);
        uiKnob(ui, idBase + d.idOffset, depthLeft, rowY - 8, &osc->modDepth[k], d.min, d.max, "");
        panelSourceRow(p, rowY, &osc->modRouting[k]);
    }
}
