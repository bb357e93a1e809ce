/*
 * Draws a single frame of the panels for a given sound into memory and returns a copy of the
 * pixels.
 */
#include "expected_panels.h"

#include <memory>

#include "soft_canvas/soft_painter.h"
#include "synth/synth.h"
#include "ui/frame.h"
#include "ui/palette.h"
#include "ui/toolkit.h"
#include "ui/viewport.h"

std::vector<std::uint32_t> expectedPanels(const Synth& sound)
{
    SoftPainter picture;  // 0xRRGGBB pixels
    picture.resize(kPluginWindowWidth, kPluginWindowHeight);
    Camera2D camera{{0, 0}, {0, 0}, 0, 1};
    recomputeViewPort(&camera, kCanvasWidth, kCanvasHeight, kCanvasMargin, kPluginWindowWidth, kPluginWindowHeight);
    auto ui = std::make_unique<UiContext>();
    uiInit(ui.get(), nullptr, &camera, &picture);
    ui->hostMapsControllers = 1;
    InputSnapshot input{};
    // Left at the zeros of the initialiser, the pointer would sit on the window's top left pixel.
    input.mouseX = input.mouseY = -1;
    input.screenWidth = kPluginWindowWidth;
    input.screenHeight = kPluginWindowHeight;
    ui->input = &input;
    // The frame is given a copy, so nothing it does can reach the caller's const sound.
    auto synth = std::make_unique<Synth>(sound);
    picture.setCamera(camera);
    picture.clear(palette::kWindowBackground);
    uiFrame(ui.get(), synth.get(), nullptr);
    uiClose(ui.get());
    std::vector<std::uint32_t> pixels(picture.pixels(), picture.pixels() + kPluginWindowWidth * kPluginWindowHeight);
    // Clears the top byte: 0xFF102030 becomes 0x102030.
    for (std::uint32_t& p : pixels) p &= 0xFFFFFF;
    return pixels;
}
