#pragma once
// The edit history of the sound: undo and redo (Ctrl+Z, Ctrl+Shift+Z and
// Ctrl+Y), and whether the sound differs from the patch it came from, which
// the window's title marks ("Quavermill - Warm Pad *").
//
// A step is the whole sound's parameter words before and after it (with the
// current patch's name and folder, and for a learn the controller's binding
// before and after). The frame makes the steps: it reads the sound when it
// begins and again when it ends, and a frame that changed it through the
// mouse, a patch load (click, keys or program change), "Init" or a learn
// adds a step, or extends the open one:
// - a drag, from the press to the release, is one step;
// - wheel turns on the same control, each within half a second of the last,
//   are one step;
// - anything else (a lamp, a choice, a load, Init, a learn) is a step of its own.
// Undo writes back, of the step's words, those the step changed, so a
// controller's later move of another parameter stays. A new step after an
// undo drops the steps that could have been redone. The oldest steps go when
// kUndoSteps are kept.
//
// The history lives outside the user-interface context (ui->undo; none: no
// history and no title), in static storage: some 600 KB.
#include <cstdint>

#include "midi/midi.h"
#include "synth/params.h"
#include "ui/ui_context.h"

constexpr int kUndoSteps = 256;

// One controller's binding as a learn found it or left it.
struct UndoBinding {
    int bound;
    float* target;
    float min;
    float max;
    int controlId;
};

struct UndoSound {
    std::uint32_t words[kMaxSoundParams];
    char name[kPatchNameSize];       // ui->currentPatch
    char folder[kFolderPathSize];    // ui->currentPatchFolder
};

struct UndoStep {
    UndoSound before;
    UndoSound after;
    // A load, a save or Init made the sound after the step the one the title
    // calls unchanged; undoing the step brings back what was that before.
    int setsClean;
    std::uint32_t cleanBefore[kMaxSoundParams];
    int cc;  // the controller a learn bound, -1 for none
    UndoBinding bindingBefore;
    UndoBinding bindingAfter;
};

struct UndoHistory {
    UndoStep steps[kUndoSteps];  // a ring from `first`
    int first;
    int count;   // steps kept
    int done;    // of those, the ones done: undo takes step done - 1, redo step done
    int started; // a frame has begun since the history was cleared
    int resumed; // its slot was switched to in this frame
    Synth* synth;
    // What the frame began with.
    UndoSound frameStart;
    int frameOrigin;
    // The sound the title calls unchanged.
    std::uint32_t clean[kMaxSoundParams];
    // The gesture the last step may still grow by: a drag or a wheel burst
    // on one control.
    int openKind;  // 0 none, 1 drag, 2 wheel
    int openControl;
    double openTime;
    // A learn of this frame, for its step.
    int learnCc;
    UndoBinding learnBefore;
};

// Empties the history; the next frame's sound is the unchanged one.
void undoClear(UndoHistory* h);
// The history takes over again after the A/B switch that made its slot
// the one shown: the frame that switched adds no step, and a history that
// never ran takes the sound then as its unchanged one.
void undoResume(UndoHistory* h);

// The frame's first step (uiFrameBegin runs it first): Ctrl+Z undoes a
// step, Ctrl+Shift+Z or Ctrl+Y redoes one; then the sound is read as the
// frame begins.
void uiUndoFrameStart(UiContext* ui, Synth* synth);
// The frame's end (uiFrameEnd runs it first): records the step the frame
// made, and composes the window title (ui->windowTitle).
void uiUndoFrameEnd(UiContext* ui);
// A learn is about to bind cc: its binding as it stands now, for the step.
void uiUndoNoteLearn(UiContext* ui, int cc);
// Undoes or redoes one step; 1 when there was one.
int uiUndo(UiContext* ui);
int uiRedo(UiContext* ui);
// The sound differs from the one loaded, saved or reset last.
bool uiSoundChanged(const UiContext* ui);
