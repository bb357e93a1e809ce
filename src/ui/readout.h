#pragma once
// The value readout: the value of the knob or slider that the pointer rests
// on or drags, with its unit, in a small box beside the control. The widgets
// offer it while they run; the frame draws it in its last step, so that no
// panel or box covers it, kept inside the window.
#include "ui/ui_context.h"

// The control's value as the readout shows it: its sound parameter's text
// (paramFormat: "8000 Hz", "0.005 s", "+12.0 cents"); a plain number with two
// places for a control that edits no sound parameter. Returns the length
// written (as snprintf).
int uiFormatControlValue(int id, float value, char* out, int size);

// This frame's readout is the control's (the last offer of a frame holds):
// `control` is its rectangle in canvas units, `above` places the readout
// above it (sliders) rather than to its right (knobs).
void uiOfferReadout(UiContext* ui, int id, float value, Rect control, int above);

// Draws the frame's readout, if any: the text in the pixel font on a filled,
// outlined box, placed beside the control and moved inside the window where
// it would stand past an edge.
void uiDrawReadout(UiContext* ui);
