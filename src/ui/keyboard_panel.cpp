// The on-screen keyboard, the computer keyboard and the panic button.
#include "ui/keyboard_panel.h"

#include <cmath>
#include <cstdio>

#include "synth/shared_value.h"
#include "ui/draw.h"
#include "ui/modal_box.h"
#include "ui/palette.h"
#include "ui/panel.h"
#include "ui/toolkit.h"

namespace {

// The panel's rows from its top edge, canvas units: the octave, velocity
// and panic controls, the keys, one line of help under them.
constexpr float kRowInsetY = 26.0f;
constexpr float kKeysInsetY = 42.0f;
constexpr float kLegendInsetY = 147.0f;

// The keys' places inside the panel, canvas units.
constexpr float kKeysInsetX = 15.0f;
constexpr float kWhiteStep = 25.0f;  // a white key and the gap after it
constexpr float kWhiteWidth = 24.0f;
constexpr float kWhiteLength = 100.0f;
constexpr float kBlackWidth = 15.0f;
constexpr float kBlackLength = 62.0f;
constexpr float kBlackLeftOfGap = 7.0f;  // a black key stands this far left of the gap it covers

constexpr int kWhitesPerOctave = 7;
// Of the twelve notes of an octave from C: the white key it is, or the one
// its black key follows, and whether it is black.
constexpr int kWhiteIndex[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
constexpr bool kBlack[12] = {false, true, false, true, false, false, true, false, true, false, true, false};

// Velocity over the length of a key, back edge to front edge.
constexpr float kSoftestVelocity = 32.0f;
constexpr float kLoudestVelocity = 127.0f;

// The computer keys' velocities; "[" and "]" step through them.
constexpr int kVelocitySteps[] = {20, 40, 60, 80, 100, 127};
constexpr int kVelocityStepCount = static_cast<int>(sizeof kVelocitySteps / sizeof kVelocitySteps[0]);
constexpr int kStartVelocityStep = 4;  // 100
constexpr int kStartOctave = 3;

// The computer's piano keys by key code, a semitone apart from the first
// octave's C: the bottom letter row, then the row of Q with the digits above.
constexpr int kPianoKeyCodes[kComputerPianoKeys] = {
    29, 22, 27, 7,  6,  25, 10, 5,  11, 17, 13, 16,  // Z S X D C V G B H N J M
    20, 31, 26, 32, 8,  21, 34, 23, 35, 28, 36, 24,  // Q 2 W 3 E R 5 T 6 Y 7 U
};

int pianoKeyOf(int code)
{
    for (int i = 0; i < kComputerPianoKeys; ++i) {
        if (kPianoKeyCodes[i] == code) return i;
    }
    return -1;
}

bool blackKey(int key) { return kBlack[key % 12]; }

// The pointer on the key rectangle: left and top edges in, right and bottom
// out, so that a point on the line between two keys is on one of them only.
bool onKey(Vec2 m, Rect r) { return m.x >= r.x && m.x < r.x + r.width && m.y >= r.y && m.y < r.y + r.height; }

// The key under the pointer, -1 for none; a black key lies over the white ones.
int keyAt(float x, float y, Vec2 m)
{
    for (int pass = 0; pass < 2; ++pass) {
        for (int key = 0; key < kKeyboardKeys; ++key) {
            if (blackKey(key) != (pass == 0)) continue;
            if (onKey(m, uiKeyboardKeyRect(x, y, key))) return key;
        }
    }
    return -1;
}

void noteOn(Synth* synth, int note, int velocity)
{
    if (synth && note >= 0 && note < kNoteCount) synthNoteOn(synth, note, velocity);
}

void noteOff(Synth* synth, int note)
{
    if (synth && note >= 0) synthNoteOff(synth, note);
}

void shiftOctave(KeyboardState* k, int by)
{
    const int octave = k->octave + by;
    if (octave >= kKeyboardLowestOctave && octave <= kKeyboardHighestOctave) k->octave = octave;
}

void stepVelocity(KeyboardState* k, int by)
{
    const int step = k->velocityStep + by;
    if (step >= 0 && step < kVelocityStepCount) k->velocityStep = step;
}

// The computer keys of this frame, in the order they went down and up.
void playComputerKeys(UiContext* ui, Synth* synth)
{
    KeyboardState& k = ui->keyboard;
    const InputSnapshot& in = uiInput(ui);
    const bool typing = ui->textFocusId != -1;
    const int count = in.keyChangeCount < kMaxKeyChangesPerFrame ? in.keyChangeCount : kMaxKeyChangesPerFrame;
    for (int i = 0; i < count; ++i) {
        const KeyChange change = in.keyChanges[i];
        const int piano = pianoKeyOf(change.code);
        if (!change.down) {
            // A key that goes up releases what it struck, whatever has the keyboard now.
            if (piano >= 0 && k.computerNotes[piano] >= 0) {
                noteOff(synth, k.computerNotes[piano]);
                k.computerNotes[piano] = -1;
            }
            continue;
        }
        if (typing || in.leftControlDown) continue;
        if (piano >= 0) {
            const int note = uiKeyboardLowestNote(ui) + piano;
            if (k.computerNotes[piano] < 0 && note < kNoteCount) {
                noteOn(synth, note, uiKeyboardComputerVelocity(ui));
                k.computerNotes[piano] = note;
            }
        } else if (change.code == kKeyCodeMinus) {
            shiftOctave(&k, -1);
        } else if (change.code == kKeyCodeEquals) {
            shiftOctave(&k, 1);
        } else if (change.code == kKeyCodeLeftBracket) {
            stepVelocity(&k, -1);
        } else if (change.code == kKeyCodeRightBracket) {
            stepVelocity(&k, 1);
        }
    }
}

// Press, drag and release on the keys.
void playMouse(UiContext* ui, float x, float y, Synth* synth)
{
    KeyboardState& k = ui->keyboard;
    const Vec2 m = uiMouse(ui);
    if (uiPanelPressed(ui) && keyAt(x, y, m) >= 0) k.mouseDragging = 1;
    if (!k.mouseDragging) return;
    if (!uiHeld(ui)) {
        noteOff(synth, k.mouseNote);
        k.mouseNote = -1;
        k.mouseDragging = 0;
        return;
    }
    const int key = keyAt(x, y, m);
    const int note = key >= 0 ? uiKeyboardLowestNote(ui) + key : -1;
    if (note == k.mouseNote) return;
    noteOff(synth, k.mouseNote);
    k.mouseNote = -1;
    if (note >= 0 && note < kNoteCount) {
        noteOn(synth, note, uiKeyboardVelocityAt(uiKeyboardKeyRect(x, y, key), m.y));
        k.mouseNote = note;
    }
}

// Whether a note is held by either keyboard or by a voice.
bool held(const UiContext* ui, const Synth* synth, int note)
{
    const KeyboardState& k = ui->keyboard;
    if (k.mouseNote == note) return true;
    for (int n : k.computerNotes) {
        if (n == note) return true;
    }
    if (synth) {
        for (const Voice& v : synth->voices) {
            if (uiVoiceHeldNote(v) == note) return true;
        }
    }
    return false;
}

// "C3" for note 48: the name of a C.
void cName(int note, char* out, int size) { std::snprintf(out, static_cast<std::size_t>(size), "C%d", note / 12 - 1); }

void drawKeys(UiContext* ui, float x, float y, const Synth* synth)
{
    const int lowest = uiKeyboardLowestNote(ui);
    for (int pass = 0; pass < 2; ++pass) {
        for (int key = 0; key < kKeyboardKeys; ++key) {
            const bool black = blackKey(key);
            if (black != (pass == 1)) continue;
            const Rect r = uiKeyboardKeyRect(x, y, key);
            const bool lit = held(ui, synth, lowest + key);
            const Color fill = black ? (lit ? palette::kKeyLitBlack : palette::kKeyBlack)
                                     : (lit ? palette::kKeyLitWhite : palette::kKeyWhite);
            drawRect(ui, r.x, r.y, r.width, r.height, fill);
            if (key % 12 == 0) {
                char name[16];
                cName(lowest + key, name, sizeof name);
                drawTextCentred(ui, name, r.x + r.width / 2, r.y + r.height - 12, palette::kKeyCaption);
            }
        }
    }
}

// A small button of the panel; a click counts only off the open boxes.
bool panelButton(UiContext* ui, float bx, float by, float width, const char* label, Color fill, Color outline)
{
    return uiBoxButton(ui, bx, by, width, 12, fill, outline, label, palette::kText) && !ui->pointerOnBox;
}

}  // namespace

void uiKeyboardInit(KeyboardState* keyboard)
{
    keyboard->octave = kStartOctave;
    keyboard->velocityStep = kStartVelocityStep;
    keyboard->mouseNote = -1;
    keyboard->mouseDragging = 0;
    for (int& n : keyboard->computerNotes) n = -1;
}

int uiKeyboardLowestNote(const UiContext* ui) { return 12 * (ui->keyboard.octave + 1); }

int uiKeyboardComputerVelocity(const UiContext* ui)
{
    const int step = ui->keyboard.velocityStep;
    return kVelocitySteps[step >= 0 && step < kVelocityStepCount ? step : kStartVelocityStep];
}

Rect uiKeyboardKeyRect(float x, float y, int key)
{
    const int white = kWhitesPerOctave * (key / 12) + kWhiteIndex[key % 12];
    const float left = x + kKeysInsetX + kWhiteStep * static_cast<float>(white);
    if (blackKey(key)) return Rect{left + kWhiteStep - kBlackLeftOfGap, y + kKeysInsetY, kBlackWidth, kBlackLength};
    return Rect{left, y + kKeysInsetY, kWhiteWidth, kWhiteLength};
}

int uiKeyboardVelocityAt(Rect key, float pointerY)
{
    float t = key.height > 0 ? (pointerY - key.y) / key.height : 1.0f;
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    return static_cast<int>(std::lround(kSoftestVelocity + (kLoudestVelocity - kSoftestVelocity) * t));
}

int uiVoiceHeldNote(const Voice& voice)
{
    if (!loadShared(voice.active)) return -1;
    const int stage = loadShared(voice.ampEnv.stage);
    if (stage != ENV_ATTACK && stage != ENV_DECAY && stage != ENV_SUSTAIN) return -1;
    return loadShared(voice.note);
}

void uiKeyboardReleaseAll(UiContext* ui, Synth* synth)
{
    KeyboardState& k = ui->keyboard;
    noteOff(synth, k.mouseNote);
    k.mouseNote = -1;
    k.mouseDragging = 0;
    for (int& n : k.computerNotes) {
        noteOff(synth, n);
        n = -1;
    }
}

void uiKeyboardPanel(UiContext* ui, float x, float y, Synth* synth)
{
    playComputerKeys(ui, synth);
    if (uiInput(ui).focusLost) uiKeyboardReleaseAll(ui, synth);

    KeyboardState& k = ui->keyboard;
    panelBegin(ui, x, y, kKeyboardWidth, kKeyboardHeight, "Keyboard");

    // The octave, the computer keys' velocity and the panic button.
    const float rowY = y + kRowInsetY;
    char text[16];
    drawText(ui, "Octave", x + 6, rowY + 2, palette::kTextDim);
    if (panelButton(ui, x + 62, rowY, 20, "-", palette::kButtonFill, palette::kBorder)) shiftOctave(&k, -1);
    cName(uiKeyboardLowestNote(ui), text, sizeof text);
    drawTextCentred(ui, text, x + 102, rowY + 2, palette::kText);
    if (panelButton(ui, x + 122, rowY, 20, "+", palette::kButtonFill, palette::kBorder)) shiftOctave(&k, 1);

    drawText(ui, "Velocity", x + 166, rowY + 2, palette::kTextDim);
    if (panelButton(ui, x + 238, rowY, 20, "-", palette::kButtonFill, palette::kBorder)) stepVelocity(&k, -1);
    std::snprintf(text, sizeof text, "%d", uiKeyboardComputerVelocity(ui));
    drawTextCentred(ui, text, x + 280, rowY + 2, palette::kText);
    if (panelButton(ui, x + 302, rowY, 20, "+", palette::kButtonFill, palette::kBorder)) stepVelocity(&k, 1);

    if (panelButton(ui, x + kKeyboardWidth - 70, rowY, 64, "Panic", palette::kRedFill, palette::kRed)) {
        uiKeyboardReleaseAll(ui, synth);
        if (synth) synthAllSoundOff(synth);
    }

    playMouse(ui, x, y, synth);
    drawKeys(ui, x, y, synth);

    drawText(ui, "Keys: Z-M and Q-U  Octave: - =  Velocity: [ ]", x + 6, y + kLegendInsetY, palette::kTextDim);
}
