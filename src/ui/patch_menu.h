#pragma once
// The patch browser: walks the folder tree under patches/, loads patches by
// click or with the arrow keys, saves the sound under a typed name (asking
// before it overwrites), marks favourites and filters the list by them, and
// resets the sound to the initial patch after a question, makes a random
// sound (patch/random_sound.h) and switches between two sounds to compare
// them (ui/compare.h).
//
// Its state is the patch block of UiContext, with the patch library it shows
// (ui->library). Four flags make it up: patchMenuOpen (shown), textFocusId
// (900 while the name field takes the keyboard), confirmOverwrite and
// confirmInit (one of the two questions). A save or a star click that does
// not take says why on the status line under the name row (patchStatus, in
// place of the separator there) and in one line on the error stream.
#include "synth/synth.h"
#include "ui/ui_context.h"

constexpr int kNameFieldId = 900;  // textFocusId while the name field has the keyboard

// Opens the browser on a fresh listing of its folder, scrolled to the top
// with no row selected.
void uiOpenPatchMenu(UiContext* ui);

// Closes the browser; the typing in its name field and its questions end
// unanswered (nothing is saved; the typed text stays in the field).
void uiClosePatchMenu(UiContext* ui);

// The rectangle the browser covers with its top-left corner at (x, y).
Rect uiPatchMenuRect(float x, float y, float width);

// The sound now comes from the patch `name` (of the current folder): it
// becomes the current patch (with that folder), which the master panel
// shows, and the name field's text; the edit history takes it as the
// unchanged sound.
void uiSetCurrentPatch(UiContext* ui, const char* name);

// The last sound, kept across runs (patch/last_sound.h): shutdown saves the
// synth's sound with the current patch's path (its folder and name),
// start-up loads it back, makes that patch the current one (none when the
// name was empty) and opens the browser's listing on its folder. Both return 1
// when the sound was written or read; a load that reads nothing changes
// nothing: the sound stays the initial one, with no current patch.
int uiSaveLastSound(const UiContext* ui, const Synth* synth);
int uiLoadLastSound(UiContext* ui, Synth* synth);

// A program change: loads the patch at `position` of the whole bank under
// patches/ as the disk holds it now, in the browser's order depth first
// (patchBankEntry: each folder's sub-folders with all they hold, then its
// own patches), as a click on its row loads it: it becomes the current
// patch, the name field's typing and overwrite question end, the current
// folder is listed again, and while the browser is open its selection moves
// to that row when the folder shown holds it (none otherwise, or when the
// "* Favs" tab does not show it); the browser's folder and scroll stay.
// Returns 1 when a patch was loaded; no patch at that position (or one that
// cannot be read) changes nothing and gives 0.
int uiLoadPatchAtPosition(UiContext* ui, Synth* synth, int position);

// Draws the browser with its top-left corner at (x, y), 240 units high, while
// patchMenuOpen is set, and handles its clicks, keys and wheel; loads into
// and saves from synth. Draws nothing and takes no input while closed.
void uiPatchMenu(UiContext* ui, float x, float y, float width, Synth* synth);
