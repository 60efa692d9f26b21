// Parallax layers, clouds, and the screen measure with the two scalers.
#include "WorldFixture.h"
#include "backdrop/CameraScaler.h"
#include "backdrop/CanvasCloudScript.h"
#include "backdrop/CloudScript.h"
#include "backdrop/FirstBackMountain.h"
#include "backdrop/FourthBackMountain.h"
#include "backdrop/Scaler.h"
#include "backdrop/ScreenSize.h"
#include "backdrop/SecondBackMountain.h"
#include "backdrop/ThirdBackMountain.h"
#include "backdrop/TutorialFirstBackMountain.h"
#include "backdrop/TutorialFourthBackMountain.h"
#include "backdrop/TutorialSecondBackMountain.h"
#include "backdrop/TutorialThirdBackMountain.h"
#include "platform/engine/Time.h"

using namespace eng;

namespace {
// One row per layer script: the name it is added by, the static holding its speed, and the value
// that static must hold once the scene has run a frame.
struct Layer { const char* cls; float* speed; float start; };
const Layer kLayers[] = {
    {"FirstBackMountain", &FirstBackMountainState::speed, -0.035f},
    {"SecondBackMountain", &SecondBackMountainState::speed, -0.03f},
    {"ThirdBackMountain", &ThirdBackMountainState::speed, -0.025f},
    {"FourthBackMountain", &FourthBackMountainState::speed, -0.02f},
    {"TutorialFirstBackMountain", &TutorialFirstBackMountainState::tutorialSpeed, -0.035f},
    {"TutorialSecondBackMountain", &TutorialSecondBackMountainState::tutorialSpeed, -0.03f},
    {"TutorialThirdBackMountain", &TutorialThirdBackMountainState::tutorialSpeed, -0.025f},
    {"TutorialFourthBackMountain", &TutorialFourthBackMountainState::tutorialSpeed, -0.02f},
};
}  // namespace

TEST(BackMountains, EachLayerResetsAndFollowsItsOwnSpeed) {
    // 3.0 matches no start value in the table, so the check after the first frame fails for a
    // layer that keeps the old speed.
    for (const Layer& l : kLayers) *l.speed = 3.0f;  // left over from another scene
    Engine e(wt::config());
    // The scene builder fills this in table order, so objs[i] belongs to kLayers[i] in the checks
    // below.
    std::vector<GameObject*> objs;
    e.registerScene("Back", [&](Engine& en) {
        wt::addCamera(en);
        for (const Layer& l : kLayers) {
            GameObject* o = en.createObject(l.cls);
            o->setLocalPosition({0, 1, 0});
            o->setLocalRotation(0);
            o->addScript(l.cls);
            objs.push_back(o);
        }
    });
    e.loadScene("Back");
    e.runFrame(0.25f);  // frames are capped at a third of a second
    for (size_t i = 0; i < std::size(kLayers); ++i) {
        EXPECT_EQ(*kLayers[i].speed, kLayers[i].start) << kLayers[i].cls;
        // The first frame already moves by the reset speed: for the first layer 1 - 0.035 * 0.25 =
        // 0.99125.
        EXPECT_NEAR(objs[i]->worldPosition().y, 1 + kLayers[i].start * 0.25f, 1e-6) << kLayers[i].cls;
    }
    // Every layer reads only its own static.
    for (size_t i = 0; i < std::size(kLayers); ++i) *kLayers[i].speed = -0.1f * static_cast<float>(i + 1);
    // Ten frames of 0.1 s make one second, so each layer's change in y equals its speed. The
    // speeds all differ, from -0.1 to -0.8, so a layer reading another's static would miss its
    // value.
    std::vector<float> y0;
    for (GameObject* o : objs) y0.push_back(o->worldPosition().y);
    for (int f = 0; f < 10; ++f) e.runFrame(0.1f);
    for (size_t i = 0; i < objs.size(); ++i)
        EXPECT_NEAR(objs[i]->worldPosition().y - y0[i], -0.1f * (i + 1), 1e-5) << kLayers[i].cls;
    // Time scale 0 freezes them.
    Time::setScale(0);
    for (GameObject* o : objs) o->setLocalPosition({0, 0, 0});
    for (int f = 0; f < 10; ++f) e.runFrame(0.1f);
    for (GameObject* o : objs) EXPECT_EQ(o->worldPosition().y, 0.0f);
}

TEST(Clouds, StartInTheLowerHalfDriftRightAndComeBackFromTheLeft) {
    // The start position varies with the seed, so the bounds are checked for several of them.
    for (uint64_t seed : {1ull, 2ull, 3ull, 99ull}) {
        Engine e(wt::config(1080, 1920, seed));
        GameObject* cloud = nullptr;
        e.registerScene("Sky", [&](Engine& en) {
            wt::addCamera(en);
            cloud = en.createObject("Cloud");
            cloud->addRenderer().size = {1, 0.5f};
            cloud->addScript<CloudScript>();
        });
        e.loadScene("Sky");
        e.runFrame(1 / 60.f);
        // The camera's half height of 5 gives a view 10 high, and 10 * 1080 / 1920 = 5.625 wide.
        const float w = 5.625f, h = 10;
        Vec3 p = cloud->worldPosition();
        EXPECT_GE(p.x, -w / 2);
        // The position is read after one frame, in which the cloud may already have drifted about
        // 0.0017, hence the slack on the right.
        EXPECT_LE(p.x, w / 2 + 0.01f);
        EXPECT_GE(p.y, 2 - h / 2);
        EXPECT_LE(p.y, 0);
        for (int i = 0; i < 60; ++i) e.runFrame(1 / 60.f);
        EXPECT_NEAR(cloud->worldPosition().x - p.x, 0.1f, 0.003f) << "0.1 units per second to the right";

        cloud->setWorldPosition({w / 2 + 5, -1, 0});  // gone out at the right
        e.runFrame(1 / 60.f);
        p = cloud->worldPosition();
        // The return lands up to 20 units beyond the left edge, x from -22.8125 to -2.8125, with y
        // again between -3 and 0.
        EXPECT_GE(p.x, -w / 2 - 20);
        EXPECT_LE(p.x, -w / 2);
        EXPECT_GE(p.y, 2 - h / 2);
        EXPECT_LE(p.y, 0);
    }
}

TEST(Clouds, CanvasCloudJumpsBackOnlyOncePastTheWidth) {
    Engine e(wt::config());
    GameObject* cloud = nullptr;
    e.registerScene("Canvas", [&](Engine& en) {
        wt::addCamera(en);
        cloud = en.createObject("CanvasCloud");
        cloud->addScript<CanvasCloudScript>();
    });
    e.loadScene("Canvas");
    e.runFrame(0.25f);
    // A quarter second gives 0.02 and -0.0025, a drift of 0.08 per second to the right and 0.01
    // down.
    EXPECT_NEAR(cloud->worldPosition().x, 0.02f, 1e-6);
    EXPECT_NEAR(cloud->worldPosition().y, -0.0025f, 1e-6);
    Time::setScale(0);  // hold it still to put it exactly on the edge
    // The width is measured from the main camera, so the scene has to be loaded first.
    const float w = ScreenSize::GetScreenToWorldWidth();
    cloud->setWorldPosition({w, 3, 0});
    e.runFrame(1 / 60.f);
    EXPECT_EQ(cloud->worldPosition().x, w);
    // The next float above the width is the smallest step past the edge, which pins the comparison
    // as strictly greater.
    cloud->setWorldPosition({std::nextafter(w, 100.f), 3, 0});
    e.runFrame(1 / 60.f);
    // The new x comes from the width, 5.625 - 10 = -4.375. Taking 10 off the cloud's own x would
    // differ in the last bit and fail this exact check.
    EXPECT_EQ(cloud->worldPosition().x, w - 10);
    EXPECT_EQ(cloud->worldPosition().y, 3);
}

TEST(ScreenFit, ScreenSizeAndScalersFollowTheMainCamera) {
    struct Case { int w, h; float camX; float width, height; };
    // Both measures are twice the world coordinate of the view's top right corner, so they equal
    // the view's size only with the camera at the origin. In the third case the right edge is at 1
    // + 2.5 = 3.5, which gives 7 instead of 5.
    const Case cases[] = {{1080, 2160, 0, 5, 10}, {1080, 1920, 0, 5.625f, 10}, {1080, 2160, 1, 7, 10}};
    for (const Case& c : cases) {
        Engine e(wt::config(c.w, c.h));
        GameObject *sc = nullptr, *cs = nullptr;
        e.registerScene("Fit", [&](Engine& en) {
            wt::addCamera(en, {c.camX, 0, 0});
            sc = en.createObject("Scaler");
            sc->addScript<Scaler>();
            cs = en.createObject("CameraScaler");
            cs->addScript<CameraScaler>();
        });
        e.loadScene("Fit");
        e.runFrame(1 / 60.f);
        EXPECT_FLOAT_EQ(ScreenSize::GetScreenToWorldWidth(), c.width);
        EXPECT_FLOAT_EQ(ScreenSize::GetScreenToWorldHeight(), c.height);
        EXPECT_EQ(sc->localScale(), Vec3(ScreenSize::GetScreenToWorldWidth(), ScreenSize::GetScreenToWorldHeight(), 0));
        // CameraScaler takes the full width but divides the height by 1.8, so 10 becomes about
        // 5.56.
        EXPECT_FLOAT_EQ(cs->localScale().y, c.height / 1.8f);
        EXPECT_FLOAT_EQ(cs->localScale().x, c.width);
    }
    // With no camera in the scene the measure throws instead of returning a size.
    Engine none(wt::config());
    none.registerScene("Empty", [](Engine&) {});
    none.loadScene("Empty");
    EXPECT_THROW(ScreenSize::GetScreenToWorldHeight(), MissingReference);
}
