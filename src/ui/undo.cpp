/*
 * Turns what a frame did to the sound into undoable steps, by comparing a snapshot taken at the
 * frame's start with one taken at its end. Steps live in a ring where `done` splits those that can
 * be undone from those that can be redone. uiUndoFrameStart must run before the widgets edit
 * anything and uiUndoFrameEnd after them, with a learn noted in between, before its binding
 * changes. Undo and redo run inside the frame's start, ahead of the snapshot, so they never record
 * themselves as edits. A separate copy of the unchanged sound decides the title's mark.
 */
#include "ui/undo.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "ui/controls.h"
#include "ui/toolkit.h"

namespace {

constexpr int kGestureNone = 0;
constexpr int kGestureDrag = 1;
constexpr int kGestureWheel = 2;
constexpr double kWheelBurst = 0.5;  // seconds between the turns of one burst

void readSound(const UiContext* ui, const Synth* synth, UndoSound* out)
{
    // sameWords compares the whole array, so entries that soundParamsRead does not write must hold
    // the same value in every snapshot.
    std::memset(out->words, 0, sizeof out->words);
    soundParamsRead(synth, out->words);
    std::snprintf(out->name, sizeof out->name, "%s", ui->currentPatch);
    std::snprintf(out->folder, sizeof out->folder, "%s", ui->currentPatchFolder);
}

bool sameWords(const std::uint32_t* a, const std::uint32_t* b)
{
    return std::memcmp(a, b, sizeof(std::uint32_t) * kMaxSoundParams) == 0;
}

// `index` counts from the oldest step kept, not from the start of the array: with first = 250,
// index 10 is array element 260 % 256 = 4.
UndoStep& slot(UndoHistory* h, int index) { return h->steps[(h->first + index) % kUndoSteps]; }

// Writes the words of `to` that differ between `from` and `to`, and the name.
void restore(UiContext* ui, Synth* synth, const UndoSound& from, const UndoSound& to)
{
    int count = 0;
    const SoundParam* params = soundParams(&count);
    // The two snapshots are compared with each other, not with the synth, so parameters the step
    // did not touch are not written at all.
    for (int k = 0; k < count && k < kMaxSoundParams; ++k) {
        if (from.words[k] != to.words[k]) {
            paramStoreWord(paramRecord(synth, *params[k].group), *params[k].field, to.words[k]);
        }
    }
    std::snprintf(ui->currentPatch, sizeof ui->currentPatch, "%s", to.name);
    std::snprintf(ui->currentPatchFolder, sizeof ui->currentPatchFolder, "%s", to.folder);
    std::snprintf(ui->nameInput, sizeof ui->nameInput, "%s", to.name);
}

UndoBinding bindingOf(const MidiContext* midi, int cc)
{
    const CcBinding& b = midi->ccMap[cc];  // the main thread is the only writer
    // atomic_ref needs a non-const int, hence the cast; the field is only loaded here. The callers
    // have already checked that cc is in range.
    return UndoBinding{std::atomic_ref<int>(const_cast<int&>(b.bound)).load(), b.target, b.min, b.max, b.controlId};
}

void applyBinding(UiContext* ui, int cc, const UndoBinding& b)
{
    MidiContext* midi = ui->midi;
    if (!midi || cc < 0 || cc >= kCcCount) return;
    // A binding that was not bound, or has no target, is restored by unbinding, so undoing the
    // first learn of a controller frees it again.
    if (b.bound && b.target) {
        midiBindController(midi, cc, b.target, b.min, b.max, b.controlId);
    } else {
        midiUnbindController(midi, cc);
    }
    midi->ccEdited[cc] = 1;
    uiSaveCcMappings(midi);
}

// A new step after the ones done; the ones that could have been redone go,
// and the oldest when the ring is full.
UndoStep& pushStep(UndoHistory* h)
{
    // With 5 steps kept and 3 done, count drops to 3, the new step takes index 3, and count and
    // done both become 4.
    h->count = h->done;
    if (h->count == kUndoSteps) {
        // Moving `first` on by one frees the oldest step's element, which the new step then takes
        // as index 255.
        h->first = (h->first + 1) % kUndoSteps;
        --h->count;
    }
    UndoStep& s = slot(h, h->count);
    ++h->count;
    h->done = h->count;
    // Ring elements are reused, so these two must be reset or an old step's flags would act on the
    // new one. The caller fills in `before` and `after`.
    s.setsClean = 0;
    s.cc = -1;
    return s;
}

void composeTitle(UiContext* ui)
{
    // The longest text around the name is 13 characters in front, 4 for the slot and 2 for the
    // mark, 19 in all, which fits the 24 that windowTitle has beyond the name.
    const char* mark = uiSoundChanged(ui) ? " *" : "";
    const char* slot = !ui->compareOther.filled ? "" : ui->compareSlot == 0 ? " [A]" : " [B]";
    if (ui->currentPatch[0]) {
        std::snprintf(ui->windowTitle, sizeof ui->windowTitle, "Quavermill - %s%s%s", ui->currentPatch, slot, mark);
    } else {
        std::snprintf(ui->windowTitle, sizeof ui->windowTitle, "Quavermill%s%s", slot, mark);
    }
}

// Which gesture the frame's change belongs to, and on which control.
int gestureOf(const UiContext* ui, int* control)
{
    if (ui->knobActiveId != -1 || ui->sliderActiveId != -1) {
        *control = ui->knobActiveId != -1 ? ui->knobActiveId : ui->sliderActiveId;
        return kGestureDrag;
    }
    // The wheel has no active control of its own, so the control that offered this frame's readout
    // is taken as the one turned.
    if (uiInput(ui).wheelMove != 0.0f && ui->readout.id != -1) {
        *control = ui->readout.id;
        return kGestureWheel;
    }
    *control = -1;
    return kGestureNone;
}

}  // namespace

void undoResume(UndoHistory* h)
{
    h->resumed = 1;
    h->openKind = kGestureNone;
}

void undoClear(UndoHistory* h)
{
    // The step contents may stay, since count = 0 puts them out of reach. `synth` is kept too; the
    // next uiUndoFrameStart sets it.
    h->first = h->count = h->done = 0;
    h->started = 0;
    h->resumed = 0;
    h->openKind = kGestureNone;
    h->learnCc = -1;
}

void uiUndoFrameStart(UiContext* ui, Synth* synth)
{
    UndoHistory* h = ui->undo;
    if (!h) return;
    // Set before the undo and redo below, which do nothing without a synth.
    h->synth = synth;
    if (!h->started) {
        readSound(ui, synth, &h->frameStart);
        std::memcpy(h->clean, h->frameStart.words, sizeof h->clean);
        h->frameOrigin = ui->soundOrigin;
        h->started = 1;
    }
    const InputSnapshot& in = uiInput(ui);
    if (in.undoPressed) uiUndo(ui);
    if (in.redoPressed) uiRedo(ui);
    // Read again after undo or redo, so the frame's end compares with the restored sound and does
    // not take the restoring for a new edit.
    readSound(ui, synth, &h->frameStart);
    h->frameOrigin = ui->soundOrigin;
    h->learnCc = -1;
}

void uiUndoNoteLearn(UiContext* ui, int cc)
{
    UndoHistory* h = ui->undo;
    if (!h || !ui->midi || cc < 0 || cc >= kCcCount) return;
    h->learnCc = cc;
    h->learnBefore = bindingOf(ui->midi, cc);
}

void uiUndoFrameEnd(UiContext* ui)
{
    UndoHistory* h = ui->undo;
    if (!h) return;
    if (h->resumed || !h->started) {
        // An A/B switch in this frame: this history goes on from the sound now.
        if (!h->synth && ui->otherUndo) h->synth = ui->otherUndo->synth;
        if (!h->synth) return;
        readSound(ui, h->synth, &h->frameStart);
        if (!h->started) std::memcpy(h->clean, h->frameStart.words, sizeof h->clean);
        h->started = 1;
        h->resumed = 0;
        h->frameOrigin = ui->soundOrigin;
        composeTitle(ui);
        return;
    }
    if (!h->synth) return;
    UndoSound now;
    readSound(ui, h->synth, &now);
    const InputSnapshot& in = uiInput(ui);
    // A counter rather than the words tells a load, so loading a patch that sounds the same still
    // renews the unchanged sound, though it adds no step.
    const bool originChanged = ui->soundOrigin != h->frameOrigin;
    // A save changes the name, not the sound: no step.
    const bool soundChanged = !sameWords(now.words, h->frameStart.words);
    // What a controller or the renderer changed on its own is no edit.
    const bool byUser = in.leftPressed || in.leftDown || in.wheelMove != 0.0f || originChanged;

    int control = -1;
    const int gesture = gestureOf(ui, &control);
    // A learn gets a step even when the sound stayed the same; undoing it then writes no parameter
    // and only puts the binding back.
    if (h->learnCc >= 0) {
        UndoStep& s = pushStep(h);
        s.before = h->frameStart;
        s.after = now;
        s.cc = h->learnCc;
        s.bindingBefore = h->learnBefore;
        s.bindingAfter = bindingOf(ui->midi, h->learnCc);
        h->openKind = kGestureNone;
    } else if (soundChanged && byUser) {
        // The time limit runs from the last turn, not the first: wheel turns at 10.0, 10.4 and
        // 10.8 s make one step, and one at 11.4 s starts another. A drag has no time limit.
        const bool extends = h->done == h->count && h->done > 0 && gesture != kGestureNone &&
                             gesture == h->openKind && control == h->openControl && !originChanged &&
                             (gesture == kGestureDrag || in.time - h->openTime <= kWheelBurst);
        if (extends) {
            // `before` stays as the gesture found it, so one undo goes back to where the drag or
            // burst began.
            slot(h, h->done - 1).after = now;
        } else {
            UndoStep& s = pushStep(h);
            s.before = h->frameStart;
            s.after = now;
            if (originChanged) {
                s.setsClean = 1;
                // Must be copied before `clean` is overwritten further down, or undo could not
                // bring back the earlier unchanged sound.
                std::memcpy(s.cleanBefore, h->clean, sizeof h->clean);
            }
        }
        h->openKind = originChanged ? kGestureNone : gesture;
        h->openControl = control;
        h->openTime = in.time;
    } else if (gesture != kGestureDrag && h->openKind == kGestureDrag) {
        h->openKind = kGestureNone;  // the drag ended
    }
    // A load, a save or Init: this is the sound the title calls unchanged.
    if (originChanged) std::memcpy(h->clean, now.words, sizeof h->clean);
    // Comes after `clean` is renewed, so a load or save loses its mark in the same frame.
    composeTitle(ui);
}

int uiUndo(UiContext* ui)
{
    UndoHistory* h = ui->undo;
    if (!h || !h->synth || h->done == 0) return 0;
    const UndoStep& s = slot(h, h->done - 1);
    --h->done;
    h->openKind = kGestureNone;
    // The step's `after` is the side to leave and `before` the one to reach; uiRedo passes them
    // the other way round.
    restore(ui, h->synth, s.after, s.before);
    if (s.setsClean) std::memcpy(h->clean, s.cleanBefore, sizeof h->clean);
    if (s.cc >= 0) applyBinding(ui, s.cc, s.bindingBefore);
    return 1;
}

int uiRedo(UiContext* ui)
{
    UndoHistory* h = ui->undo;
    if (!h || !h->synth || h->done == h->count) return 0;
    const UndoStep& s = slot(h, h->done);
    ++h->done;
    h->openKind = kGestureNone;
    restore(ui, h->synth, s.before, s.after);
    // The sound after such a step was the unchanged one, so no separate copy is needed for redo.
    if (s.setsClean) std::memcpy(h->clean, s.after.words, sizeof h->clean);
    if (s.cc >= 0) applyBinding(ui, s.cc, s.bindingAfter);
    return 1;
}

bool uiSoundChanged(const UiContext* ui)
{
    const UndoHistory* h = ui->undo;
    if (!h || !h->synth) return false;
    std::uint32_t words[kMaxSoundParams] = {};
    soundParamsRead(h->synth, words);
    return !sameWords(words, h->clean);
}
