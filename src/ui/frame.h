#pragma once
// One frame of the window's contents: every panel and box in the fixed order
// and places of the layout, later calls lying over earlier ones, and the
// value readout over everything. The frame loop calls uiFrame once per
// frame, after the background is cleared.
//
// A frame is a function of what it reads: the input snapshot, the
// user-interface context, the camera, the MIDI input manager and, of the
// synthesizer, the sound parameters, the voices' active flags and held notes
// and the template voice's envelope stages. Run twice on the same of all that, it
// draws the same and leaves everything as it found it. So the loop need not
// run a frame at all while none of it has changed: the window keeps showing
// what the last frame drew. A FrameWatch keeps what the last frame read, and
// uiFrameDue compares it with the present state, at a small fraction of a
// frame's cost.
#include <cstdint>

#include "midi/midi.h"
#include "synth/params.h"
#include "synth/synth.h"
#include "ui/ui_context.h"

// What the frame settles before anything draws: starts ui->clockUntil at
// infinity (see ui_context.h); Ctrl+Z / Ctrl+Shift+Z / Ctrl+Y undo or redo
// a step of the edit history (ui/undo.h), which reads the sound; Escape
// closes the topmost open box (the About box, else a question of the patch
// browser, else the browser, else the MIDI devices menu) or, with none open,
// sets ui->quitRequested; a program change that the MIDI input
// recorded is taken and its patch loaded; then whether the pointer lies on
// an open box is decided once, for every panel widget and lamp of the frame
// (uiStartFrame).
void uiFrameBegin(UiContext* ui, Synth* synth, MidiContext* midi);
// The seven synth panels: the oscillators and envelopes edit the template
// voice, the LFO panels the global LFOs.
void uiSynthPanels(UiContext* ui, Synth* synth);
// The MIDI devices menu, the patch browser and the About box, each drawn
// only while open.
void uiMenus(UiContext* ui, Synth* synth, MidiContext* midi);
// The frame's last step: the edit history records what the frame changed
// and composes the window title; then the value readout of the knob or
// slider under the pointer or being dragged.
void uiFrameEnd(UiContext* ui);
// uiFrameBegin, the synth panels, the master panel, the keyboard, the boxes,
// uiFrameEnd.
void uiFrame(UiContext* ui, Synth* synth, MidiContext* midi);

// What a frame shows of the state that other threads write: every sound
// parameter of the template voice, the LFOs and the master section (through
// the parameter tables, so a new parameter is in it by itself), the voices'
// active flags and the notes they hold (uiVoiceHeldNote), the template
// voice's two envelope stages, the MIDI learn hand-over and the program
// change request. Each is read with relaxed atomic loads of whole words: any
// thread may read it, without a lock and without allocating.
constexpr int kSharedShownWords = kMaxSoundParams + 2 * kVoiceCount + 5;
struct SharedShown {
    std::uint32_t words[kSharedShownWords];
    int count;
};
// midi may be null (its three words then read as zero).
void uiReadSharedShown(const Synth* synth, const MidiContext* midi, SharedShown* out);
bool uiSameShared(const SharedShown& a, const SharedShown& b);
// For a thread that renders sound: whether the shared state a frame shows
// differs from `seen`, which then takes the new state. The renderer calls it
// after each block and wakes the frame loop when it returns 1, so that a
// voice starting or ending, a stage moving on or a parameter set by a
// controller is drawn at once. `seen` belongs to the calling thread.
int uiSharedShownChanged(SharedShown* seen, const Synth* synth, const MidiContext* midi);

// What the last frame run through uiFrameWatched read, as it stood when the
// frame began; zero-filled, it has seen no frame. About 60 KB: keep it in
// static storage.
struct FrameWatch {
    int seen;             // a frame has run
    double clockUntil;    // that frame's ui->clockUntil, or its input's time when it changed what it read
    InputSnapshot input;  // its input, the time set to 0
    Camera2D camera;
    UiContext ui;      // the fields before `painter` (the frame-long ones are not compared)
    MidiContext midi;  // all but learnArmed, learnedCc and programRequest, which are in `shared`
    SharedShown shared;
};

// Whether a frame run now could draw anything other than the last frame the
// watch saw, or change any state: 1 when no frame was seen yet, when the
// input differs (the time aside), when the clock has reached the watch's
// clockUntil, or when anything above differs; else 0. Reads, compares and
// draws nothing else: a comparison of some 60 KB and a few dozen atomic
// loads. ui->input and ui->camera must be set as for the frame.
int uiFrameDue(const FrameWatch* watch, const UiContext* ui, const Synth* synth, const MidiContext* midi);
// Runs uiFrame, keeping in watch what it reads. When the frame itself
// changed any of that (the user-interface context, the camera, the MIDI
// input manager, the shared state), it drew the state before the change, and
// the watch's clockUntil becomes the frame's time: the next frame is due at
// once.
void uiFrameWatched(FrameWatch* watch, UiContext* ui, Synth* synth, MidiContext* midi);
