// The power jump as the player lives it: nothing the thumb does while the hero flies is acted
// on later, no rock the player could not see meets the hero while it cannot steer, and however
// a run ends inside a power jump the next run has its rocks.
#include <cmath>
#include <string>
#include <vector>

#include "ClimberFixture.h"
#include "platform/engine/Time.h"

namespace {

struct Jump {
    int target;
    bool leftWall;
    const char* state;
};
const Jump kJumps[] = {{3, false, "PowerJumpRight3"}, {6, false, "PowerJumpRight6"}, {9, false, "PowerJumpRight9"},
                       {3, true, "PowerJumpLeft3"},   {6, true, "PowerJumpLeft6"},   {9, true, "PowerJumpLeft9"}};

}  // namespace

class PowerJumpTest : public ClimberTest {
protected:
    bool climbing() { return state() == "ClimbRight" || state() == "ClimbLeft"; }

    // A fresh run on the jump's wall whose next tap fires the jump; returns once it plays.
    // `beforeJump` runs in the small jump that fires it, a frame or two before the jump.
    template <class F> void launch(const Jump& j, const FrameSteps& fs, F beforeJump) {
        start(1080, 1920);
        quietWorld();
        LifeHandlerState::health = 3;
        if (j.leftWall) {
            input("1 swipe left");
            ASSERT_TRUE(stepUntil(fs, [&] { return state() == "ClimbLeft"; }, 200));
        }
        ZundoState::touchobst = j.target;
        ZundoState::obstToTouch = j.target;
        input("1 tap");
        ASSERT_TRUE(stepUntil(fs, [&] { return state().rfind("SmallJump", 0) == 0; }, 60)) << state();
        beforeJump();
        ASSERT_TRUE(stepUntil(fs, [&] { return state() == j.state; }, 60)) << state();
    }
    void launch(const Jump& j, const FrameSteps& fs) {
        launch(j, fs, [] {});
    }
    // The run just started gets its first patterns with the first wall recycles, and its rocks
    // fall at their kind's speed, not at the rush of a power jump.
    void expectRocksAtTheirSpeed(const FrameSteps& fs) {
        std::vector<eng::GameObject*> rocks, big;
        auto activeRocks = [&] {
            eng::World::findAllWithTag(tags::SmallObstacle, rocks);
            eng::World::findAllWithTag(tags::BigObstacle, big);
            rocks.insert(rocks.end(), big.begin(), big.end());
            return rocks.size();
        };
        ASSERT_TRUE(stepUntil(fs, [&] { return activeRocks() >= 2; }, 2000)) << "no rock in the new run";
        EXPECT_FALSE(ZundoState::spawnAfterPowerJump);
        for (float t = 0; t < 1.0f; t += fs.at(e->frameCount())) step(fs);
        activeRocks();
        for (eng::GameObject* r : rocks)
            EXPECT_LT(-r->body()->velocity().y, 6.0f) << r->path() << " at y " << r->worldPosition().y;
    }
    // The jump the last run ended in left no push window open: no leap's push colliders count a
    // rock as pushed (a third one would launch a power jump while the hero climbs), and no orb
    // of the old run waits to be drawn.
    void expectThePushWindowClosed(const FrameSteps& fs) {
        step(fs);  // the new run's set-ups
        EXPECT_FALSE(ZundoState::smallJumping);
        EXPECT_FALSE(SmallObstacleScriptState::giveXP);
    }
    float clipLength() {
        const eng::Controller* c = anim().controller();
        return c->states[c->findState(state())].clip->length;
    }
};

// A tap or a swipe to the other wall made at the start, in the middle or near the end of a power
// jump is dropped: once the hero clings again it stays there, the streak the jump left stands,
// and no small jump or leap follows on its own.
TEST_F(PowerJumpTest, GesturesMadeInFlightAreDroppedNotReplayedOnLanding) {
    struct Moment {
        const char* name;
        float share, offset;  // made at share x the clip's length + offset seconds
    } moments[] = {{"start", 0, 0.05f}, {"middle", 0.5f, 0}, {"end", 1, -0.15f}};
    for (const FrameSteps& fs : kFrameSteps)
        for (const Jump& j : kJumps)
            for (const char* gesture : {"tap", "swipe"})
                for (const Moment& m : moments) {
                    SCOPED_TRACE(std::string(fs.name) + ", " + j.state + ", " + gesture + " at the " + m.name);
                    launch(j, fs);
                    const float when = clipLength() * m.share + m.offset;
                    ASSERT_TRUE(stepUntil(fs, [&] { return anim().stateTime() >= when; }, 600));
                    const bool tap = std::string(gesture) == "tap";
                    input(std::string("1 ") + (tap ? "tap" : j.leftWall ? "swipe right" : "swipe left"));
                    const char* trigger = tap ? (j.leftWall ? "smallJumpLeft" : "smallJumpRight")
                                              : (j.leftWall ? "jumpRight" : "jumpLeft");
                    bool madeInFlight = false;
                    ASSERT_TRUE(stepUntil(
                        fs,
                        [&] {
                            madeInFlight = madeInFlight || (state() == j.state && anim().isTriggerSet(trigger));
                            return state() != j.state;
                        },
                        600));
                    ASSERT_TRUE(madeInFlight) << "the gesture did not land inside the jump";
                    const std::string wall = j.leftWall ? "ClimbLeft" : "ClimbRight";
                    EXPECT_EQ(ZundoState::touchobst, j.target == 9 ? 0 : j.target);
                    EXPECT_EQ(ZundoState::obstToTouch, j.target == 9 ? 3 : j.target + 3);
                    // Landed, and a second of climbing follows: nothing happens on its own.
                    for (float t = 0; t < 1.0f; t += fs.at(e->frameCount())) {
                        ASSERT_EQ(state(), wall) << "after the landing";
                        step(fs);
                    }
                    EXPECT_EQ(ZundoState::xZundoPos, j.leftWall ? -1.0f : 1.0f);
                    EXPECT_EQ(ZundoState::touchobst, j.target == 9 ? 0 : j.target);
                    EXPECT_EQ(ZundoState::obstToTouch, j.target == 9 ? 3 : j.target + 3);
                    for (const char* t : {"jumpLeft", "jumpRight", "smallJumpLeft", "smallJumpRight"})
                        EXPECT_FALSE(anim().isTriggerSet(t)) << t;
                }
}

// A power jump cannot be steered, so it must never meet a rock the player had no chance to see:
// rocks that are still above the view as the jump begins, at any height a pattern puts them and
// at either end of their kind's speeds (the normal one and the top of the random band). Rocks
// of one run sit far enough apart not to touch each other.
TEST_F(PowerJumpTest, NoRockFromAboveTheViewMeetsTheHeroWhileItFlies) {
    struct Rocks {
        const char* what;
        const char* tag;
        int count;
        float lowest, apart, speed;
    } sets[] = {{"slow big rocks", tags::BigObstacle, 8, 5.6f, 1.0f, 5.45f},
                {"fast big rocks", tags::BigObstacle, 8, 6.1f, 1.0f, 6.7f},
                {"slow small rocks", tags::SmallObstacle, 16, 5.4f, 0.5f, 5.55f},
                {"fast small rocks", tags::SmallObstacle, 16, 5.65f, 0.5f, 7.2f}};
    for (const FrameSteps& fs : kFrameSteps)
        for (const Jump& j : kJumps)
            for (const Rocks& r : sets) {
                SCOPED_TRACE(std::string(fs.name) + ", " + j.state + ", " + r.what);
                launch(j, fs, [&] {
                    for (int i = 0; i < r.count; ++i) {
                        eng::GameObject* rock = drop(r.tag, {heroX(), r.lowest + r.apart * i, 0});
                        rock->body()->setVelocity({0, -r.speed});
                    }
                });
                bool hit = false;
                ASSERT_TRUE(stepUntil(
                    fs,
                    [&] {
                        hit = hit || LifeHandlerState::health != 3 || state() == "Hit" ||
                              state().rfind("GameOver", 0) == 0;
                        return hit || climbing();
                    },
                    600));
                EXPECT_FALSE(hit) << "hit at " << anim().stateTime() << " s into " << state();
            }
}

// A run can end inside a power jump, before its clip resumes spawning and slows the world down.
// Wherever the fall comes (in the crouch, while the world rushes, on the way down, as the hero
// lands), the run after PLAY AGAIN gets its rocks, falling at their own speed, and starts with
// the push window closed.
TEST_F(PowerJumpTest, AFallAnywhereInAPowerJumpLeavesTheNextRunItsRocks) {
    auto eventTime = [&](const char* method) {
        const eng::Controller* c = anim().controller();
        for (const eng::AnimEvent& ev : c->states[c->findState(state())].clip->events)
            if (ev.method == method) return ev.time;
        ADD_FAILURE() << "no " << method << " in " << state();
        return 0.0f;
    };
    for (const FrameSteps& fs : kFrameSteps)
        for (const Jump& j : kJumps) {
            if (j.leftWall) continue;  // the three clips, once each
            for (int moment = 0; moment < 4; ++moment) {
                SCOPED_TRACE(std::string(fs.name) + ", " + j.state + ", moment " + std::to_string(moment));
                launch(j, fs);
                const float fast = eventTime("TrueEnvironmentSpeed"), slow = eventTime("FalseEnvironmentSpeed"),
                            spawn = eventTime("TrueSpawnAfterPowerJump");
                const float when[] = {0.05f, (fast + slow) / 2, (slow + spawn) / 2, spawn + 0.05f};
                ASSERT_TRUE(stepUntil(fs, [&] { return anim().stateTime() >= when[moment]; }, 600));
                ASSERT_EQ(state(), j.state);
                drop(tags::BigObstacle, {heroX(), heroY() + 0.3f, 0});  // right onto the hero
                ASSERT_TRUE(stepUntil(fs, [&] { return state().rfind("GameOver", 0) == 0; }, 10)) << state();
                eng::GameObject* panel = eng::World::find("/Canvas/EndPanel");
                ASSERT_TRUE(stepUntil(
                    fs, [&] { return panel->activeInHierarchy() && panel->animator()->currentStateName() != "Open"; },
                    900));
                input("1 press PlayAgainButton");
                ASSERT_TRUE(stepUntil(fs, [&] { return heroObj() != nullptr; }, 60)) << "no new run";
                expectThePushWindowClosed(fs);
                expectRocksAtTheirSpeed(fs);
            }
        }
}

// The same when the player leaves a power jump for the menu through the pause panel and comes
// back to climb.
TEST_F(PowerJumpTest, LeavingAPowerJumpForTheMenuLeavesTheNextRunItsRocks) {
    for (const FrameSteps& fs : kFrameSteps)
        for (const Jump& j : kJumps) {
            if (j.leftWall) continue;
            SCOPED_TRACE(std::string(fs.name) + ", " + j.state);
            launch(j, fs);
            ASSERT_TRUE(stepUntil(fs, [&] { return ZundoState::addEnvironmentSpeed; }, 600));
            input("1 press PauseButton");
            ASSERT_TRUE(stepUntil(fs, [&] { return eng::Time::scale() == 0; }, 200)) << "no pause";
            input("1 press MenuButton");
            ASSERT_TRUE(stepUntil(fs, [&] { return e->sceneName() != "GamePlay"; }, 60)) << "still climbing";
            e->loadScene("GamePlay");  // PLAY on the menu, the tutorial done
            expectThePushWindowClosed(fs);
            expectRocksAtTheirSpeed(fs);
        }
}
