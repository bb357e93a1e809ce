#pragma once
// The pieces every synth panel is built from: the frame with its title bar,
// separator lines, section and row labels, and lamps (a push lamp, the
// "Active" switch, selector lamps and the modulation source row).
//
// A panel call starts with panelBegin, which draws the frame, and reads the
// mouse once with panelReadMouse before its first lamp; that one reading
// serves every lamp of the call. Lamps act only in the frame in which the
// left button goes down, are hit on their 16 x 16 square with all four edges
// included (never while the pointer lies on an open box, ui->pointerOnBox),
// and are drawn before they are tested, so a change shows from the next
// frame on. Positions are canvas units; rectangles, lines and texts land
// on whole units, lamps and widgets are placed as given.
//
// The int fields the lamps edit are shared with the audio thread: they are
// read and written whole (loadShared / storeShared), and written only when a
// click changes them.
//
// Colours (palette.h): the body, its outline and separators in the border
// colour, the title bar; titles, "Active", lamp captions and row labels in
// the text colour, section labels dim; lit selector lamps green, unlit ones
// dim.
#include "synth/params.h"
#include "ui/draw.h"
#include "ui/ui_context.h"

constexpr float kPanelTitleBarHeight = 20.0f;
constexpr float kLampSize = 16.0f;

// One panel call: its rectangle and the call's one mouse reading.
struct Panel {
    UiContext* ui;
    float x;
    float y;
    float w;
    float h;
    Vec2 mouse;     // canvas units; valid once mouseRead is set
    int mouseRead;  // panelReadMouse has run in this call
};

// Where a selector lamp's caption stands on the lamp.
enum LampCaption : int {
    CAPTION_LEFT,     // at (bx + 1, by + 4)
    CAPTION_CENTRED,  // centred on the lamp, top at by + 4
};

// Draws the frame: the body with its outline, the 20-unit title bar and the
// title at (x + 6, y + 6) (none when title is null). Returns the call's panel
// with the mouse not read yet.
Panel panelBegin(UiContext* ui, float x, float y, float w, float h, const char* title);
// The call's one mouse reading, in canvas units through the UI camera.
void panelReadMouse(Panel* p);

// A horizontal line from x + 6 to x + w - 6 at height yy, in the border colour.
void panelSeparator(const Panel& p, float yy);
// A grey section label, and a light row label, with the top-left corner at (tx, ty).
void panelSectionLabel(const Panel& p, const char* text, float tx, float ty);
void panelRowLabel(const Panel& p, const char* text, float tx, float ty);

// A press in this frame on the lamp square at (bx, by), edges included.
int panelLampHit(const Panel& p, float bx, float by);
// Draws tile `tile` at (bx, by), then tests it. Returns 1 when it was hit.
int panelLampButton(const Panel& p, int tile, float bx, float by, Color tint);
// The on/off switch in the title bar's right end, with "Active" to its left:
// green lamp while *active is nonzero, red otherwise; a hit flips it between
// 0 and 1.
void panelActiveLamp(const Panel& p, int* active);
// One lamp of a row of choices: lit (green tint) or not (grey), with its
// caption on top. Returns 1 when it was hit; the caller decides what a hit means.
int panelSelectorLamp(const Panel& p, float bx, float by, int lit, const char* caption,
                      LampCaption placement = CAPTION_LEFT);
// A row of `count` selector lamps for a field that holds one of `values`,
// the first lamp at (bx, by) and each next one `step` to the right. The lamp
// whose value the field holds is lit; a hit stores that lamp's value (a hit
// on the lit lamp leaves it).
void panelSelectorRow(const Panel& p, int* field, const int* values, const char* const* captions, int count,
                      float bx, float by, float step, LampCaption placement = CAPTION_LEFT);
// The four modulation source lamps "E0", "E1", "L0", "L1" (codes 1 to 4) at
// x + w - 78 + 18 l on line rowY. A hit selects that source, or clears the
// routing to 0 when it is the one selected.
void panelSourceRow(const Panel& p, float rowY, int* routing);

// The "Wave" section of an oscillator or LFO: its label at (x + 6, y + 26)
// and the six waveform icons at (x + 6, y + 38); a click picks the waveform.
void panelWaveformRow(const Panel& p, int* waveform);

// The parameter group of a record instance ("Oscillator 1" is the
// oscillator record's instance 1), from kParamGroups: a panel's title and
// control ids are its group's.
const ParamGroup& panelGroup(ParamRecord record, int instance);
// The control id of a field's knob or slider: its group's controlBase plus
// the field's controlOffset. The ids are stored in controller-mapping files,
// so the tables keep them for good.
int panelParamControl(const ParamGroup& group, const ParamField& f);

// A knob or slider for one float parameter of a record (an Oscillator, an
// Envelope, a Filter, an Lfo, or the Synth for the master fields) of a
// group: the field, its range, its taper (paramTaper) and its control id
// (panelParamControl) come from the parameter's entry in its record's table.
void panelParamKnob(const Panel& p, const ParamGroup& group, const ParamField& f, void* record, float kx, float ky,
                    const char* label);
void panelParamSlider(const Panel& p, const ParamGroup& group, const ParamField& f, void* record, float sx, float sy,
                      float width, const char* label);
