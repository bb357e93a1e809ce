#include <gtest/gtest.h>

#include <cmath>

#include "ui/viewport.h"

namespace {

struct ViewCase {
    int screenW, screenH;
    float zoom;
    float originX, originY;  // window pixel of canvas point (0, 0)
};

}  // namespace

TEST(Viewport, FitsTheCanvasCentredWithItsBorder)
{
    const ViewCase cases[] = {
        {1036, 726, 1.0f, 8, 8},        // the start-up window: exactly canvas plus margins
        {2072, 726, 1.0f, 526, 8},      // height limits: the rest is shared left and right
        {2072, 1452, 2.0f, 16, 16},
        {518, 726, 0.5f, 4, 185.5f},    // width limits: 4-pixel sides, centred vertically
    };
    for (const ViewCase& c : cases) {
        Camera2D cam{{0, 0}, {0, 0}, 0, 1};
        recomputeViewPort(&cam, kCanvasWidth, kCanvasHeight, kCanvasMargin, c.screenW, c.screenH);
        const Vec2 origin = cameraWorldToScreen({0, 0}, cam);
        EXPECT_FLOAT_EQ(cam.zoom, c.zoom) << c.screenW << "x" << c.screenH;
        EXPECT_NEAR(origin.x, c.originX, 1e-3) << c.screenW << "x" << c.screenH;
        EXPECT_NEAR(origin.y, c.originY, 1e-3) << c.screenW << "x" << c.screenH;
        // The mouse maps back through the same camera.
        const Vec2 back = cameraScreenToWorld(origin, cam);
        EXPECT_NEAR(back.x, 0.0f, 1e-3);
        EXPECT_NEAR(back.y, 0.0f, 1e-3);
        EXPECT_FLOAT_EQ(cam.offset.x, 0.0f);
        EXPECT_FLOAT_EQ(cam.rotation, 0.0f);
    }
}

TEST(Viewport, WindowWithoutASizeKeepsThePreviousCamera)
{
    const int sizes[][2] = {{0, 0}, {0, 726}, {1036, 0}, {-1, 500}};
    for (const auto& size : sizes) {
        Camera2D cam{{0, 0}, {0, 0}, 0, 1};
        recomputeViewPort(&cam, kCanvasWidth, kCanvasHeight, kCanvasMargin, 2072, 1452);
        const Camera2D before = cam;
        recomputeViewPort(&cam, kCanvasWidth, kCanvasHeight, kCanvasMargin, size[0], size[1]);
        EXPECT_EQ(cam.zoom, before.zoom) << size[0] << "x" << size[1];
        EXPECT_EQ(cam.target.x, before.target.x) << size[0] << "x" << size[1];
        EXPECT_EQ(cam.target.y, before.target.y) << size[0] << "x" << size[1];
        EXPECT_TRUE(std::isfinite(cameraScreenToWorld({10, 10}, cam).x));
        // Once the window has a size again, the camera follows it.
        recomputeViewPort(&cam, kCanvasWidth, kCanvasHeight, kCanvasMargin, 1036, 726);
        EXPECT_FLOAT_EQ(cam.zoom, 1.0f);
    }
}
