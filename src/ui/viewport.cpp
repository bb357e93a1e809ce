#include "ui/viewport.h"

void recomputeViewPort(Camera2D* camera, int width, int height, int margin, int screenWidth, int screenHeight)
{
    // A window without a size (minimised, or not mapped yet) would give zoom 0
    // and a target of 0 / 0: the camera stays as it was until it has one.
    if (screenWidth <= 0 || screenHeight <= 0) return;
    const float w = static_cast<float>(screenWidth);
    const float h = static_cast<float>(screenHeight);
    const float zoomX = w / static_cast<float>(width + 2 * margin);
    const float zoomY = h / static_cast<float>(height + 2 * margin);
    const float zoom = zoomX < zoomY ? zoomX : zoomY;
    camera->zoom = zoom;
    camera->target.x = (static_cast<float>(width) * zoom - w) / (2.0f * zoom);
    camera->target.y = (static_cast<float>(height) * zoom - h) / (2.0f * zoom);
}
