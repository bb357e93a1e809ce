// The About box drawn by the real window's painter on a virtual X server, at
// zoom 1 and zoom 2, read back in pixels; and closed by a click on its close
// tile.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "assets/embedded.h"
#include "input_script.h"
#include "platform/image.h"
#include "platform/window.h"
#include "process.h"
#include "ui/about_menu.h"
#include "ui/palette.h"
#include "ui/toolkit.h"
#include "ui/viewport.h"
#include "virtual_screen.h"
#include "wait_until.h"
#include "x_window.h"

namespace {

// In canvas units: the box covers columns 300 to 719, as 300 + 420 - 1 = 719.
constexpr float kBoxX = 300, kBoxY = 160, kBoxW = 420;
// The empty strings hold their place, since a line's index sets its row: line i stands at 188 + 14
// * i, which puts the last one, index 8, at row 300.
const char* const kLines[] = {
    "Quavermill  v0.9.8~rc", "", "Polyphonic subtractive synthesizer", "Built with SDL2 and RtMidi", "",
    "Sound and code by the Quavermill team", "", "", "quavermill.example.org",
};

// Takes red, green and blue from the low three bytes and ignores the top one: 0x321E0A gives 50,
// 30, 10.
Color rgb(std::uint32_t p) { return Color{std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p), 255}; }

// Compares each channel on its own and leaves alpha out. The default tolerance of 2 leaves room
// for rounding in blended colours; a tolerance of 0 asks for the exact colour.
bool near(Color a, Color b, int tol = 2)
{
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

std::string str(Color c)
{
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

// The ground under a black shade of alpha 140.
Color shaded(Color c)
{
    // Black at alpha 140 leaves 115/255 of the ground, so a channel of 100 becomes 45.
    auto f = [](int v) { return static_cast<std::uint8_t>(std::lround(v * (255 - 140) / 255.0)); };
    return Color{f(c.r), f(c.g), f(c.b), 255};
}

// One picture of the whole window, looked at in canvas units.
struct Shot {
    // Row after row from the top left, width pixels to a row.
    std::vector<std::uint32_t> pixels;
    int width = 0, height = 0;
    // The camera as it stood when the picture was taken, so that canvas lookups use the zoom and
    // border of that picture.
    Camera2D camera{};

    // An index past the end makes at() throw, which fails the test. An x beyond the width is not
    // caught that way: it lands in the next row.
    Color window(int x, int y) const { return rgb(pixels.at(static_cast<std::size_t>(y) * width + x)); }
    // The colour in the middle of canvas unit (cx, cy).
    Color canvas(int cx, int cy) const
    {
        // The half unit keeps the lookup clear of the edge between two units. At zoom 2 with a
        // 16-pixel border, canvas column 10 covers window pixels 36 and 37, and 10.5 * 2 + 16
        // picks 37.
        const Vec2 p = cameraWorldToScreen({cx + 0.5f, cy + 0.5f}, camera);
        return window(static_cast<int>(p.x), static_cast<int>(p.y));
    }
};

// The screen, the window and the decoded atlases are shared by the whole suite, while each test
// gets its own camera and UiContext. The window's size carries over from one test to the next, so
// the zoom-1 test has to run before the one that enlarges the window.
class AboutBoxOnScreen : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        screen = new VirtualScreen;
        ASSERT_TRUE(screen->start(2200, 1600)) << "Xvfb could not start";
        // Both variables must be set before the window opens, because SDL reads them when it
        // starts its video driver.
        setenv("DISPLAY", screen->display().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        ASSERT_EQ(platformOpenWindow(1036, 726, "About Test"), 1);
        probe = new XWindowProbe(screen->display());
        window = probe->waitForWindow("About Test", 10000);
        ASSERT_NE(window, 0u);
        // The atlases supply the expected pixels: text and close tile are compared with the
        // embedded images themselves, not with a stored screenshot.
        ASSERT_TRUE(platformDecodePng(font_png, font_png_len, &fontAtlas));
        ASSERT_TRUE(platformDecodePng(sprites_png, sprites_png_len, &tileAtlas));
    }

    static void TearDownTestSuite()
    {
        // The window and the probe go before the screen they are connected to.
        platformCloseWindow();
        delete probe;
        delete screen;
    }

    void SetUp() override
    {
        uiInit(ui.get(), nullptr, &camera, &platformPainter());
        // uiInit only receives the camera's address; the view itself is worked out here, before
        // the first frame.
        useWindowSize();
        ui->aboutOpen = 1;
    }

    void TearDown() override { uiClose(ui.get()); }

    // Fits the camera to the size platformInput() reports. frame() does not do this, so it must be
    // called again once a resize has arrived there.
    void useWindowSize()
    {
        const InputSnapshot& in = platformInput();
        recomputeViewPort(&camera, kCanvasWidth, kCanvasHeight, kCanvasMargin, in.screenWidth, in.screenHeight);
    }

    // One frame of the loop with only the About box in it, with the
    // window's own input or a scripted one.
    void frame(const InputSnapshot* scripted = nullptr)
    {
        Painter& p = platformPainter();
        p.setCamera(camera);
        ui->painter = &p;
        // Set anew on every frame, so a scripted snapshot serves for one frame only.
        ui->input = scripted ? scripted : &platformInput();
        p.clear(palette::kBackground);
        uiAboutMenu(ui.get(), kBoxX, kBoxY, kBoxW);
        platformEndFrame();
    }

    Shot shoot()
    {
        Shot s;
        // EXPECT and not ASSERT, since a failed ASSERT returns without a value and cannot be used
        // in a function that returns one.
        EXPECT_TRUE(probe->size(window, &s.width, &s.height));
        s.pixels = probe->capture(window, 0, 0, s.width, s.height);
        EXPECT_EQ(s.pixels.size(), static_cast<std::size_t>(s.width) * s.height);
        s.camera = camera;
        return s;
    }

    // Every lit pixel of the text's glyphs shows the text colour and no unlit
    // one does, with the text's top-left corner at canvas (x, y).
    static void expectText(const Shot& s, const char* text, int x, int y)
    {
        int wrong = 0;
        for (int k = 0; text[k]; ++k) {
            // The atlas holds 8 x 8 cells, 16 to a row, starting with the space (32). "A" (65) is
            // cell 33, in column 1 of row 2, so its pixels start at (8, 16). The cast keeps bytes
            // above 127 from turning negative.
            const int cell = static_cast<unsigned char>(text[k]) - 32;
            for (int gy = 0; gy < 8; ++gy) {
                for (int gx = 0; gx < 8; ++gx) {
                    const int ax = cell % 16 * 8 + gx, ay = cell / 16 * 8 + gy;
                    const bool lit = fontAtlas.rgba[(static_cast<std::size_t>(ay) * fontAtlas.width + ax) * 4 + 3] != 0;
                    const bool shows = near(s.canvas(x + 8 * k + gx, y + gy), Color{245, 245, 245, 255});
                    // Counts missing and stray pixels alike, so text drawn over other text or
                    // shifted by one unit fails too.
                    if (lit != shows) ++wrong;
                }
            }
        }
        EXPECT_EQ(wrong, 0) << "\"" << text << "\" at (" << x << ", " << y << ")";
    }

    // The close tile at canvas (x, y), doubled, with the "X" over its middle.
    static void expectCloseTile(const Shot& s, int x, int y)
    {
        int wrong = 0;
        const int xCell = 'X' - 32;
        for (int v = 0; v < 16; ++v) {
            for (int u = 0; u < 16; ++u) {
                // The tile is the 8 x 8 cell that starts at column 48 of the atlas's top row.
                // Halving u and v repeats each of its pixels over 2 x 2 canvas units: (5, 3) reads
                // column 50, row 1.
                const std::size_t t = (static_cast<std::size_t>(v / 2) * tileAtlas.width + 48 + u / 2) * 4;
                Color want{tileAtlas.rgba[t], tileAtlas.rgba[t + 1], tileAtlas.rgba[t + 2], 255};
                const int gx = u - 4, gy = v - 4;  // the "X" stands at (x + 4, y + 4)
                if (gx >= 0 && gx < 8 && gy >= 0 && gy < 8) {
                    const int ax = xCell % 16 * 8 + gx, ay = xCell / 16 * 8 + gy;
                    if (fontAtlas.rgba[(static_cast<std::size_t>(ay) * fontAtlas.width + ax) * 4 + 3]) {
                        want = Color{245, 245, 245, 255};
                    }
                }
                if (!near(s.canvas(x + u, y + v), want)) ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0) << "close tile at (" << x << ", " << y << ")";
    }

    // Apart from the window's corners, all places are given in canvas units, so the same checks
    // serve both zooms.
    static void expectAboutBox(const Shot& s)
    {
        // The shade darkens the whole window, border included.
        const Color shade = shaded(palette::kBackground);
        // Window pixels here, because the corners lie in the border, outside the canvas.
        for (auto [x, y] : {std::pair{0, 0}, std::pair{s.width - 1, s.height - 1}, std::pair{s.width - 1, 0},
                            std::pair{0, s.height - 1}}) {
            EXPECT_TRUE(near(s.window(x, y), shade)) << "window pixel " << x << "," << y << " " << str(s.window(x, y));
        }
        EXPECT_TRUE(near(s.canvas(100, 100), shade)) << str(s.canvas(100, 100));
        EXPECT_TRUE(near(s.canvas(299, 250), shade)) << "left of the box";
        EXPECT_TRUE(near(s.canvas(500, 322), shade)) << "below the box";

        struct Spot {
            int cx, cy;
            Color color;
            const char* what;
        };
        // Many spots sit in pairs on either side of an edge, so that a shift of one unit shows:
        // column 300 is outline and 301 box, row 179 is title bar and 180 box.
        const Spot spots[] = {
            {700, 250, {30, 30, 30, 255}, "box"},
            {301, 250, {30, 30, 30, 255}, "box just inside its outline"},
            {500, 180, {30, 30, 30, 255}, "box just below the title bar"},
            {300, 250, {200, 200, 200, 255}, "left outline"},
            {719, 250, {200, 200, 200, 255}, "right outline"},
            {500, 321, {200, 200, 200, 255}, "bottom outline"},
            {300, 160, {50, 50, 50, 255}, "title bar over the outline's corner"},
            {500, 179, {50, 50, 50, 255}, "title bar"},
            {600, 165, {50, 50, 50, 255}, "title bar"},
        };
        for (const Spot& p : spots) {
            EXPECT_TRUE(near(s.canvas(p.cx, p.cy), p.color))
                << p.what << " at " << p.cx << "," << p.cy << ": " << str(s.canvas(p.cx, p.cy));
        }
        expectText(s, "About Quavermill", 308, 166);
        expectCloseTile(s, 696, 162);
        for (int i = 0; i < 9; ++i) {
            if (kLines[i][0]) expectText(s, kLines[i], 308, 188 + 14 * i);
        }
    }

    static void expectNoBox(const Shot& s)
    {
        // One point each in the box, its first text line, the close tile and the shaded ground.
        // The tolerance is 0 because, with the shade gone, nothing is blended over the background.
        for (auto [cx, cy] : {std::pair{700, 250}, std::pair{308, 188}, std::pair{696, 162}, std::pair{100, 100}}) {
            EXPECT_TRUE(near(s.canvas(cx, cy), palette::kBackground, 0)) << cx << "," << cy << ": " << str(s.canvas(cx, cy));
        }
        EXPECT_TRUE(near(s.window(0, 0), palette::kBackground, 0));
    }

    static VirtualScreen* screen;
    static XWindowProbe* probe;
    static unsigned long window;
    static DecodedImage fontAtlas;
    static DecodedImage tileAtlas;

    Camera2D camera{{0, 0}, {0, 0}, 0, 1};
    // Declared after the camera, and so destroyed before it: the context was given the camera's
    // address in SetUp.
    std::unique_ptr<UiContext> ui = std::make_unique<UiContext>();
};

VirtualScreen* AboutBoxOnScreen::screen = nullptr;
XWindowProbe* AboutBoxOnScreen::probe = nullptr;
unsigned long AboutBoxOnScreen::window = 0;
DecodedImage AboutBoxOnScreen::fontAtlas;
DecodedImage AboutBoxOnScreen::tileAtlas;

}  // namespace

TEST_F(AboutBoxOnScreen, AtZoomOneAndClosedByAScriptedClickFromTheNextFrameOn)
{
    // The canvas positions below hold at any zoom, but this test is about the window's opening
    // size, so it stops here if another size is in force.
    ASSERT_FLOAT_EQ(camera.zoom, 1.0f);
    frame();
    const Shot open = shoot();
    ASSERT_EQ(open.width, 1036);
    expectAboutBox(open);

    InputScript in(&camera);
    in.mouseAt(704, 170).press();  // the middle of the close tile
    frame(&in.snapshot());
    EXPECT_EQ(ui->aboutOpen, 0);
    expectAboutBox(shoot());  // the frame of the click still shows the box
    in.nextFrame().release();
    frame(&in.snapshot());
    expectNoBox(shoot());
}

TEST_F(AboutBoxOnScreen, AtZoomTwoAndClosedByARealClick)
{
    probe->resize(window, 2072, 1452);
    // A resize reaches the program as an event some frames later, so frames are run until the new
    // size is reported. Fitting the camera sooner would use the old size; if the wait runs out,
    // the zoom check below fails.
    waitUntil([&] {
        frame();
        return platformInput().screenWidth == 2072 && platformInput().screenHeight == 1452;
    }, 10000);
    useWindowSize();
    ASSERT_FLOAT_EQ(camera.zoom, 2.0f);
    frame();
    const Shot open = shoot();
    ASSERT_EQ(open.width, 2072);
    ASSERT_EQ(open.height, 1452);
    expectAboutBox(open);

    // The close tile spans canvas 696..712 x 162..178: window pixels 1408..1440 x 340..372.
    const std::string w = std::to_string(window);
    runAndCapture({"xdotool", "windowfocus", "--sync", w}, {{"DISPLAY", screen->display()}});
    // The middle of the tile: 696 * 2 plus 16 pixels of border is 1408, and half of the tile's 32
    // pixels more is 1424; likewise 340 + 16 = 356.
    runAndCapture({"xdotool", "mousemove", "--window", w, "1424", "356", "click", "1"},
                  {{"DISPLAY", screen->display()}});
    // The click comes in through the X server, so which frame sees it is not known beforehand.
    waitUntil([&] {
        frame();
        return ui->aboutOpen == 0;
    }, 10000);
    ASSERT_EQ(ui->aboutOpen, 0) << "the click did not reach the close tile";
    // The frame that takes the click still draws the box, so one more is needed before the picture
    // can be free of it.
    frame();
    expectNoBox(shoot());
}
