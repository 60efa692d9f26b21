// The main camera's view in world units and the game screen.
#include <gtest/gtest.h>

#include "platform/graphics/Camera.h"
#include "platform/engine/Engine.h"

using namespace eng;

namespace {

// The 1:2 shape keeps the expected numbers round: a view 10 units high is 5 wide, at 2160 / 10 =
// 216 pixels per unit.
EngineConfig tallScreen() {
    EngineConfig cfg;
    cfg.screenWidth = 1080;
    cfg.screenHeight = 2160;
    return cfg;
}

struct ScreenTest : ::testing::Test {
    Engine engine{tallScreen()};
    GameObject* cam = nullptr;
    void SetUp() override {
        // The builder fills cam while the scene loads, so the tests may use cam only after
        // loadScene.
        engine.registerScene("S", [this](Engine& e) {
            cam = e.createObject("Main Camera");
            cam->setTag("MainCamera");
            cam->setLocalPosition({0, 0, -10});
            cam->addCamera().orthographicSize = 5;
        });
        engine.loadScene("S");
    }
};

TEST_F(ScreenTest, ViewportCornersInWorldUnits) {
    ASSERT_EQ(Camera::main(), cam->camera());
    EXPECT_EQ(Screen::width(), 1080);
    EXPECT_EQ(Screen::height(), 2160);
    const Camera& c = *Camera::main();
    // orthographicSize is half the view's height: 2 * 5 = 10, and the width is 10 * 1080 / 2160 =
    // 5.
    EXPECT_FLOAT_EQ(c.viewHeight(), 10);
    EXPECT_FLOAT_EQ(c.viewWidth(), 5);
    Vec3 topRight = c.viewportToWorld({1, 1, 0});
    EXPECT_FLOAT_EQ(topRight.x, 2.5f);
    EXPECT_FLOAT_EQ(topRight.y, 5);
    Vec3 bottomLeft = c.viewportToWorld({0, 0, 0});
    EXPECT_FLOAT_EQ(bottomLeft.x, -2.5f);
    EXPECT_FLOAT_EQ(bottomLeft.y, -5);

    // The same camera reference must see the move at once: the right edge becomes 1 + 2.5 = 3.5.
    cam->setLocalPosition({1, 0, -10});
    topRight = c.viewportToWorld({1, 1, 0});
    EXPECT_FLOAT_EQ(topRight.x, 3.5f);
    EXPECT_FLOAT_EQ(topRight.y, 5);

    engine.setScreenSize(1080, 1920);  // the view follows the screen's aspect
    EXPECT_FLOAT_EQ(c.viewWidth(), 10.0f * 1080 / 1920);
}

TEST_F(ScreenTest, ScreenPixelsAndWorldRoundTrip) {
    const Camera& c = *Camera::main();
    cam->setLocalPosition({1, 2, -10});
    const Vec3 w = c.screenToWorld({0, 0});  // bottom-left pixel
    // The camera's position less half the view: 1 - 2.5 and 2 - 5.
    EXPECT_FLOAT_EQ(w.x, -1.5f);
    EXPECT_FLOAT_EQ(w.y, -3);
    EXPECT_FLOAT_EQ(w.z, 0);
    const Vec2 px = c.worldToScreen({2.25f, 4.5f, 0});
    // Pixels count from the bottom-left corner: (2.25 + 1.5) * 216 = 810 and (4.5 + 3) * 216 =
    // 1620.
    EXPECT_NEAR(px.x, 810, 1e-3);
    EXPECT_NEAR(px.y, 1620, 1e-3);
    const Vec3 back = c.screenToWorld(px);
    EXPECT_NEAR(back.x, 2.25f, 1e-5);
    EXPECT_NEAR(back.y, 4.5f, 1e-5);
}

TEST_F(ScreenTest, MainCameraIsTheTaggedActiveOne) {
    GameObject* first = engine.createObject("Other");
    first->addCamera();
    // Only an active camera counts; the tagged one wins over an earlier untagged one.
    EXPECT_EQ(Camera::main(), cam->camera());
    cam->setActive(false);
    // Without an active tagged camera, the untagged one takes over.
    EXPECT_EQ(Camera::main(), first->camera());
    first->setActive(false);
    EXPECT_EQ(Camera::main(), nullptr);
}

}  // namespace
