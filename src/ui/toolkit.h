#pragma once
// Start-up and shut-down of the user-interface context, and the frame's input
// as the widgets see it: the mouse in canvas units, the left button, hit
// rectangles, the learn blink.
#include "ui/ui_context.h"

struct MidiContext;

// Builds the context: uploads the tile atlas and the font atlas through
// `painter` (kept in ui->painter; the frame loop sets it again every frame),
// lays out the 224 glyphs of the font, stores `midi` and `camera` and sets
// every menu, drag, learn, patch-browser and registry field to its start
// value; reads the favourites from patches/favorites.txt (none when it is
// missing). Needs a painter that can make textures (a live window).
void uiInit(UiContext* ui, MidiContext* midi, Camera2D* camera, Painter* painter);
// The frame's first step for the widgets, before any panel runs: forgets the
// last frame's value readout, moves the press bookkeeping on when the left
// button went down (the control of the last press becomes the previous one)
// and records whether the pointer lies on an open box.
void uiStartFrame(UiContext* ui, int pointerOnBox);
// Releases the two textures made by uiInit (through ui->painter).
void uiClose(UiContext* ui);

// The frame's input snapshot; an all-zero one while the frame loop has set none.
const InputSnapshot& uiInput(const UiContext* ui);
// The mouse in canvas units, converted through the frame loop's camera (read
// anew on every call, so a resize earlier in the frame is seen at once).
Vec2 uiMouse(const UiContext* ui);
// The part of the canvas the whole window shows, in canvas units (the window
// itself without a camera).
Rect uiVisibleCanvas(const UiContext* ui);
// The left button went down in this frame, and no box drawn after the caller
// lies on top of the pointer (ui->pointerOnBoxAbove).
int uiPressed(const UiContext* ui);
// The left button went down in this frame and the pointer lies on no open
// box: a press that a panel's lamp or widget may take.
int uiPanelPressed(const UiContext* ui);
// The left button is held.
int uiHeld(const UiContext* ui);
// m lies in the rectangle, all four edges included.
int uiHit(Vec2 m, float x, float y, float width, float height);
// A click (left press in this frame) with the mouse in the rectangle, edges included.
int uiClicked(const UiContext* ui, float x, float y, float width, float height);
// The frame's clock in whole steps of 1 / perSecond seconds: the truncation
// of time x perSecond. Every widget whose look follows the clock reads it
// here, and nowhere else: the call lowers ui->clockUntil to the time of the
// next step, so that the frame loop, which otherwise sleeps while nothing
// changes, draws again then.
long long uiClockTicks(UiContext* ui, double perSecond);
// The quarter-second blink of MIDI learn: bit 0 of uiClockTicks(ui, 4).
int uiBlinkPhase(UiContext* ui);
