#pragma once
// The MIDI devices menu: the inputs of the latest scan, the connected one in
// green; a click connects a device (remembering it and loading its controller
// bindings) or disconnects the connected one; Rescan lists the inputs again.
#include "ui/ui_context.h"

struct MidiContext;

// Draws the box with its top-left corner at (x, y) while midiMenuOpen is set
// and handles its clicks. Shows at most 10 inputs. The box closes itself
// (close tile or "Close"); picking a device leaves it open.
void uiMidiMenu(UiContext* ui, float x, float y, float width, MidiContext* midi);
// The rectangle the menu covers with its top-left corner at (x, y): its
// height follows the number of inputs listed.
Rect uiMidiMenuRect(const MidiContext* midi, float x, float y, float width);
