// Wall scrolling, recycling and the difficulty ramps.
#include <cmath>
#include <limits>

#include "WorldFixture.h"
#include "core/Tags.h"
#include "platform/engine/Time.h"
#include "world/MountainsMover.h"
#include "world/ObjectPooler.h"

using namespace eng;

namespace {

// A camera at height cam, "SideBound" segments at the given heights and one scroller at y.
struct WallScene {
    std::unique_ptr<Engine> e;
    MountainsMover* mover = nullptr;
    // The statics are reset before the engine exists, so nothing left by an earlier test reaches
    // the set-up. The builder fills mover through the captured this: mover stays null until the
    // scene is built, and the WallScene must stay where it was constructed.
    explicit WallScene(std::vector<float> segments, float y = -50, float cam = 0) {
        wt::resetStatics();
        e = std::make_unique<Engine>(wt::config());
        e->registerScene("Walls", [&, segments, y, cam](Engine& en) {
            wt::addCamera(en, {0, cam, 0});
            for (size_t i = 0; i < segments.size(); ++i) {
                GameObject* s = en.createObject("Segment" + std::to_string(i));
                s->setTag("SideBound");
                s->setLocalPosition({0, segments[i], 0});
            }
            // The scroller carries no SideBound tag, so it does not count as a segment itself; an
            // empty list leaves the scene with none.
            GameObject* m = en.createObject("Mover");
            m->setLocalPosition({0.7f, y, 0});
            mover = m->addScript<MountainsMover>();
        });
        e->loadScene("Walls");
        e->runFrame(1 / 60.f);  // set-up and the first steps
    }
    float y() const { return mover->gameObject().worldPosition().y; }
};

}  // namespace

TEST(WallRecycle, SetUpTakesScreenHeightAndLineElevenScreensBelowTheCamera) {
    // A camera raised to y = 3 (orthographic size 5): the screen height reads twice the view's
    // top, 2 x (3 + 5) = 16, and the line lies eleven of those below the camera's own height.
    WallScene s({0}, -50, 3);
    EXPECT_FLOAT_EQ(s.mover->boundHeight, 16.0f);
    EXPECT_FLOAT_EQ(s.mover->cameraY, 3.0f - 11 * 16.0f);
    EXPECT_FLOAT_EQ(MountainsMoverState::moveSpeed, 0.1f);
    EXPECT_FALSE(MountainsMoverState::obstacleRandomSpeed);
    EXPECT_EQ(s.mover->onePartTwoRandomMax, 2);
    EXPECT_GE(s.mover->obstacleRandom, 1);
    EXPECT_LE(s.mover->obstacleRandom, 19);
    // The first frame (1/60 s) held no physics step; the second holds one, which moves the
    // scroller by exactly moveSpeed along its own axis.
    EXPECT_EQ(s.y(), -50.0f);
    s.e->runFrame(1 / 60.f);
    EXPECT_EQ(s.y(), -50.0f - 0.1f);
}

// With the camera at 0 a screen is 10 high and the line lies at 0 - 11 x 10 = -110. Segments {0,
// 25, 7} must give 25 + 10 = 35, and {-20, -40} must give -10, which a search for the top starting
// from 0 would miss.
TEST(WallRecycle, OnTheLineStaysStrictlyBelowGoesAboveTheHighestSegment) {
    struct Case { std::vector<float> segments; float top; };
    const Case cases[] = {{{0}, 0}, {{0, 25, 7}, 25}, {{30, -5}, 30}, {{-20, -40}, -20}};
    for (const Case& c : cases) {
        // A fresh scene for each case: a recycle raises the global time scale, and the next case
        // expects it to start at 1 again.
        WallScene s(c.segments);
        MountainsMoverState::moveSpeed = 0;
        GameObject& o = s.mover->gameObject();
        o.setWorldPosition({0.7f, s.mover->cameraY, 0});
        s.mover->Reposition();
        EXPECT_EQ(s.y(), s.mover->cameraY) << "exactly on the line is not recycled";
        EXPECT_EQ(Time::scale(), 1.0f);

        // The next float below -110, about 0.000008 lower, so a comparison with any tolerance
        // would fail here.
        o.setWorldPosition({0.7f, std::nextafter(s.mover->cameraY, -1e9f), 0});
        s.mover->Reposition();
        EXPECT_FLOAT_EQ(s.y(), c.top + 10.0f);
        EXPECT_FLOAT_EQ(o.worldPosition().x, 0.7f) << "keeps its own x";
        EXPECT_EQ(Time::scale(), 1.0f + 0.0004f);
    }
}

TEST(WallRecycle, MenuFlagKeepsTheWallsStill) {
    wt::resetStatics();
    // The flag must be up before the scene loads, as the speed of 0 is decided during set-up.
    GamePlayLoaderState::menu = true;
    Engine e(wt::config());
    MountainsMover* mover = nullptr;
    e.registerScene("Menu", [&](Engine& en) {
        wt::addCamera(en);
        GameObject* m = en.createObject("Mover");
        m->setTag("SideBound");
        m->setLocalPosition({0, -105, 0});
        mover = m->addScript<MountainsMover>();
    });
    e.loadScene("Menu");
    // Ten seconds at the play speed of 0.1 per 0.02 s step would carry the wall about 50 units
    // down. A recycle would also show in the ramps, so the time scale and the small rocks' top
    // speed are checked too.
    for (int i = 0; i < 600; ++i) e.runFrame(1 / 60.f);
    EXPECT_EQ(MountainsMoverState::moveSpeed, 0.0f);
    EXPECT_EQ(mover->gameObject().worldPosition().y, -105.0f);
    EXPECT_EQ(Time::scale(), 1.0f);
    EXPECT_EQ(SmallObstacleScriptState::obstacleRandomSpeedMax, 6.65f);
    GamePlayLoaderState::menu = false;
}

// The scale rises by 0.0004 while below 1.2. On paper 500 raises reach 1.2 exactly, but near 1 a
// float can only add about 0.00039995: after 500 the scale is about 1.19997, still under the cap,
// and the 501st takes it to about 1.20037.
TEST(DifficultyRamp, TimeScaleStopsAfter501RecyclesJustAbove1_2) {
    WallScene s({0});
    Time::setScale(1.0f);
    MountainsMoverState::timeScale = 1.0f;
    int raises = 0;
    for (int i = 0; i < 700; ++i) {
        float before = Time::scale();
        s.mover->AddTimeScale();
        if (Time::scale() != before) ++raises;
    }
    EXPECT_EQ(raises, 501);
    EXPECT_GT(Time::scale(), 1.2f);
    EXPECT_LT(Time::scale(), 1.2f + 0.0004f);
    EXPECT_EQ(MountainsMoverState::timeScale, Time::scale());

    // The copy takes the scale after the raise, also one that was lowered for a moment.
    MountainsMoverState::timeScale = 1.0f;
    Time::setScale(0.5f);
    s.mover->AddTimeScale();
    EXPECT_EQ(Time::scale(), 0.5f + 0.0004f);
    EXPECT_EQ(MountainsMoverState::timeScale, 0.5f + 0.0004f);
    // The cap is tested on the copy, not on the global scale.
    Time::setScale(1.5f);
    MountainsMoverState::timeScale = 1.0f;
    s.mover->AddTimeScale();
    EXPECT_EQ(Time::scale(), 1.5f + 0.0004f);
}

// Each count is the distance to the cap divided by the 0.002 step, plus one. For the small
// maximum, 0.55 / 0.002 = 275, but floats of this size add slightly less than 0.002, so 275 raises
// end near 7.19996 and the 276th crosses 7.2.
TEST(DifficultyRamp, SpeedBandsStopAtTheFirstValueNotBelowTheirCap) {
    WallScene s({0});
    struct Ramp { const char* name; float* value; float start, cap; int recycles; };
    Ramp ramps[] = {
        {"small max", &SmallObstacleScriptState::obstacleRandomSpeedMax, 6.65f, 7.2f, 276},
        {"small min", &SmallObstacleScriptState::obstacleRandomSpeedMin, 6.45f, 6.7f, 126},
        {"big max", &BigObstacleScriptState::obstacleRandomSpeedMax, 6.0f, 6.7f, 351},
        {"big min", &BigObstacleScriptState::obstacleRandomSpeedMin, 5.6f, 6.1f, 251},
    };
    int changed[4] = {};
    for (Ramp& r : ramps) *r.value = r.start;
    // The slowest ramp needs 351 calls, so the remaining ones prove that all four values stay put
    // once past their caps.
    for (int i = 0; i < 500; ++i) {
        float before[4];
        for (int k = 0; k < 4; ++k) before[k] = *ramps[k].value;
        s.mover->UpdateObstacleRandomSpeed();
        for (int k = 0; k < 4; ++k)
            if (*ramps[k].value != before[k]) ++changed[k];
    }
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(changed[k], ramps[k].recycles) << ramps[k].name;
        EXPECT_GE(*ramps[k].value, ramps[k].cap) << ramps[k].name;
        EXPECT_LT(*ramps[k].value, ramps[k].cap + 0.002f) << ramps[k].name;
    }
}

// The scroller is far below the line at -110, but there is no segment to go above. The throw must
// come before the move and the time-scale raise: left where it was, the scroller is still due at
// the next check.
TEST(WallRecycle, MissingSegmentsStopTheRecycleWhichIsTriedAgain) {
    WallScene s({});
    MountainsMoverState::moveSpeed = 0;
    s.mover->gameObject().setWorldPosition({0, -200, 0});
    EXPECT_THROW(s.mover->Reposition(), MissingReference);
    EXPECT_EQ(s.mover->gameObject().worldPosition().y, -200.0f);
    EXPECT_EQ(Time::scale(), 1.0f);
}

TEST(SingleInstance, AReloadedSceneRegistersItsOwnScrollerAndPoolAndResetsTheSpeeds) {
    auto e = wt::contentEngine();
    e->loadScene("GamePlay");
    e->runFrame(1 / 60.f);
    ObjRef firstScroller(MountainsMoverState::istance.object());
    ObjRef firstPool(ObjectPoolerState::Istance.object());
    ASSERT_TRUE(firstScroller);
    EXPECT_EQ(MountainsMoverState::istance.object()->path(), "/Walls/Segment00") << "the first of thirteen wins";
    // Leave the world as a game over would, then play again.
    MountainsMoverState::moveSpeed = 0;
    MountainsMoverState::obstacleRandomSpeed = true;
    ZundoState::spawnAfterPowerJump = true;  // a run that ended inside a power jump
    // The random-speed bands as a long run ramps them up to their caps.
    SmallObstacleScriptState::obstacleRandomSpeedMin = 6.7f;
    SmallObstacleScriptState::obstacleRandomSpeedMax = 7.2f;
    BigObstacleScriptState::obstacleRandomSpeedMin = 6.1f;
    BigObstacleScriptState::obstacleRandomSpeedMax = 6.7f;
    e->loadScene("GamePlay");
    e->runFrame(1 / 60.f);
    // The new run's rocks start the bands over, at their first start-up.
    for (const char* tag : {tags::SmallObstacle, tags::BigObstacle})
        ObjectPoolerState::Istance->SpawnFromPool(tag, {0, 30, 0}, 0);
    e->runFrame(1 / 60.f);
    EXPECT_EQ(SmallObstacleScriptState::obstacleRandomSpeedMin, 6.45f);
    EXPECT_EQ(SmallObstacleScriptState::obstacleRandomSpeedMax, 6.65f);
    EXPECT_EQ(BigObstacleScriptState::obstacleRandomSpeedMin, 5.6f);
    EXPECT_EQ(BigObstacleScriptState::obstacleRandomSpeedMax, 6.0f);
    ASSERT_FALSE(MountainsMoverState::istance.empty());
    EXPECT_FALSE(firstScroller) << "the old scene's objects are gone";
    EXPECT_FALSE(firstPool);
    EXPECT_FALSE(ObjectPoolerState::Istance.empty());
    EXPECT_EQ(MountainsMoverState::istance.object(), World::find("/Walls/Segment00"));
    EXPECT_EQ(MountainsMoverState::moveSpeed, 0.1f);
    EXPECT_FALSE(MountainsMoverState::obstacleRandomSpeed);
    EXPECT_FALSE(ZundoState::spawnAfterPowerJump) << "the new run starts with spawning on";
}
