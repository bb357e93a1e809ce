#pragma once
// The control registry, MIDI learn and the controller bindings saved per
// device. Knobs and sliders register themselves on every call; the registry
// tells which on-screen control a control id stands for.
#include "ui/ui_context.h"

struct MidiContext;

// Adds a control to the registry the first time its id is seen, and binds
// the controllers that a loaded mapping file left waiting for that id.
void registerControl(UiContext* ui, int id, float* value, float min, float max);

// The "MIDI Lrn" lamp was clicked: starts learning (the next knob or slider
// clicked is the one to learn), or, while a learn is under way, cancels it
// and disarms the MIDI side.
void uiToggleLearn(UiContext* ui);
// Completes a learn when the MIDI side has captured a controller: binds it to
// the control being learned, counts the controller as changed (ccEdited),
// disarms learning and saves. The master panel calls this first in every
// frame.
void uiCompleteLearn(UiContext* ui);
// Saves the controllers this instance changed since its bindings were loaded
// over the mapping file as it is on disk (configMergeCcMappings), so that
// another instance's bindings for the same input stay: the connected
// device's file, or with no device connected the own input port's
// (midiOwnPortName), from which the controller then came. Nothing when the
// connected device is no longer listed, or nothing was changed.
void uiSaveCcMappings(MidiContext* midi);
// Replaces every binding by those of the mapping file kept under this name
// (a device's, or the own input port's); records whose control is not
// registered yet wait until it registers (at most 128 wait).
void uiLoadCcMappingsForDevice(UiContext* ui, const char* deviceName);
