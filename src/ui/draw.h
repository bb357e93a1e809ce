#pragma once
// Drawing in canvas units through the frame's painter: text in the bitmap
// font, tiles of the atlas, and rectangles and lines on whole canvas units.
// Every function draws nothing while the context has no painter.
#include "ui/ui_context.h"

// Tile indices of the atlas: the six waveform icons share their waveform's number.
enum Tile : int {
    TILE_LAMP_OFF = 6,  // lamp with a red light; the close button of a modal box
    TILE_LAMP_ON = 7,   // lamp with a green light
    TILE_SLIDER = 8,    // slider handle
};

// Width of a text at size 8: every character advances 8 canvas units.
float measureText(const UiContext* ui, const char* text);
// Text with its top-left corner at (x, y), each truncated toward zero.
void drawText(UiContext* ui, const char* text, float x, float y, Color color);
// Text centred on centreX: left edge at the truncation of
// centreX - truncation(width) / 2; top at the truncation of y.
void drawTextCentred(UiContext* ui, const char* text, float centreX, float y, Color color);

// One 8 x 8 tile (0 to 8) doubled to 16 x 16 canvas units, top-left at (x, y).
void drawTile(UiContext* ui, int index, float x, float y, Color tint);

// A filled rectangle, its outline one unit wide, and a line, each with every
// coordinate truncated toward zero (as the panels lay them out).
void drawRect(UiContext* ui, float x, float y, float width, float height, Color color);
void drawRectLines(UiContext* ui, float x, float y, float width, float height, Color color);
void drawLine(UiContext* ui, float x0, float y0, float x1, float y1, Color color);
