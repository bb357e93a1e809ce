#pragma once
// The patch browser: walks the folder tree under patches/, loads patches by
// click or with the arrow keys, saves the sound under a typed name (asking
// before it overwrites), marks favourites and filters the list by them, and
// resets the sound to the initial patch after a question.
//
// Its state is the patch block of UiContext, with the patch library it shows
// (ui->library). Four flags make it up: patchMenuOpen (shown), textFocusId
// (900 while the name field takes the keyboard), confirmOverwrite and
// confirmInit (one of the two questions).
#include "synth/synth.h"
#include "ui/ui_context.h"

constexpr int kNameFieldId = 900;  // textFocusId while the name field has the keyboard

// Opens the browser on a fresh listing of its folder, scrolled to the top
// with no row selected.
void uiOpenPatchMenu(UiContext* ui);

// Draws the browser with its top-left corner at (x, y), 240 units high, while
// patchMenuOpen is set, and handles its clicks, keys and wheel; loads into
// and saves from synth. Draws nothing and takes no input while closed.
void uiPatchMenu(UiContext* ui, float x, float y, float width, Synth* synth);
