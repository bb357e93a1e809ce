#pragma once
// The on-screen keyboard and the computer keyboard, which play the synth
// without a MIDI source, and the panic button beside them.
//
// The keyboard panel shows three octaves and the C above them (37 keys),
// starting at the C of the chosen octave (C3, note 48, at start). A press on
// a key strikes its note; dragging with the button held moves the note from
// key to key (the key left is released, the key reached is struck); letting
// go releases it. How hard a key is struck follows where on the key the
// press (or the drag) lands: velocity 32 at the key's back edge rising
// evenly to 127 at its front edge, on white and black keys alike.
//
// The computer keyboard plays whenever no text field has the keyboard: the
// bottom letter row from Z is the first octave shown, the top row from Q the
// second, as on a piano (Z S X D C V G B H N J M and Q 2 W 3 E R 5 T 6 Y 7 U,
// by where the keys stand, whatever the layout prints on them). "-" and "="
// move the octave down and up, "[" and "]" the computer keys' velocity. A
// key held keeps its note through an octave change and releases that note;
// keys pressed with left Control held do not play (shortcuts). Losing the
// window's focus releases every note either keyboard holds.
//
// Every key whose note is held is lit: the notes both keyboards hold and
// the notes the voices sound with their key down (from MIDI too).
#include "synth/synth.h"
#include "ui/ui_context.h"

constexpr float kKeyboardWidth = 580.0f;
constexpr float kKeyboardHeight = 160.0f;
constexpr int kKeyboardKeys = 37;  // C to C, three octaves
constexpr int kKeyboardLowestOctave = -1;
constexpr int kKeyboardHighestOctave = 6;  // its top C is note 120

// Octave C3, the velocity step of 100, nothing held.
void uiKeyboardInit(KeyboardState* keyboard);
// Draws the panel with its top-left corner at (x, y), kKeyboardWidth x
// kKeyboardHeight, plays the computer keys of this frame and the mouse.
// Nothing under an open box takes the mouse.
void uiKeyboardPanel(UiContext* ui, float x, float y, Synth* synth);

// The note of the panel's lowest key.
int uiKeyboardLowestNote(const UiContext* ui);
// Where key `key` (0: the lowest, to kKeyboardKeys - 1) stands for the panel at (x, y).
Rect uiKeyboardKeyRect(float x, float y, int key);
// The velocity of a press at height `pointerY` on a key standing in `key`.
int uiKeyboardVelocityAt(Rect key, float pointerY);
// The computer keys' velocity now.
int uiKeyboardComputerVelocity(const UiContext* ui);

// The note a voice sounds with its key held (active, its amplitude envelope
// before the release), else -1. Reads the voice's shared fields whole: any
// thread.
int uiVoiceHeldNote(const Voice& voice);
// Releases every note the two keyboards hold (focus lost, panic).
void uiKeyboardReleaseAll(UiContext* ui, Synth* synth);
