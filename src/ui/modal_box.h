#pragma once
// The look shared by the MIDI devices menu, the patch browser and the About
// box: the window darkened, the box with its outline and title bar, the title
// and the close tile with its "X"; and the labelled buttons inside the boxes.
#include "ui/ui_context.h"

// Draws a modal box with its top-left corner at (x, y) (the box itself on
// whole canvas units), the title at (x + titleInset, y + 6) and the close
// tile at (x + width - closeInset, y + 2). Returns 1 when the close tile was
// clicked in this frame (its 16 x 16 square, edges included); the caller
// closes its box. The darkening only draws: it takes no input away from the
// panels outside the box. The box's own rectangle does: the frame tells the
// panels' widgets and lamps that the pointer lies on an open box
// (ui->pointerOnBox), and they take no click or wheel turn there.
int uiModalBox(UiContext* ui, float x, float y, float width, float height, const char* title, float titleInset,
               float closeInset);

// A button of a box: the rectangle (x, y, width, height) filled and outlined
// (on whole canvas units) with the label centred on it, its top 2 units below
// the button's. Returns 1 when it was clicked in this frame (the rectangle,
// edges included); the caller decides whether the click counts.
int uiBoxButton(UiContext* ui, float x, float y, float width, float height, Color fill, Color outline,
                const char* label, Color labelColor);
