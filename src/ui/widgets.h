#pragma once
// The four widgets the panels are built from. Each is one immediate-mode call
// per frame that draws and handles the mouse at once; what outlives a frame
// (the drag, the learn pick) lives in the context.
//
// Knobs and sliders edit a float that the MIDI input thread (bound
// controllers) and the audio thread share: they read and write it whole, and
// write it only in a frame in which the user changed it.
#include "synth/param_taper.h"
#include "ui/ui_context.h"

// A 32 x 32 knob with its top-left corner at (x, y), turned by dragging up
// and down (200 canvas units sweep min..max, 2000 while Shift is held; left
// Control sets the middle), by the wheel (a hundredth of the travel per
// notch, a thousandth with Shift) and set to the initial sound's value by a
// double-click, with its label centred below it. While the pointer rests on
// it or drags it, it offers its value for the readout (readout.h), shown to
// its right. Nothing under an open box (ui->pointerOnBox) takes the mouse.
// While MIDI learn waits for a pick, a click on it picks it instead; while
// a controller is listened for it, a Shift-drag on it sets the controller's
// range. Returns the value after this frame.
float uiKnob(UiContext* ui, int id, float x, float y, float* value, float min, float max, const char* label);
// The same along a taper (synth/param_taper.h): the drag, the wheel and the
// pointer's angle follow the taper's position, not the value; the linear
// taper over min..max is the call above.
float uiKnob(UiContext* ui, int id, float x, float y, float* value, const Taper& taper, const char* label);
// A horizontal slider, 16 units high and `width` wide, dragged sideways (one
// width sweeps min..max, ten widths with Shift), with its label centred below
// it. Wheel, double-click, readout (shown above it) and learning as the
// knob's. Returns the value after this frame.
float uiSlider(UiContext* ui, int id, float x, float y, float width, float* value, float min, float max,
               const char* label);
float uiSlider(UiContext* ui, int id, float x, float y, float width, float* value, const Taper& taper,
               const char* label);
// Six waveform icons 18 units apart from (x, y), the selected one lit.
// Returns the waveform clicked in this frame (not under an open box), else
// `selected`.
int uiWaveformSelector(UiContext* ui, float x, float y, int selected);
// The envelope's outline (attack, decay, sustain level, release) in the
// rectangle; draws only.
void uiADSRShape(UiContext* ui, float x, float y, float width, float height, float attack, float decay,
                 float sustain, float release, Color color);
