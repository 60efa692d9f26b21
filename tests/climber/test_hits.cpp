// Rocks reaching the hero's body: lives, the streak, the hit on the same wall, the fall, the
// world reversing and stopping, and the end of the run.
#include <cmath>

#include "ClimberFixture.h"
#include "platform/engine/Time.h"

namespace {

constexpr eng::Color kRed{1, 0, 0, 1};
constexpr const char* kText1 = "/Canvas/PowerJumpPanel/PowerJumpText1";
constexpr const char* kText2 = "/Canvas/PowerJumpPanel/PowerJumpText2";

}  // namespace

class HitTest : public ClimberTest {
protected:
    // A rock of `key` dropped just above the hero's body, in its column.
    eng::GameObject* dropOnHero(const char* key) {
        return drop(key, {ZundoState::xZundoPos * 1.3f, heroY() + 1.2f, 0});
    }
    bool inFall() { return state() == "GameOverRight" || state() == "GameOverLeft"; }
};

TEST_F(HitTest, ASmallRockWithLivesLeftCostsALifeAndTheStreakAndIsPlayedOnTheSameWall) {
    struct Row {
        const char* wall;
        const char* swipe;  // how to get there ("" stays on the right wall)
        const char* climb;
    } rows[] = {{"right", "", "ClimbRight"}, {"left", "1 swipe left", "ClimbLeft"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.wall);
        start(1080, 1920);
        quietWorld();
        if (*r.swipe) {
            input(r.swipe);
            ASSERT_TRUE(until([&] { return state() == r.climb; }, 60));
        }
        const float side = ZundoState::xZundoPos;
        LifeHandlerState::health = 2;  // the hit leaves the last life
        ZundoState::touchobst = 2;
        ZundoState::overcomed = true;
        SmallObstacleScriptState::giveXP = true;  // a push that ended just now: its orb is still to come
        dropOnHero(tags::SmallObstacle);
        ASSERT_TRUE(until([&] { return LifeHandlerState::health != 2; }, 60));
        EXPECT_FALSE(SmallObstacleScriptState::giveXP) << "the hit let the push's orb come";
        EXPECT_EQ(LifeHandlerState::health, 1);
        EXPECT_EQ(livesLabel(), "x 1");
        EXPECT_EQ(ZundoState::touchobst, 0);
        EXPECT_EQ(ZundoState::obstToTouch, 3);
        EXPECT_FALSE(ZundoState::overcomed);
        EXPECT_EQ(labelColor(kText1), kRed);
        EXPECT_EQ(labelColor(kText2), kRed);
        EXPECT_EQ(label("/Canvas/PowerJumpPanel/ObstTouched"), "0");
        EXPECT_EQ(activeNamed("FaderBlack"), 1);
        frames(2);
        EXPECT_EQ(state(), "Hit");
        EXPECT_EQ(heroPlays("hero_hurt", eng::AudioEvent::OneShot), 1);
        ASSERT_TRUE(untilClimbing());
        EXPECT_EQ(state(), r.climb);
        EXPECT_EQ(ZundoState::xZundoPos, side);
        frames(30);
        EXPECT_EQ(state(), r.climb);  // back for good, not bouncing between states
    }
}

TEST_F(HitTest, WithOneLifeTheFirstHitStartsTheFallWithTwoBlackFaders) {
    quietWorld();
    ASSERT_EQ(LifeHandlerState::health, 1);
    const float wall = MountainsMoverState::moveSpeed;
    const float first = FirstBackMountainState::speed, fourth = FourthBackMountainState::speed;
    dropOnHero(tags::SmallObstacle);
    ASSERT_TRUE(until([&] { return LifeHandlerState::health != 1; }, 60));
    EXPECT_EQ(LifeHandlerState::health, 0);
    EXPECT_EQ(activeNamed("FaderBlack"), 2);  // one from the hit, one from the world's reaction
    EXPECT_TRUE(anim().applyRootMotion);
    frames(1);
    EXPECT_EQ(state(), "GameOverRight");  // played directly, over the hit
    EXPECT_FLOAT_EQ(MountainsMoverState::moveSpeed, wall * -2);
    EXPECT_FLOAT_EQ(FirstBackMountainState::speed, first * -4);
    EXPECT_FLOAT_EQ(FourthBackMountainState::speed, fourth * -2.5f);
}

TEST_F(HitTest, ABigRockEndsTheRunWithSeveralLivesAndLeavesTheStreak) {
    quietWorld();
    LifeHandlerState::health = 3;
    ZundoState::touchobst = 2;
    dropOnHero(tags::BigObstacle);
    ASSERT_TRUE(until([&] { return LifeHandlerState::health != 3; }, 60));
    EXPECT_EQ(LifeHandlerState::health, 0);
    EXPECT_EQ(livesLabel(), "x 0");
    EXPECT_EQ(ZundoState::touchobst, 2);
    EXPECT_EQ(ZundoState::obstToTouch, 3);
    EXPECT_NE(labelColor(kText1), kRed);
    EXPECT_EQ(activeNamed("FaderBlack"), 1);  // only the world's reaction: a big rock is no hit
    frames(1);
    EXPECT_EQ(state(), "GameOverRight");
}

TEST_F(HitTest, AContactDuringTheFallIsHandledAgain) {
    quietWorld();
    const float wall = MountainsMoverState::moveSpeed;
    const float second = SecondBackMountainState::speed;
    dropOnHero(tags::SmallObstacle);
    ASSERT_TRUE(until([&] { return inFall(); }, 60));
    frames(3);
    const float stateTimeBefore = anim().stateTime();
    ASSERT_GT(stateTimeBefore, 0);
    // A second rock right where the hero is, before the hero drops out of reach.
    drop(tags::SmallObstacle, heroObj()->worldPosition());
    ASSERT_TRUE(until([&] { return LifeHandlerState::health != 0; }, 10));
    EXPECT_EQ(LifeHandlerState::health, -1);
    EXPECT_EQ(livesLabel(), "x 0") << "the count below 0 is no number of lives to show";
    EXPECT_FLOAT_EQ(MountainsMoverState::moveSpeed, wall * 4);
    EXPECT_FLOAT_EQ(SecondBackMountainState::speed, second * 3.5f * 3.5f);
    frames(1);
    EXPECT_TRUE(inFall());
    EXPECT_LT(anim().stateTime(), stateTimeBefore);  // the fall was asked for once more
}

TEST_F(HitTest, TheFallStopsAndClearsTheWorldThenEndsTheRun) {
    // The walls stay live here: after the stop they must stand still on their own.
    eng::World::find("/Canvas/GamePlayHighScoreText")->setActive(true);
    ZundoState::touchobst = 2;
    dropOnHero(tags::SmallObstacle);
    dropOnHero(tags::BigObstacle)->setWorldPosition({-1.3f, 3, 0});  // one more rock on screen
    ASSERT_TRUE(until([&] { return inFall(); }, 60));
    // The drop under gravity: untouchable, straight down.
    ASSERT_TRUE(until([&] { return !ZundoState::helmetCollider->enabled(); }, 60));
    EXPECT_FALSE(eng::World::find("/Hero/ObstacleCollider1")->activeSelf());
    EXPECT_FALSE(eng::World::find("/Hero/ObstacleCollider2")->activeSelf());
    EXPECT_FALSE(heroObj()->body()->isKinematic());
    const float yDrop = heroY(), x = heroX();
    ASSERT_TRUE(until([&] { return MountainsMoverState::moveSpeed == 0; }, 120));
    EXPECT_LT(heroY(), yDrop - 1);
    EXPECT_NEAR(heroX(), x, 1e-4);
    EXPECT_EQ(FirstBackMountainState::speed, 0);
    EXPECT_EQ(FourthBackMountainState::speed, 0);
    frames(1);  // the destroys take effect at the end of the frame
    std::vector<eng::GameObject*> left;
    eng::World::findAllWithTag(tags::SmallObstacle, left);
    EXPECT_TRUE(left.empty());
    eng::World::findAllWithTag(tags::BigObstacle, left);
    EXPECT_TRUE(left.empty());
    EXPECT_EQ(eng::World::find("/HeartSpawner"), nullptr);
    EXPECT_EQ(eng::World::find("/Canvas/GamePlayHighScoreText"), nullptr);
    EXPECT_EQ(eng::Time::scale(), 1.0f);
    // The world stands still although time runs on.
    eng::GameObject* wall = eng::World::findWithTag(tags::SideBound);
    eng::GameObject* layer = withScript("FirstBackMountain");
    ASSERT_NE(wall, nullptr);
    ASSERT_NE(layer, nullptr);
    const float wallY = wall->worldPosition().y, layerY = layer->worldPosition().y;
    frames(10);
    EXPECT_EQ(wall->worldPosition().y, wallY);
    EXPECT_EQ(layer->worldPosition().y, layerY);
    // The fall ends the run: the end panel opens and the hero is gone.
    ASSERT_TRUE(until([&] { return heroObj() == nullptr; }, 120));
    EXPECT_TRUE(eng::World::find("/Canvas/EndPanel")->activeInHierarchy());
    EXPECT_FALSE(eng::World::find("/Canvas/ScorePanel")->activeInHierarchy());
    EXPECT_EQ(ZundoState::touchobst, 0);
    EXPECT_EQ(ZundoState::obstToTouch, 3);
    EXPECT_FALSE(ZundoState::tapRequested);
    EXPECT_TRUE(ZundoState::istance.empty());
}

// Once the fall clip lets it go the hero drops like a stone, under twenty times the world's
// gravity (196.2 units/s²): out of the view within a fifth of a second, whatever the frames.
// Each physics step of 0.02 s adds its share of speed, so after n steps it has dropped
// a·0.02²·n(n+1)/2.
TEST_F(HitTest, TheHeroDropsUnderTwentyTimesGravity) {
    constexpr double kFall = 20 * 9.81, kStep = 0.02;
    auto dropAfter = [&](double steps) { return kFall * kStep * kStep * steps * (steps + 1) / 2; };
    for (const FrameSteps& fs : kFrameSteps) {
        SCOPED_TRACE(fs.name);
        start(1080, 1920);
        quietWorld();
        LifeHandlerState::health = 1;
        dropOnHero(tags::SmallObstacle);
        ASSERT_TRUE(stepUntil(fs, [&] { return heroObj()->body() && !heroObj()->body()->isKinematic(); }, 600));
        const double t0 = e->gameTime();
        const float y0 = heroY();
        ASSERT_TRUE(stepUntil(fs, [&] { return e->gameTime() >= t0 + 0.2 - 1e-9; }, 100));
        const double steps = (e->gameTime() - t0) / kStep;
        const float dropped = y0 - heroY();
        EXPECT_GE(dropped, dropAfter(std::floor(steps) - 1)) << "after " << steps << " steps";
        EXPECT_LE(dropped, dropAfter(std::ceil(steps) + 1)) << "after " << steps << " steps";
    }
}
