// The frame recorder passes a frame on to the real painter only when it
// differs from the frame on screen, or when a redraw was asked for.
#include <gtest/gtest.h>

#include "canvas/frame_recorder.h"
#include "recording_painter.h"

namespace {

// One frame as a panel would draw it; `shade` and `angle` stand for a value
// the user changes.
void drawFrame(Painter& p, std::uint8_t shade = 30, float angle = 0)
{
    p.setCamera(Camera2D{{0, 0}, {-8, -8}, 0, 1});
    p.clear({189, 168, 131, 255});
    p.fillRect({10, 10, 220, 340}, {shade, 30, 30, 255});
    p.outlineRect({10, 10, 220, 340}, {80, 80, 80, 255});
    p.line({16, 76}, {224, 76}, {80, 80, 80, 255});
    p.texture(Texture{1, 88, 16}, {72, 0, 16, 16}, {110, 98, 32, 32}, {16, 16}, angle, {255, 255, 255, 255});
}

TEST(FrameRecorder, DrawsAFrameOnlyWhenItDiffersFromTheOneShown)
{
    RecordingPainter screen;
    FrameRecorder recorder(screen);

    // The first frame is always drawn, in the order it was given.
    drawFrame(recorder);
    EXPECT_EQ(recorder.finishFrame(), 1);
    ASSERT_EQ(screen.calls.size(), 6u);
    EXPECT_EQ(screen.calls[0].kind, PaintCall::Kind::SetCamera);
    EXPECT_EQ(screen.calls[1].kind, PaintCall::Kind::Clear);
    EXPECT_EQ(screen.calls[5].kind, PaintCall::Kind::Texture);
    EXPECT_EQ(screen.calls[5].rotation, 0.0f);
    EXPECT_EQ(screen.calls[5].origin.x, 16.0f);

    // The same frame again draws nothing.
    screen.reset();
    for (int i = 0; i < 3; ++i) {
        drawFrame(recorder);
        EXPECT_EQ(recorder.finishFrame(), 0);
    }
    EXPECT_TRUE(screen.calls.empty());

    // Any difference, however small, draws the whole frame.
    struct Change {
        std::uint8_t shade;
        float angle;
    };
    for (const Change& c : {Change{31, 0}, Change{30, 0.001f}, Change{30, 0}}) {
        screen.reset();
        drawFrame(recorder, c.shade, c.angle);
        EXPECT_EQ(recorder.finishFrame(), 1) << int(c.shade) << " " << c.angle;
        EXPECT_EQ(screen.calls.size(), 6u);
    }

    // One call more or less is a difference too.
    screen.reset();
    drawFrame(recorder);
    recorder.fillRect({0, 0, 1, 1}, {0, 0, 0, 255});
    EXPECT_EQ(recorder.finishFrame(), 1);
    EXPECT_EQ(screen.calls.size(), 7u);
}

TEST(FrameRecorder, ExposeResizeOrAReleasedTextureForcesARedraw)
{
    RecordingPainter screen;
    FrameRecorder recorder(screen);
    drawFrame(recorder);
    recorder.finishFrame();

    screen.reset();
    recorder.forceRedraw();  // what the window does on expose and on resize
    drawFrame(recorder);
    EXPECT_EQ(recorder.finishFrame(), 1);
    EXPECT_EQ(screen.calls.size(), 6u);

    drawFrame(recorder);
    EXPECT_EQ(recorder.finishFrame(), 0) << "forced once, not for ever";

    const Texture t = recorder.loadTexture(nullptr, 0);  // made in the real painter at once
    ASSERT_EQ(screen.calls.back().kind, PaintCall::Kind::LoadTexture);
    recorder.unloadTexture(t);
    screen.reset();
    drawFrame(recorder);
    EXPECT_EQ(recorder.finishFrame(), 1);
}

TEST(FrameRecorder, ADiscardedFrameIsNeitherDrawnNorRemembered)
{
    RecordingPainter screen;
    FrameRecorder recorder(screen);
    drawFrame(recorder);
    recorder.finishFrame();

    screen.reset();
    drawFrame(recorder, 99);
    recorder.discardFrame();
    drawFrame(recorder);
    EXPECT_EQ(recorder.finishFrame(), 0);
    EXPECT_TRUE(screen.calls.empty());
}

}  // namespace
