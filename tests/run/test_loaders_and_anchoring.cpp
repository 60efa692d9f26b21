// The loading scenes (background load, loading screen, progress slider) and the UI anchoring
// scripts.
#include <string>
#include <vector>

#include "RunFixture.h"
#include "backdrop/THEPositionGetter.h"
#include "backdrop/UiPanelsEntry.h"
#include "menu/LevelLoader.h"
#include "menu/LevelLoaderGamePlay.h"
#include "platform/graphics/Camera.h"
#include "platform/engine/Scenes.h"

namespace {

class LoaderTest : public RunFixture {};

TEST_F(LoaderTest, SliderIsProgressOverNineTenthsClamped) {
    struct Row { float progress, value; };
    // The middle row is plain scaling, 0.45 / 0.9 = 0.5. 0.95 / 0.9 would be about 1.06 and -0.2
    // would come out negative, so those rows reach the upper and lower clamp.
    for (const Row& r : {Row{0, 0}, Row{0.45f, 0.5f}, Row{0.9f, 1}, Row{0.95f, 1}, Row{1, 1}, Row{-0.2f, 0}})
        EXPECT_FLOAT_EQ(LevelLoader::SliderValue(r.progress), r.value) << r.progress;
}

TEST_F(LoaderTest, MenuLoaderShowsItsScreenAndFollowsTheLoadUntilTheSwitch) {
    ASSERT_GE(e->buildList().size(), 2u);
    // The last wait of this test compares the scene name with buildList()[1], so that entry has to
    // exist and be registered before the load starts.
    ASSERT_TRUE(e->hasScene(e->buildList()[1])) << "build index 1 has no scene yet";
    e->loadScene("LevelLoaderMenu");
    frames(1);
    LevelLoader* loader = obj("/LevelLoader")->script<LevelLoader>();
    ASSERT_NE(loader, nullptr);
    ASSERT_NE(loader->operation, nullptr);
    EXPECT_TRUE(active("/Canvas/LoadingScreen"));
    EXPECT_TRUE(loader->operation->allowSceneActivation);
    loader->operation->allowSceneActivation = false;  // hold the switch so the full bar can be seen
    bool sawHalf = false, sawFull = false;
    for (int i = 0; i < 12; ++i) {
        // Progress and slider are both read between two frames, so the slider must already match
        // the progress left by the frame just run.
        const float p = loader->operation->progress;
        const float v = obj("/Canvas/LoadingScreen/Slider")->slider()->value;
        EXPECT_FLOAT_EQ(v, LevelLoader::SliderValue(p)) << "progress " << p;
        // The check above holds for whatever progress turns up, so these flags prove that the load
        // really passed 0.45 and reached 0.9 within the twelve frames. sawFull is set again on
        // each frame from 0.9 on, so the last one decides.
        if (std::abs(p - 0.45f) < 1e-5f) sawHalf = std::abs(v - 0.5f) < 1e-5f;
        if (p >= 0.9f) sawFull = v == 1.0f;
        frames(1);
    }
    EXPECT_TRUE(sawHalf);
    EXPECT_TRUE(sawFull);
    // Still the loader's own scene, because the switch is held; only the release below lets the
    // load finish.
    EXPECT_EQ(e->sceneName(), "LevelLoaderMenu");
    loader->operation->allowSceneActivation = true;
    EXPECT_TRUE(until([&] { return e->sceneName() == e->buildList()[1]; }, 10));
}

TEST_F(LoaderTest, GamePlayLoaderLeadsToTheGameplayScene) {
    e->loadScene("LevelLoaderGamePlay");
    frames(1);
    EXPECT_TRUE(active("/Canvas/LoadingScreen"));
    EXPECT_TRUE(until([&] { return e->sceneName() == "GamePlay"; }, 30));
}

class AnchoringTest : public RunFixture {
protected:
    // A camera at the origin (size 5) on a 1080 x 2160 screen: 5 x 10 world units.
    void SetUp() override {
        RunFixture::SetUp();
        // Has to come before the scene is registered and loaded, since both act on the engine that
        // e holds at that moment.
        makeEngine(1080, 2160);
        e->registerScene("Anchors", [](eng::Engine& en) {
            eng::GameObject* cam = en.createObject("Main Camera");
            cam->setTag("MainCamera");
            cam->addCamera().orthographicSize = 5;
            eng::GameObject* canvas = en.createObject("Canvas");
            canvas->addCanvas();
            for (const char* n : {"Placed", "Late"}) {
                eng::GameObject* el = en.createObject(n, canvas);
                el->addRect();
                el->addScript<UiPanelsEntry>();
            }
            canvas->findChild("Late")->setActive(false);  // not set up yet
            for (float y : {0.0f, 2.0f}) {
                eng::GameObject* g = en.createObject(y == 0 ? "AtOrigin" : "AtTwo");
                g->addRect();
                g->setLocalPosition({0, y, 0});
                // Only the element at the origin starts with the script; AtTwo gets its own during
                // the test, so the shared pos can be read once for each.
                if (y == 0) g->addScript<THEPositionGetter>();
            }
        });
        e->loadScene("Anchors");
        frames(1);
    }
    // The path must name an object that carries the script, as the result is dereferenced
    // directly.
    UiPanelsEntry& entry(const char* path) { return *obj(path)->script<UiPanelsEntry>(); }
};

TEST_F(AnchoringTest, PlacesElementsByPercentOfTheScreen) {
    UiPanelsEntry& u = entry("/Canvas/Placed");
    struct Row { void (UiPanelsEntry::*op)(); eng::Vec3 world; };
    // Shares of the 5 x 10 view: 4 is 80% of 5 and 9 is 90% of 10, 1 is 20% of 5, and 2.5 and 2
    // are 50% and 20%. They count from the world's origin, not from the view's lower left corner
    // at (-2.5, -5).
    for (const Row& r : {Row{&UiPanelsEntry::PauseButtonPosition, {4, 9, 0}},
                         Row{&UiPanelsEntry::PowerJumpPanelPosition, {1, 9, 0}},
                         Row{&UiPanelsEntry::ScorePanelPosition, {2.5f, 2, 0}}}) {
        (u.*r.op)();
        eng::Vec3 w = obj("/Canvas/Placed")->worldPosition();
        EXPECT_NEAR(w.x, r.world.x, 1e-4);
        EXPECT_NEAR(w.y, r.world.y, 1e-4);
        EXPECT_NEAR(u.lastPosition().x, r.world.x, 1e-4);
    }
    // This one is checked through the anchored position instead of the world position, again with
    // 50% of 5 and 90% of 10.
    u.HeartPosition();
    eng::Vec2 a = obj("/Canvas/Placed")->rect()->anchoredPosition();
    EXPECT_NEAR(a.x, 2.5, 1e-4);
    EXPECT_NEAR(a.y, 9, 1e-4);
    // x is 50 / 200 * 6 = 1.5 and y is 30 / 200 * 8 = 1.2, so the fourth argument scales y and the
    // fifth scales x.
    EXPECT_EQ(UiPanelsEntry::CalculatePosition(200, 50, 30, 8, 6), (eng::Vec2{1.5f, 1.2f}));
}

TEST_F(AnchoringTest, BeforeItsSetUpOnlyHeartPositionActs) {
    UiPanelsEntry& u = entry("/Canvas/Late");
    EXPECT_THROW(u.PauseButtonPosition(), eng::MissingReference);
    EXPECT_THROW(u.ScorePanelPosition(), eng::MissingReference);
    // A start away from zero, so that the (0, 0) below can only come from HeartPosition writing
    // it.
    obj("/Canvas/Late")->rect()->setAnchoredPosition({30, 40});
    u.HeartPosition();
    EXPECT_EQ(obj("/Canvas/Late")->rect()->anchoredPosition(), (eng::Vec2{0, 0}));
}

TEST_F(AnchoringTest, PositionGetterAppliesTheElementsTranslationTwice) {
    EXPECT_EQ(THEPositionGetterState::pos, (eng::Vec3{0, 0, 0}));
    obj("/AtTwo")->addScript<THEPositionGetter>();  // set up at the next frame
    frames(1);
    EXPECT_NEAR(THEPositionGetterState::pos.x, 0, 1e-5);
    // The element stands at y 2 and its translation is added once more, 2 + 2 = 4. The one at the
    // origin cannot show this, since zero doubled stays zero.
    EXPECT_NEAR(THEPositionGetterState::pos.y, 4, 1e-5);
    EXPECT_NEAR(THEPositionGetterState::pos.z, 0, 1e-5);
}

}  // namespace
