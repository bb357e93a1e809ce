// The context's start-up and shut-down, the mouse in canvas units, text,
// tiles and the modal-box look, read through a recording painter.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "input_script.h"
#include "recording_painter.h"
#include "ui/draw.h"
#include "ui/modal_box.h"
#include "ui/palette.h"
#include "ui/toolkit.h"
#include "ui/viewport.h"

namespace {

using Kind = PaintCall::Kind;

// Builds the view that a window of the given pixel size gets. The canvas is 1020 by 710 units with
// an 8-unit margin, so 1036 by 726 gives zoom 1, and 2072 by 1452 gives zoom 2.
Camera2D cameraFor(int screenW, int screenH)
{
    // recomputeViewPort leaves the camera as it was for a window without a size, so it starts from
    // a usable one with zoom 1, not 0.
    Camera2D cam{{0, 0}, {0, 0}, 0, 1};
    recomputeViewPort(&cam, kCanvasWidth, kCanvasHeight, kCanvasMargin, screenW, screenH);
    return cam;
}

// Alpha counts too, so the half-transparent shade of a modal box does not match opaque black.
bool sameColor(Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

class Toolkit : public ::testing::Test {
protected:
    void SetUp() override
    {
        // uiInit puts the record in its start state, so the input pointer is set after it. The
        // pointer refers to the script's own snapshot, which lets later calls on `in` reach the
        // context without setting it again.
        uiInit(ui.get(), nullptr, &camera, &painter);
        ui->input = &in.snapshot();
        // Drops the two atlas loads, so that a test can index the recorded calls from 0.
        painter.reset();
    }

    // The context and the input script both hold this object's address. Tests assign a new view to
    // it in place, and both then work with the same one.
    Camera2D camera = cameraFor(1036, 726);
    RecordingPainter painter;
    InputScript in{&camera};
    std::unique_ptr<UiContext> ui = std::make_unique<UiContext>();
};

}  // namespace

TEST(ToolkitInit, LoadsBothAtlasesLaysOutTheFontAndSetsStartValues)
{
    // Whatever the record held before, uiInit leaves it in its start state.
    auto ui = std::make_unique<UiContext>();
    // make_unique value-initialises the record, so a field uiInit forgot could pass the zero
    // checks below by luck. With each byte non-zero, it fails them.
    std::memset(static_cast<void*>(ui.get()), 0x5A, sizeof(UiContext));
    RecordingPainter painter;
    Camera2D camera{{0, 0}, {-8, -8}, 0, 1};
    uiInit(ui.get(), nullptr, &camera, &painter);

    const auto loads = painter.of(Kind::LoadTexture);
    // An ASSERT, because the lines below index both entries. The order matters too: the tile atlas
    // loads first, the font second.
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_EQ(ui->tiles.id, loads[0].tex.id);
    EXPECT_EQ(ui->tiles.width, 88);
    EXPECT_EQ(ui->tiles.height, 16);
    EXPECT_EQ(ui->font.texture.id, loads[1].tex.id);
    // 16 cells of 8 units across and 14 down make the 224 glyphs, characters 32 to 255.
    EXPECT_EQ(ui->font.texture.width, 128);
    EXPECT_EQ(ui->font.texture.height, 112);

    EXPECT_EQ(ui->font.baseSize, 8);
    EXPECT_EQ(ui->font.glyphCount, 224);
    EXPECT_EQ(ui->font.glyphPadding, 0);
    for (int i : {0, 33, 95, 223}) {  // ' ', 'A', 127, 255
        EXPECT_EQ(ui->font.glyphs[i].value, 32 + i);
        EXPECT_EQ(ui->font.glyphs[i].advanceX, 8);
        EXPECT_EQ(ui->font.glyphs[i].offsetX, 0);
        EXPECT_EQ(ui->font.glyphs[i].offsetY, 0);
        // Cells run left to right, then down. 'A' is glyph 33: 33 % 16 * 8 = 8 across and 33 / 16
        // * 8 = 16 down, where the integer division drops the remainder.
        EXPECT_FLOAT_EQ(ui->font.recs[i].x, static_cast<float>(i % 16 * 8));
        EXPECT_FLOAT_EQ(ui->font.recs[i].y, static_cast<float>(i / 16 * 8));
        EXPECT_FLOAT_EQ(ui->font.recs[i].width, 8);
        EXPECT_FLOAT_EQ(ui->font.recs[i].height, 8);
    }

    EXPECT_EQ(ui->camera, &camera);
    EXPECT_EQ(ui->midi, nullptr);
    EXPECT_EQ(ui->painter, &painter);
    EXPECT_EQ(ui->aboutOpen, 0);
    EXPECT_EQ(ui->midiMenuOpen, 0);
    EXPECT_EQ(ui->knobActiveId, -1);
    EXPECT_EQ(ui->sliderActiveId, -1);
    EXPECT_FLOAT_EQ(ui->dragStartValue, 0.0f);
    EXPECT_EQ(ui->learnState, LEARN_IDLE);
    EXPECT_EQ(ui->learnControlId, -1);
    EXPECT_EQ(ui->learnTarget, nullptr);
    EXPECT_FLOAT_EQ(ui->learnMin, 0.0f);
    EXPECT_FLOAT_EQ(ui->learnMax, 1.0f);
    EXPECT_EQ(ui->patchMenuOpen, 0);
    EXPECT_EQ(ui->textFocusId, -1);
    EXPECT_EQ(ui->confirmOverwrite, 0);
    EXPECT_EQ(ui->confirmInit, 0);
    EXPECT_STREQ(ui->nameInput, "");
    EXPECT_STREQ(ui->currentPatch, "");
    EXPECT_STREQ(ui->library.currentFolder, "");
    EXPECT_EQ(ui->library.patchCount, 0);
    EXPECT_EQ(ui->listScroll, 0);
    EXPECT_EQ(ui->listTab, 0);
    EXPECT_EQ(ui->library.folderCount, 0);
    EXPECT_EQ(ui->selectedRow, -1);
    EXPECT_EQ(ui->controlCount, 0);
    EXPECT_EQ(ui->pendingCount, 0);

    // Leaves just the calls of uiClose in the record. The ids kept in `loads` show that the
    // textures released are the ones loaded, in the same order.
    painter.reset();
    uiClose(ui.get());
    const auto unloads = painter.of(Kind::UnloadTexture);
    ASSERT_EQ(unloads.size(), 2u);
    EXPECT_EQ(unloads[0].tex.id, loads[0].tex.id);
    EXPECT_EQ(unloads[1].tex.id, loads[1].tex.id);
    // The ids are cleared as well, so a closed context no longer names a texture that has been
    // unloaded.
    EXPECT_EQ(ui->tiles.id, 0);
    EXPECT_EQ(ui->font.texture.id, 0);
}

TEST_F(Toolkit, MouseComesBackInCanvasUnitsThroughTheCamera)
{
    struct Case {
        int screenW, screenH;
        Vec2 pixel;   // where the mouse is in the window
        Vec2 canvas;  // where that is on the canvas
    };
    // The canvas point is the pixel minus the canvas origin's pixel, divided by the zoom. At 518
    // by 726 the origin is at (4, 185.5), so pixel (259, 363) gives 255 / 0.5 = 510 and 177.5 /
    // 0.5 = 355.
    const Case cases[] = {
        {1036, 726, {8, 8}, {0, 0}},            // zoom 1, canvas origin at pixel (8, 8)
        {1036, 726, {1028, 718}, {1020, 710}},
        {2072, 726, {526, 8}, {0, 0}},          // zoom 1, 526-pixel side borders
        {2072, 726, {0, 0}, {-526, -8}},
        {2072, 1452, {16, 16}, {0, 0}},         // zoom 2
        {2072, 1452, {1036, 726}, {510, 355}},  // the window's centre is the canvas centre
        {518, 726, {4, 185.5f}, {0, 0}},        // zoom 0.5, centred vertically
        {518, 726, {259, 363}, {510, 355}},
    };
    for (const Case& c : cases) {
        // Camera and snapshot are changed together, so that both describe the same window.
        camera = cameraFor(c.screenW, c.screenH);
        in.screen(c.screenW, c.screenH).mouseAtPixel(c.pixel.x, c.pixel.y);
        const Vec2 m = uiMouse(ui.get());
        EXPECT_NEAR(m.x, c.canvas.x, 1e-3) << c.screenW << "x" << c.screenH;
        EXPECT_NEAR(m.y, c.canvas.y, 1e-3) << c.screenW << "x" << c.screenH;
    }
    // A mouse placed at a canvas point reads back as that point.
    camera = cameraFor(1500, 900);
    // At 1500 by 900 the height limits the zoom to 900 / 726, about 1.24. The way to pixels and
    // back then rounds, hence the tolerance.
    in.mouseAt(123.25f, 456.5f);
    EXPECT_NEAR(uiMouse(ui.get()).x, 123.25f, 1e-3);
    EXPECT_NEAR(uiMouse(ui.get()).y, 456.5f, 1e-3);
}

TEST_F(Toolkit, TextStandsOnWholeUnitsEightUnitsPerCharacter)
{
    drawText(ui.get(), "Hi !", 10.7f, 20.9f, palette::kText);
    const auto glyphs = painter.texturesFrom(ui->font.texture.id);
    ASSERT_EQ(glyphs.size(), 3u);  // the space is skipped, but still advances
    // The start 10.7 is cut to 10 and characters advance by 8. The space would stand at 26, which
    // puts '!' at 34.
    const float xs[] = {10, 18, 34};
    const char chars[] = {'H', 'i', '!'};
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(glyphs[i].rect.x, xs[i]);
        EXPECT_FLOAT_EQ(glyphs[i].rect.y, 20);
        EXPECT_FLOAT_EQ(glyphs[i].rect.width, 8);
        EXPECT_FLOAT_EQ(glyphs[i].rect.height, 8);
        EXPECT_FLOAT_EQ(glyphs[i].rotation, 0);
        // The font starts at character 32. 'H' is 72, so cell 40: column 8, row 2, at (64, 16) in
        // the atlas.
        const int cell = chars[i] - 32;
        EXPECT_FLOAT_EQ(glyphs[i].source.x, static_cast<float>(cell % 16 * 8));
        EXPECT_FLOAT_EQ(glyphs[i].source.y, static_cast<float>(cell / 16 * 8));
        EXPECT_TRUE(sameColor(glyphs[i].color, palette::kText));
    }

    // Truncation goes toward zero, also left of the canvas.
    painter.reset();
    // Rounding down would give -4 and -1 here instead of -3 and 0.
    drawText(ui.get(), "A", -3.7f, -0.5f, palette::kText);
    ASSERT_EQ(painter.calls.size(), 1u);
    EXPECT_FLOAT_EQ(painter.calls[0].rect.x, -3);
    EXPECT_FLOAT_EQ(painter.calls[0].rect.y, 0);

    EXPECT_FLOAT_EQ(measureText(ui.get(), ""), 0);
    EXPECT_FLOAT_EQ(measureText(ui.get(), "Gain"), 32);
    EXPECT_FLOAT_EQ(measureText(ui.get(), " !~0123456789"), 13 * 8);
    EXPECT_FLOAT_EQ(measureText(ui.get(), "Caf\xc3\xa9"), 4 * 8);  // one character, two bytes

    // A character the font lacks is drawn as '?', in the same 8 units.
    painter.reset();
    // The euro sign takes three bytes in UTF-8 but is one character, so it gives one '?' and not
    // three.
    drawText(ui.get(), "\xe2\x82\xac!", 0, 0, palette::kText);
    const auto texts = painter.texts(ui->font.texture.id);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "?!");
}

TEST_F(Toolkit, CentredTextTruncatesTheCentreMinusHalfItsWidth)
{
    struct Case {
        const char* text;
        float centre;
        float left;
    };
    // The subtraction comes before the cut. "PWidth" is 48 wide: 50.5 - 24 = 26.5, drawn at 26.
    // "Tune" is 32 wide: -5.5 - 16 = -21.5, drawn at -21.
    const Case cases[] = {
        {"Gain", 116, 100},
        {"Gain", 116.9f, 100},
        {"PWidth", 50.5f, 26},
        {"X", 704, 700},
        {"Tune", -5.5f, -21},  // toward zero, not down
        {"abc", 10, -2},       // 24 wide: 10 - 12
    };
    for (const Case& c : cases) {
        painter.reset();
        drawTextCentred(ui.get(), c.text, c.centre, 40.6f, palette::kText);
        const auto texts = painter.texts(ui->font.texture.id);
        ASSERT_EQ(texts.size(), 1u) << c.text;
        EXPECT_EQ(texts[0].text, c.text);
        EXPECT_FLOAT_EQ(texts[0].x, c.left) << c.text << " centred on " << c.centre;
        EXPECT_FLOAT_EQ(texts[0].y, 40);
    }
}

TEST_F(Toolkit, TileIsDoubledToSixteenUnits)
{
    const Color green{0, 228, 48, 255};
    drawTile(ui.get(), TILE_LAMP_ON, 100, 50, green);
    drawTile(ui.get(), 0, 10.5f, 20.25f, palette::kUntinted);  // tile positions are not truncated
    const auto tiles = painter.texturesFrom(ui->tiles.id);
    ASSERT_EQ(tiles.size(), 2u);
    const PaintCall& lamp = tiles[0];
    // Source x 56 is column 7 of the 8-unit tiles.
    EXPECT_FLOAT_EQ(lamp.source.x, 56);
    EXPECT_FLOAT_EQ(lamp.source.y, 0);
    EXPECT_FLOAT_EQ(lamp.source.width, 8);
    EXPECT_FLOAT_EQ(lamp.source.height, 8);
    // Covers canvas units 100 to 116 by 50 to 66.
    EXPECT_FLOAT_EQ(lamp.rect.x, 100);
    EXPECT_FLOAT_EQ(lamp.rect.y, 50);
    EXPECT_FLOAT_EQ(lamp.rect.width, 16);
    EXPECT_FLOAT_EQ(lamp.rect.height, 16);
    // With a zero origin, the rectangle's x and y are the tile's top left corner.
    EXPECT_FLOAT_EQ(lamp.origin.x, 0);
    EXPECT_FLOAT_EQ(lamp.origin.y, 0);
    EXPECT_FLOAT_EQ(lamp.rotation, 0);
    EXPECT_TRUE(sameColor(lamp.color, green));
    EXPECT_FLOAT_EQ(tiles[1].source.x, 0);
    EXPECT_FLOAT_EQ(tiles[1].rect.x, 10.5f);
    EXPECT_FLOAT_EQ(tiles[1].rect.y, 20.25f);
}

TEST_F(Toolkit, ModalBoxShadesTheWholeWindowThenDrawsBoxTitleAndCloseTile)
{
    // The shade covers every window, whatever part of it the canvas fills.
    for (auto [w, h] : {std::pair{1036, 726}, std::pair{2072, 726}, std::pair{2072, 1452}, std::pair{518, 726}}) {
        camera = cameraFor(w, h);
        in.screen(w, h);
        painter.reset();
        uiModalBox(ui.get(), 300, 100, 420, 92, "MIDI Devices", 6, 22);
        // The shade must be the first call, or it would darken the box itself.
        const PaintCall& shade = painter.calls.at(0);
        ASSERT_EQ(shade.kind, Kind::FillRect);
        EXPECT_TRUE(sameColor(shade.color, Color{0, 0, 0, 140}));
        // The shade is recorded in canvas units, so its corners are turned back into pixels and
        // compared with the window's. At 2072 by 726 it has to start at (-526, -8) and measure
        // 2072 by 726.
        const Vec2 a = cameraWorldToScreen({shade.rect.x, shade.rect.y}, camera);
        const Vec2 b = cameraWorldToScreen({shade.rect.x + shade.rect.width, shade.rect.y + shade.rect.height}, camera);
        EXPECT_NEAR(a.x, 0, 1e-3) << w << "x" << h;
        EXPECT_NEAR(a.y, 0, 1e-3) << w << "x" << h;
        EXPECT_NEAR(b.x, w, 1e-3) << w << "x" << h;
        EXPECT_NEAR(b.y, h, 1e-3) << w << "x" << h;
    }

    // The box lies on whole units; the close tile is placed as given.
    camera = cameraFor(1036, 726);
    in.screen(1036, 726);
    painter.reset();
    // Fractions in the position and width tell the parts cut to whole units from the close tile,
    // which keeps them.
    const float x = 300.5f, y = 100.25f, w = 420.75f;
    EXPECT_EQ(uiModalBox(ui.get(), x, y, w, 92.5f, "MIDI Devices", 6, 22), 0);
    ASSERT_GE(painter.calls.size(), 4u);
    struct Fill {
        Kind kind;
        Rect rect;
        Color color;
    };
    const Fill fills[] = {
        {Kind::FillRect, {300, 100, 420, 92}, {30, 30, 30, 255}},
        {Kind::OutlineRect, {300, 100, 420, 92}, {200, 200, 200, 255}},
        {Kind::FillRect, {300, 100, 420, 20}, {50, 50, 50, 255}},
    };
    for (int i = 0; i < 3; ++i) {
        // Call 0 is the shade, so the box's background, outline and title bar are calls 1 to 3.
        const PaintCall& c = painter.calls[1 + i];
        EXPECT_EQ(c.kind, fills[i].kind) << i;
        EXPECT_FLOAT_EQ(c.rect.x, fills[i].rect.x) << i;
        EXPECT_FLOAT_EQ(c.rect.y, fills[i].rect.y) << i;
        EXPECT_FLOAT_EQ(c.rect.width, fills[i].rect.width) << i;
        EXPECT_FLOAT_EQ(c.rect.height, fills[i].rect.height) << i;
        EXPECT_TRUE(sameColor(c.color, fills[i].color)) << i;
    }
    const auto texts = painter.texts(ui->font.texture.id);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, "MIDI Devices");
    EXPECT_FLOAT_EQ(texts[0].x, 306);
    EXPECT_FLOAT_EQ(texts[0].y, 106);
    EXPECT_EQ(texts[1].text, "X");
    // The tile's left edge is 300.5 + 420.75 - 22 = 699.25. Adding 4 gives 703.25, cut to 703.
    EXPECT_FLOAT_EQ(texts[1].x, 703);  // truncation of the tile's x + 4
    EXPECT_FLOAT_EQ(texts[1].y, 106);
    const auto tiles = painter.texturesFrom(ui->tiles.id);
    ASSERT_EQ(tiles.size(), 1u);
    EXPECT_FLOAT_EQ(tiles[0].source.x, 48);  // tile 6, the red lamp
    EXPECT_FLOAT_EQ(tiles[0].rect.x, x + w - 22);
    EXPECT_FLOAT_EQ(tiles[0].rect.y, y + 2);
    // The tile is drawn before the "X" on it.
    int tileAt = -1, xAt = -1;
    // tileAt keeps the first tile call and xAt the last glyph, which is the "X" because the title
    // is drawn before it. The check above that there is one tile keeps tileAt from staying -1 and
    // passing the comparison.
    for (int i = 0; i < static_cast<int>(painter.calls.size()); ++i) {
        if (painter.calls[i].tex.id == ui->tiles.id && tileAt < 0) tileAt = i;
        if (painter.calls[i].tex.id == ui->font.texture.id) xAt = i;
    }
    EXPECT_LT(tileAt, xAt);

    // A click on the close tile's square, edges included, reports the close.
    const float tx = x + w - 22, ty = y + 2;
    struct Click {
        float mx, my;
        bool press;
        int closes;
    };
    // The square runs from (699.25, 102.25) to (715.25, 118.25). Both corners count as hits, half
    // a unit outside does not, and the pointer resting on the tile without a press closes nothing.
    const Click clicks[] = {
        {tx, ty, true, 1},           {tx + 16, ty + 16, true, 1}, {tx + 8, ty + 8, false, 0},
        {tx - 0.5f, ty + 8, true, 0}, {tx + 8, ty + 16.5f, true, 0},
    };
    for (const Click& c : clicks) {
        // A new frame comes first so that the press of the previous case does not carry over. The
        // third case, which has no press, depends on it.
        in.nextFrame().mouseAt(c.mx, c.my);
        if (c.press) in.press();
        EXPECT_EQ(uiModalBox(ui.get(), x, y, w, 92, "MIDI Devices", 6, 22), c.closes) << c.mx << "," << c.my;
    }
}
