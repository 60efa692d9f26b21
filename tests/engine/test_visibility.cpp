// Renderer visibility against the main camera, and onBecameHidden.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/graphics/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/core/Registry.h"
#include "platform/graphics/Renderer.h"
#include "platform/core/Script.h"

using namespace eng;

class HiddenProbe : public Script {
public:
    static constexpr const char* kClassName = "HiddenProbe";
    int hidden = 0;
    std::function<void(HiddenProbe&)> react;  // runs inside the callback
    void onBecameHidden() override {
        ++hidden;
        if (react) react(*this);
    }
};
ZUNDO_SCRIPT(HiddenProbe) {}

// A script with per-frame work but no interest in leaving the view.
class FrameOnly : public Script {
public:
    static constexpr const char* kClassName = "FrameOnly";
    void onFrame() override {}
};
ZUNDO_SCRIPT(FrameOnly) {}

namespace {

// Camera at the origin, size 5 (10 high); a 1080x1920 screen makes the view 5.625 wide:
// x in [-2.8125, 2.8125], y in [-5, 5].
struct View {
    Engine e{[] {
        EngineConfig c;
        c.contentDir = ZUNDO_SOURCE_DIR "/content";
        c.screenWidth = 1080;
        c.screenHeight = 1920;
        return c;
    }()};
    GameObject* cam = nullptr;
    GameObject* obj = nullptr;
    HiddenProbe* probe = nullptr;

    explicit View(Vec3 pos, bool withCamera = true) {
        e.registerScene("view-test", [&](Engine& en) {
            if (withCamera) {
                cam = en.createObject("Main Camera");
                cam->setTag("MainCamera");
                cam->addCamera().orthographicSize = 5;
            }
            obj = en.createObject("Thing");
            obj->setLocalPosition(pos);
            obj->addRenderer().size = {1, 1};
            obj->addScript<HiddenProbe>();
        });
        e.loadScene("view-test");
        probe = obj->script<HiddenProbe>();
    }
    bool update() {
        updateVisibility(e);
        return obj->renderer()->isVisible();
    }
    void moveTo(float x, float y) { obj->setWorldPosition({x, y, 0}); }
};

}  // namespace

TEST(Visibility, BoundsAgainstTheView) {
    struct Row {
        const char* title;
        Vec3 pos;
        Vec2 size;
        Vec3 scale;
        float rotation;
        bool visible;
    };
    const float edgeX = 2.8125f;
    const Row rows[] = {
        {"centre", {0, 0, 0}, {1, 1}, {1, 1, 1}, 0, true},
        {"far above", {0, 10, 0}, {1, 1}, {1, 1, 1}, 0, false},
        {"bottom edge touches the top of the view", {0, 5.5f, 0}, {1, 1}, {1, 1, 1}, 0, true},
        {"just past the top", {0, 5.51f, 0}, {1, 1}, {1, 1, 1}, 0, false},
        {"left edge touches the right of the view", {edgeX + 0.5f, 0, 0}, {1, 1}, {1, 1, 1}, 0, true},
        {"just past the right", {edgeX + 0.52f, 0, 0}, {1, 1}, {1, 1, 1}, 0, false},
        {"wide sprite reaches in", {edgeX + 1.4f, 0, 0}, {3, 1}, {1, 1, 1}, 0, true},
        {"scale widens it", {edgeX + 1.4f, 0, 0}, {1, 1}, {3, 1, 1}, 0, true},
        {"negative scale counts by size", {edgeX + 1.4f, 0, 0}, {1, 1}, {-3, 1, 1}, 0, true},
        {"tall sprite stays out sideways", {edgeX + 1.4f, 0, 0}, {1, 3}, {1, 1, 1}, 0, false},
        {"tall sprite turned on its side reaches in", {edgeX + 1.4f, 0, 0}, {1, 3}, {1, 1, 1}, 90, true},
        {"diagonal of a turned square", {edgeX + 0.65f, 0, 0}, {1, 1}, {1, 1, 1}, 45, true},
        {"same square unturned", {edgeX + 0.65f, 0, 0}, {1, 1}, {1, 1, 1}, 0, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.title);
        View v(r.pos);
        v.obj->renderer()->size = r.size;
        v.obj->setLocalScale(r.scale);
        v.obj->setLocalRotation(r.rotation);
        EXPECT_EQ(v.update(), r.visible);
    }
}

// A repeated sprite is seen while any of its tiles is: the object itself may be far off view.
TEST(Visibility, RepeatedSpritesBySpanOfTheirTiles) {
    struct Row {
        const char* title;
        Vec3 pos;
        SpriteRepeat repeat;
        float rotation;
        Vec3 scale;
        bool visible;
    };
    const float edgeX = 2.8125f;
    const SpriteRepeat up5{SpriteRepeat::Y, 5, 0, false};         // tiles 1 high: y from pos - 0.5 to pos + 4.5
    const SpriteRepeat upLen{SpriteRepeat::Y, 1, 3.25f, false};   // y from pos - 0.5 to pos + 2.75
    const SpriteRepeat endlessY{SpriteRepeat::Y, 1, 0, true};
    const SpriteRepeat right5{SpriteRepeat::X, 5, 0, false};
    const Row rows[] = {
        {"object below, its tiles reach up into the view", {0, -8, 0}, up5, 0, {1, 1, 1}, true},
        {"last tile's top touches the bottom of the view", {0, -9.5f, 0}, up5, 0, {1, 1, 1}, true},
        {"the whole strip below the view", {0, -9.6f, 0}, up5, 0, {1, 1, 1}, false},
        {"strip above the view: tiles run up, not down", {0, 5.6f, 0}, up5, 0, {1, 1, 1}, false},
        {"scale stretches the strip into view", {0, -13.8f, 0}, up5, 0, {1, 2, 1}, true},
        {"a negative scale runs the strip down", {0, 8, 0}, up5, 0, {1, -1, 1}, true},
        {"a cut strip ends at its length", {0, -7.8f, 0}, upLen, 0, {1, 1, 1}, false},
        {"a cut strip reaches its length", {0, -7.7f, 0}, upLen, 0, {1, 1, 1}, true},
        {"turned a quarter, it runs to the left", {edgeX + 4, 0, 0}, up5, 90, {1, 1, 1}, true},
        {"turned the other way, it runs away", {edgeX + 1, 0, 0}, up5, -90, {1, 1, 1}, false},
        {"along x from the left", {-edgeX - 4, 0, 0}, right5, 0, {1, 1, 1}, true},
        {"endless, sunk far", {0, -123456.7f, 0}, endlessY, 0, {1, 1, 1}, true},
        {"endless, risen far", {0, 98765.4f, 0}, endlessY, 0, {1, 1, 1}, true},
        {"endless but beside the view", {edgeX + 0.6f, -5000, 0}, endlessY, 0, {1, 1, 1}, false},
        {"endless, turned across the view", {1000, 0, 0}, endlessY, 90, {1, 1, 1}, true},
        {"endless, turned, beside it", {0, 5.6f, 0}, endlessY, 90, {1, 1, 1}, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.title);
        View v(r.pos);
        v.obj->renderer()->repeat = r.repeat;
        v.obj->setLocalRotation(r.rotation);
        v.obj->setLocalScale(r.scale);
        EXPECT_EQ(v.update(), r.visible);
    }
}

TEST(Visibility, ARepeatedSpriteIsHiddenOnlyWhenItsLastTileLeaves) {
    View v({0, 0, 0});
    v.obj->renderer()->repeat = {SpriteRepeat::Y, 4, 0, false};  // y from -0.5 to 3.5
    EXPECT_TRUE(v.update());
    v.moveTo(0, -8.4f);  // the object is far below; its top tile still shows
    EXPECT_TRUE(v.update());
    EXPECT_EQ(v.probe->hidden, 0);
    v.moveTo(0, -8.6f);
    EXPECT_FALSE(v.update());
    EXPECT_EQ(v.probe->hidden, 1);
    // An endless strip keeps being seen however far it sinks.
    v.obj->renderer()->repeat = {SpriteRepeat::Y, 1, 0, true};
    EXPECT_TRUE(v.update());
    for (float y = 0; y > -2e5f; y -= 777.7f) {
        v.moveTo(0, y);
        ASSERT_TRUE(v.update()) << y;
    }
    EXPECT_EQ(v.probe->hidden, 1);
}

TEST(Visibility, ViewFollowsTheCamera) {
    View v({0, 12, 0});
    EXPECT_FALSE(v.update());
    v.cam->setWorldPosition({0, 10, -10});
    EXPECT_TRUE(v.update());
}

TEST(Visibility, HiddenCallbacks) {
    // Spawned above the view and kept there: never visible, never told.
    {
        View v({0, 10, 0});
        for (int i = 0; i < 5; ++i) EXPECT_FALSE(v.update());
        EXPECT_EQ(v.probe->hidden, 0);
    }
    // Enters, then leaves: exactly one callback, none while it stays out.
    {
        View v({0, 10, 0});
        v.update();
        v.moveTo(0, 0);
        EXPECT_TRUE(v.update());
        EXPECT_EQ(v.probe->hidden, 0);
        v.moveTo(0, -10);
        EXPECT_FALSE(v.update());
        EXPECT_EQ(v.probe->hidden, 1);
        v.update();
        v.update();
        EXPECT_EQ(v.probe->hidden, 1);
        // Comes back and leaves again: a second one.
        v.moveTo(0, 1);
        EXPECT_TRUE(v.update());
        v.moveTo(0, 10);
        v.update();
        EXPECT_EQ(v.probe->hidden, 2);
    }
    // Deactivated while visible: none, now or after coming back active out of view.
    {
        View v({0, 0, 0});
        EXPECT_TRUE(v.update());
        v.obj->setActive(false);
        EXPECT_FALSE(v.update());
        v.moveTo(0, 20);
        v.obj->setActive(true);
        v.update();
        EXPECT_EQ(v.probe->hidden, 0);
    }
    // A disabled renderer goes silent too; enabled again in view, it is visible again.
    {
        View v({0, 0, 0});
        EXPECT_TRUE(v.update());
        v.obj->renderer()->enabled = false;
        EXPECT_FALSE(v.update());
        EXPECT_EQ(v.probe->hidden, 0);
        v.obj->renderer()->enabled = true;
        EXPECT_TRUE(v.update());
        v.moveTo(0, -20);
        v.update();
        EXPECT_EQ(v.probe->hidden, 1);
    }
}

TEST(Visibility, HiddenCallbackMayMoveTheObjectAndCreateObjects) {
    // Like a cloud put back at the left edge: the callback moves its object back into view and
    // spawns more objects (the object list grows during the pass).
    View v({0, 0, 0});
    v.probe->react = [&v](HiddenProbe& p) {
        p.gameObject().setWorldPosition({0, 0, 0});
        for (int i = 0; i < 64; ++i) v.e.createObject("Spawned")->addRenderer();
    };
    v.update();
    v.moveTo(10, 0);
    EXPECT_FALSE(v.update());
    EXPECT_EQ(v.probe->hidden, 1);
    EXPECT_TRUE(v.update());  // back in view at the next pass
    v.probe->react = nullptr;
    v.moveTo(0, -10);
    v.update();
    EXPECT_EQ(v.probe->hidden, 2);
}

TEST(Visibility, NoCameraNothingVisible) {
    View v({0, 0, 0}, false);
    EXPECT_FALSE(v.update());
    EXPECT_EQ(v.probe->hidden, 0);
}

// Only renderers whose answer someone uses are worked out at each pass: those of objects with a
// script told onBecameHidden, every one while the engine is told to watch them all, and any
// other from its first read on (which works it out on the spot, so it answers true like the rest).
TEST(Visibility, OnlyRenderersSomeoneUsesAreWorkedOut) {
    EXPECT_NE(Registry::instance().find("HiddenProbe")->hooks & kHookBecameHidden, 0u);
    EXPECT_EQ(Registry::instance().find("FrameOnly")->hooks & kHookBecameHidden, 0u);
    struct Row {
        const char* title;
        const char* script;  // null: none
        bool watchAll;
        bool watched;        // worked out by the first pass
    };
    const Row rows[] = {
        {"no script", nullptr, false, false},
        {"a script not told onBecameHidden", "FrameOnly", false, false},
        {"a script told onBecameHidden", "HiddenProbe", false, true},
        {"no script, every renderer watched", nullptr, true, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.title);
        Engine e{EngineConfig{}};
        GameObject *obj = nullptr, *far = nullptr;
        e.registerScene("watch", [&](Engine& en) {
            GameObject* cam = en.createObject("Main Camera");
            cam->setTag("MainCamera");
            cam->addCamera().orthographicSize = 5;
            obj = en.createObject("Thing");
            obj->addRenderer();
            if (r.script) obj->addScript(r.script);
            far = en.createObject("Far");
            far->addRenderer();
            far->setWorldPosition({0, 20, 0});
            if (r.script) far->addScript(r.script);
        });
        e.loadScene("watch");
        e.watchEveryRenderer(r.watchAll);
        e.runFrame(1.0f / 60);
        EXPECT_EQ(obj->watchesVisibility(), r.watched && !r.watchAll);
        EXPECT_TRUE(obj->renderer()->isVisible());
        EXPECT_FALSE(far->renderer()->isVisible());
        // Read once, it is worked out at every pass from then on, in and out of view.
        EXPECT_TRUE(obj->watchesVisibility());
        e.runFrame(1.0f / 60);
        EXPECT_TRUE(obj->renderer()->isVisible());
        obj->setWorldPosition({0, 20, 0});
        e.runFrame(1.0f / 60);
        EXPECT_FALSE(obj->renderer()->isVisible());
        obj->setWorldPosition({0, 0, 0});
        e.runFrame(1.0f / 60);
        EXPECT_TRUE(obj->renderer()->isVisible());
    }
}
