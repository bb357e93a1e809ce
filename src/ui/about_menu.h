#pragma once
// The About box: the program's name, version and credits.
#include "ui/ui_context.h"

// Draws the About box with its top-left corner at (x, y) while aboutOpen is
// set; a click on its close tile clears aboutOpen (this frame still draws).
// The frame loop calls it last, so it lies over every panel and menu.
void uiAboutMenu(UiContext* ui, float x, float y, float width);
// The rectangle the About box covers with its top-left corner at (x, y).
Rect uiAboutMenuRect(float x, float y, float width);
