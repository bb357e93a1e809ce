#pragma once
// All user-interface state that outlives a frame, in one record (the static
// gUI): textures and font, the camera, the menu flags, drag and learn state,
// the patch browser's block with the patch library it shows, the control
// registry, and the octave, velocity and held notes of the two keyboards.
//
// Widgets, panels and menus reach the frame's painter and input snapshot
// through `painter` and `input`, which the frame loop sets once per frame, so
// nothing under src/ui/ needs the window module and a test can drive any of
// them with scripted snapshots and a recording painter.
#include "canvas/geometry.h"
#include "canvas/input.h"
#include "canvas/painter.h"
#include "config/cc_mappings.h"  // CcMappingRecord
#include "patch/patch_library.h"
#include "synth/params.h"  // kMaxSoundParams

#include <cstdint>

struct MidiContext;
struct UndoHistory;

constexpr int kFontGlyphCount = 224;  // character codes 32 to 255
constexpr int kFontBaseSize = 8;

constexpr int kMaxControls = 128;
constexpr int kPatchStatusSize = 51;  // 50 characters: the browser's width
constexpr int kComputerPianoKeys = 24;  // two rows of the computer keyboard, an octave each
constexpr int kMaxPendingMappings = 128;

enum LearnState : int {
    LEARN_IDLE = 0,
    LEARN_PICK = 1,    // waiting for a click on a knob or slider
    LEARN_LISTEN = 2,  // waiting for a control change
};

// One glyph of the bitmap font: its character code and how far it advances.
struct GlyphInfo {
    int value;
    int offsetX;
    int offsetY;
    int advanceX;
};

// The hand-built 8 x 8 font: glyph i is character 32 + i, in cell
// (i mod 16, i div 16) of the font atlas.
struct Font {
    int baseSize;
    int glyphCount;
    int glyphPadding;
    Texture texture;
    Rect recs[kFontGlyphCount];
    GlyphInfo glyphs[kFontGlyphCount];
};

// The value of the knob or slider the pointer rests on or drags, shown in
// the frame's last step over everything else.
struct ValueReadout {
    int id;        // the control's id; -1 when there is none this frame
    float value;   // after this frame's edit
    Rect control;  // where the control stands, canvas units
    int above;     // 1: shown above the control (sliders), 0: to its right (knobs)
};

// The sound of the A/B slot not shown (ui/compare.h).
struct CompareSlot {
    int filled;  // 0 until the first switch
    std::uint32_t words[kMaxSoundParams];
    char name[kPatchNameSize];
    char folder[kFolderPathSize];
};

// An on-screen control that a controller can drive.
struct ControlEntry {
    int id;
    float* value;
    float min;
    float max;
};

// The on-screen keyboard and the computer keyboard (keyboard_panel.h): the
// notes each holds, so that every note-on gets its note-off.
struct KeyboardState {
    int octave;        // the lowest key shown is the C of this octave: note 12 x (octave + 1)
    int velocityStep;  // the computer keys' velocity, an index into the steps of keyboard_panel.cpp
    int mouseNote;     // the note the pointer holds down on the keys; -1: none
    int mouseDragging;  // the left button went down on the keys and is still held
    int computerNotes[kComputerPianoKeys];  // the note each computer piano key holds; -1: none
};

struct UiContext {
    Texture tiles;
    Font font;
    MidiContext* midi;
    Camera2D* camera;
    int aboutOpen;
    int midiMenuOpen;
    int knobActiveId;
    Vec2 dragStartMouse;
    float dragStartValue;
    float dragStartPosition;  // dragStartValue's place on the control's taper, 0..1
    int dragFine;  // the drag under way moves ten times finer (Shift held)
    int sliderActiveId;
    // The knob or slider the press of this frame landed on, and the one the
    // press before it landed on (-1: none), which tell a double-click on one
    // control from two quick clicks on two.
    int pressControlId;
    int previousPressControlId;
    // Set once per frame before the panels: the pointer lies on an open box,
    // so no panel widget under it takes a click or the wheel.
    int pointerOnBox;
    // Set while each box runs: the pointer lies on an open box drawn after
    // it, which lies on top and takes the click and the wheel there.
    int pointerOnBoxAbove;
    ValueReadout readout;
    int quitRequested;  // Escape with no box open: the frame loop ends
    // Set by a window inside a host (the plugin's): MIDI reaches the sound
    // through the host, which maps controllers itself, so the master panel
    // shows no MIDI devices lamp and no MIDI learn, the About box says so,
    // and there is no on-screen keyboard (the host plays the notes).
    int hostMapsControllers;
    int learnState;  // LearnState
    int learnControlId;
    float* learnTarget;
    float learnMin;
    float learnMax;

    // The patch browser. currentPatch is the patch the sound last came from
    // or went to (loaded, saved; empty after a reset or a change of folder):
    // it describes the sound on the panels, which the master panel shows, not
    // the folder tree, so it stays here beside the browser's other fields.
    int patchMenuOpen;
    int textFocusId;
    int confirmOverwrite;
    int confirmInit;
    char nameInput[kPatchNameSize];
    int nameSelected;  // the whole name in the field is selected: a key replaces it
    char currentPatch[kPatchNameSize];
    char currentPatchFolder[kFolderPathSize];  // the folder currentPatch lies in, relative to patches/
    // Counts the loads, saves and resets: a change tells the edit history
    // (ui/undo.h) that the sound now is the one the title calls unchanged.
    int soundOrigin;
    int listScroll;
    int listTab;
    int selectedRow;
    // Why the last save or star click did not take, shown on the browser's
    // status line; empty when it did (or the browser opened since).
    char patchStatus[kPatchStatusSize];
    PatchLibrary library;  // the current folder, its listing, the favourites

    // The edit history (ui/undo.h), none in a context without one, and the
    // window title the last frame composed from it (empty without one).
    UndoHistory* undo;
    char windowTitle[kPatchNameSize + 24];
    // A/B compare (ui/compare.h): the slot shown (0 A, 1 B), the other
    // slot's sound and its edit history.
    int compareSlot;
    CompareSlot compareOther;
    UndoHistory* otherUndo;

    // The control registry.
    ControlEntry controls[kMaxControls];
    int controlCount;
    CcMappingRecord pendingMappings[kMaxPendingMappings];
    int pendingCount;

    KeyboardState keyboard;

    // The frame being drawn: set by the frame loop before the panels run.
    // Nothing from here on outlives the frame.
    Painter* painter;
    const InputSnapshot* input;
    // Until when (in seconds of input->time) what this frame drew from the
    // clock stays as it is: uiFrame starts it at infinity, and every widget
    // that reads the clock (uiClockTicks) lowers it to the moment its look
    // would change next.
    double clockUntil;
};
