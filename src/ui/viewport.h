#pragma once
// Fits the fixed canvas into the window: one uniform, fractional zoom, the
// canvas centred, at least `margin` canvas units of border on every side.
#include "canvas/geometry.h"

constexpr int kCanvasWidth = 1020;
constexpr int kCanvasHeight = 710;
constexpr int kCanvasMargin = 8;

// Writes the camera's zoom and target for a window of screenWidth x
// screenHeight pixels; offset and rotation are left alone. A window with no
// width or no height leaves the camera unchanged.
void recomputeViewPort(Camera2D* camera, int width, int height, int margin, int screenWidth, int screenHeight);
