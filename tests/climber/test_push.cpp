// Small jumps and pushes with real rocks and real contacts: the push window, the streak, the
// orbs, the power jumps with their bonus and the world speed-up.
#include <algorithm>
#include <cmath>

#include "ClimberFixture.h"
#include "run/AudioController.h"
#include "run/GamePlayController.h"

namespace {

const char* const kOrbs[] = {"Orb3xp", "Orb6xp", "Orb9xp"};

}  // namespace

class PushTest : public ClimberTest {
protected:
    // A small rock dropped in the hero's column, far enough above for a tap made now to meet it.
    eng::GameObject* rockAbove() {
        return drop(tags::SmallObstacle, {ZundoState::xZundoPos * 1.3f, heroY() + 2.2f, 0});
    }
    bool climbingAndClosed() {
        return (state() == "ClimbRight" || state() == "ClimbLeft") && !ZundoState::smallJumping;
    }
    int activeOrbs() {
        int n = 0;
        for (const char* o : kOrbs) n += activeNamed(o);
        return n;
    }
};

TEST_F(PushTest, ARockHitsAClimbingHeroAndIsPushedByASmallJump) {
    struct Row {
        const char* what;
        bool leftWall;
        bool jump;
        float orbX;
    } rows[] = {{"climbing on the right wall", false, false, 0},
                {"a small jump on the right wall", false, true, 0.5f},
                {"a small jump on the left wall", true, true, -0.5f}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        start(1080, 1920);
        quietWorld();
        if (r.leftWall) {
            input("1 swipe left");
            ASSERT_TRUE(until([&] { return state() == "ClimbLeft"; }, 60));
        }
        LifeHandlerState::health = 3;
        eng::GameObject* rock = rockAbove();
        if (r.jump) input("1 tap");
        eng::GameObject* orb = nullptr;
        for (int i = 0; i < 50; ++i) {
            frames(1);
            if (!orb) orb = firstActiveNamed("Orb3xp");
        }
        if (r.jump) {
            EXPECT_EQ(ZundoState::touchobst, 1);
            EXPECT_TRUE(ZundoState::overcomed);
            EXPECT_EQ(LifeHandlerState::health, 3);
            EXPECT_FLOAT_EQ(rock->body()->velocity().y, -15.0f);
            ASSERT_NE(orb, nullptr);
            EXPECT_FLOAT_EQ(orb->worldPosition().x, r.orbX);
            EXPECT_EQ(ZundoState::xpGainedLevel, 3);
        } else {
            EXPECT_EQ(ZundoState::touchobst, 0);
            EXPECT_EQ(LifeHandlerState::health, 2);
            EXPECT_EQ(state(), "Hit");
            EXPECT_EQ(orb, nullptr);
        }
        // Either way the rock lost its collider and falls on through the hero.
        EXPECT_FALSE(rock->collider(eng::Collider::Circle)->enabled());
    }
}

// Which falling rocks a tap pushes does not depend on the frames: a rock at height d above the
// hero when the frame that reads the lifted finger ends is pushed for the same heights at 30, 60
// and 120 Hz, with uneven frames and with hitches, on either wall. (The physics steps inside a
// long frame meet the push colliders where the hop has them at that step; uneven frames end
// between two steps, which moves an edge of the range by up to one 0.1 row.) The range itself is
// what the hop's clip gives each wall, the hands up from 0.06 s and the window open until 0.4 s:
// from a rock 0.9 above the hero (just clear of the helmet) to one 3.2 above, which falls to the
// raised hands just before the window closes. A window that closes early, or hands that reach
// less high, take rocks off the top of the range.
TEST_F(PushTest, ATapPushesTheSameRocksAtEveryFrameStep) {
    std::vector<FrameSteps> rates(std::begin(kFrameSteps), std::end(kFrameSteps));
    rates.push_back({"hitches", {1 / 60.f, 0.1f, 1 / 60.f, 0.07f}});
    rates.push_back({"8-60 ms", {0.008f, 0.06f, 0.023f, 0.041f, 0.012f, 0.055f, 0.031f}});
    struct Wall {
        const char* name;
        bool left;
        float lo, hi;      // the pushed heights at 60 Hz
        size_t rateCount;  // the frame steps tried (the left wall: the four usual ones)
    } walls[] = {{"right wall", false, 0.9f, 3.2f, rates.size()}, {"left wall", true, 0.9f, 3.2f, std::size(kFrameSteps)}};
    for (const Wall& w : walls) {
        SCOPED_TRACE(w.name);
        // Game time at which the frame that reads the release ends, or just after: 0.3 s after the
        // hero is settled on its wall.
        const double settled = w.left ? 1.2 : 0.5, release = settled + 0.3;
        float refLo = -1, refHi = -1;
        for (size_t k = 0; k < w.rateCount; ++k) {
            const FrameSteps& fs = rates[k];
            SCOPED_TRACE(fs.name);
            float lo = -1, hi = -1;
            bool gap = false;
            for (int row = 6; row <= 38; ++row) {
                const float d = 0.1f * float(row);
                start(1080, 1920);
                quietWorld();
                LifeHandlerState::health = 100;
                if (w.left) input("1 swipe left");
                while (e->gameTime() < settled - 1e-6) e->runFrame(kDt);
                ASSERT_EQ(state(), w.left ? "ClimbLeft" : "ClimbRight");
                const float x = ZundoState::xZundoPos * 1.3f;
                // The frames to come: the finger goes down in the next one and is lifted in the one
                // that ends at the release.
                const double t0 = e->gameTime();
                double end = t0;
                long frames = 0;
                while (end < release - 1e-6 || frames < 2) end += fs.at(e->frameCount() + frames++);
                eng::GameObject* rock = drop(tags::SmallObstacle, {x, 20, 0});
                const float speed = -rock->body()->velocity().y;
                rock->setWorldPosition({x, heroY() + d + speed * float(end - t0), 0});
                input("1 down 540 1400\n" + std::to_string(frames) + " up");
                for (int i = 0; i < 200; ++i) step(fs);
                if (ZundoState::touchobst > 0) {
                    if (lo < 0) lo = d;
                    else if (hi < d - 0.15f) gap = true;
                    hi = d;
                }
            }
            ASSERT_GT(lo, 0) << "nothing was pushed";
            EXPECT_FALSE(gap) << "the pushed heights are not one range";
            if (refLo < 0) {
                refLo = lo;
                refHi = hi;
            }
            // Steady frames give the very same rows; uneven ones may move an edge by one.
            const float rows = fs.dts.size() == 1 ? 0.01f : 0.11f;
            EXPECT_NEAR(lo, refLo, rows) << "pushed from " << lo << " to " << hi;
            EXPECT_NEAR(hi, refHi, rows) << "pushed from " << lo << " to " << hi;
            EXPECT_NEAR(lo, w.lo, rows) << "pushed from " << lo << " to " << hi;
            EXPECT_NEAR(hi, w.hi, rows) << "pushed from " << lo << " to " << hi;
        }
    }
}

// A tap made during a hop waits for it and starts the next hop the moment the first one is over,
// also when that moment falls inside a long frame: two quick taps make the same two hops at any
// frame rate.
TEST_F(PushTest, ATapMadeDuringAHopStartsTheNextHopWhereTheFirstEnds) {
    const eng::Controller& hero = *anim().controller();
    const int hop = hero.findState("SmallJumpRight");
    ASSERT_GE(hop, 0);
    const float length = hero.states[hop].clip->length;
    for (const FrameSteps& fs : kFrameSteps) {
        SCOPED_TRACE(fs.name);
        start(1080, 1920);
        quietWorld();
        input("1 tap");
        ASSERT_TRUE(stepUntil(fs, [&] { return state() == "SmallJumpRight"; }, 20));
        const double first = e->gameTime() - anim().stateTime();
        ASSERT_TRUE(stepUntil(fs, [&] { return e->gameTime() > first + 0.2; }, 100));
        input("1 tap");
        ASSERT_TRUE(stepUntil(fs, [&] { return state() == "SmallJumpRight" && e->gameTime() - anim().stateTime() > first + 0.3; }, 200));
        EXPECT_NEAR(e->gameTime() - anim().stateTime() - first, length, 1e-4);
    }
}

TEST_F(PushTest, ARockArrivingAfterTheWindowIsNoPushButAHit) {
    quietWorld();
    LifeHandlerState::health = 3;
    input("1 tap");
    ASSERT_TRUE(until([&] { return ZundoState::smallJumping; }, 5));
    ASSERT_TRUE(until([&] { return !ZundoState::smallJumping; }, 60));
    // Right after the window the push colliders are back beside the head: a rock still
    // reaches the hero's body, which is a hit, not a push.
    eng::GameObject* rock = rockAbove();
    frames(60);
    EXPECT_EQ(ZundoState::touchobst, 0);
    EXPECT_EQ(LifeHandlerState::health, 2);
    EXPECT_FALSE(rock->collider(eng::Collider::Circle)->enabled());
}

// Nine pushes in a row on the right wall: each counts once, releases the orb of its band at
// (0.5, hero + 0.5) with its experience, and sounds only where no power jump is heard instead;
// the power jumps at 3, 6 and 9 raise the target, and after the ninth the counters start over.
TEST_F(PushTest, NinePushesInARow) {
    quietWorld();
    LifeHandlerState::health = 3;
    const eng::Vec3 home = heroObj()->worldPosition();
    struct Row {
        int count;          // touchobst after the push
        const char* orb;
        int xpTotal;
        bool overcomeSound;
        int targetAfter;    // obstToTouch once the move is over
    } rows[] = {
        {1, "Orb3xp", 3, true, 3},   {2, "Orb3xp", 6, true, 3},   {3, "Orb3xp", 9, false, 6},
        {4, "Orb6xp", 15, true, 6},  {5, "Orb6xp", 21, true, 6},  {6, "Orb6xp", 27, false, 9},
        {7, "Orb9xp", 36, true, 9},  {8, "Orb9xp", 45, true, 9},  {9, "Orb9xp", 54, false, 3},
    };
    int sounds = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE("push " + std::to_string(r.count));
        ASSERT_TRUE(until([&] { return climbingAndClosed() && activeOrbs() == 0; }, 600));
        rockAbove();
        input("1 tap");
        // Run until the orb shows; the orb is placed from where the hero stood that frame.
        eng::GameObject* orb = nullptr;
        float yBefore = heroY();
        for (int i = 0; i < 60 && !orb; ++i) {
            yBefore = heroY();
            frames(1);
            orb = firstActiveNamed(r.orb);
        }
        ASSERT_NE(orb, nullptr);
        EXPECT_EQ(activeOrbs(), 1);
        EXPECT_EQ(ZundoState::touchobst == 0 ? 9 : ZundoState::touchobst, r.count);
        EXPECT_FLOAT_EQ(orb->worldPosition().x, 0.5f);
        EXPECT_NEAR(orb->worldPosition().y, yBefore + 0.5f, 1e-4);
        EXPECT_EQ(ZundoState::xpGainedLevel, r.xpTotal);
        sounds += r.overcomeSound;
        EXPECT_EQ(heroPlays("hero_obstacleOvercomed"), sounds);
        ASSERT_TRUE(until([&] { return climbingAndClosed(); }, 600));
        EXPECT_EQ(ZundoState::obstToTouch, r.targetAfter);
        EXPECT_EQ(LifeHandlerState::health, 3);
    }
    EXPECT_EQ(ZundoState::touchobst, 0);
    // Three power jumps, each cutting a small jump short, and the hero is back where it clings.
    EXPECT_NEAR(heroX(), home.x, 1e-3);
    EXPECT_NEAR(heroY(), home.y, 1e-3);
    EXPECT_EQ(label("/Canvas/PowerJumpPanel/ObstTouched"), "0");
    EXPECT_EQ(label("/Canvas/PowerJumpPanel/ObstToTouch"), "(3)");
    EXPECT_EQ(labelColor("/Canvas/PowerJumpPanel/PowerJumpText1"), (eng::Color{1, 1, 1, 1}));
    // Each target was heard through its own power-jump sounds.
    EXPECT_EQ(heroPlays("hero_powerJump3", eng::AudioEvent::OneShot), 1);
    EXPECT_EQ(heroPlays("hero_powerJump6", eng::AudioEvent::OneShot), 1);
    EXPECT_EQ(heroPlays("hero_powerJump9", eng::AudioEvent::OneShot), 1);
    EXPECT_EQ(heroPlays("hero_endPowerJump9"), 1);
}

// The firing repeats its bonus from the push that reaches the target until the clip raises the
// target, 60 times a second of game time (once a frame at 60 Hz), and the push's own orb adds it
// once more: the same bonus at 30, 60 and 120 Hz and on uneven frames, also long ones, whose
// last frame may reach well past the raise (it counts up to the raise's moment in the clip).
TEST_F(PushTest, ThePowerJumpAddsItsBonusSixtyTimesASecondOfTheFiringAndOnceAtTheOrb) {
    const eng::Controller& hero = *anim().controller();
    const int jump = hero.findState("PowerJumpRight3");
    ASSERT_GE(jump, 0);
    float raiseAt = -1;
    for (const eng::AnimEvent& ev : hero.states[jump].clip->events)
        if (ev.method == "IncreaseObstToTouch") raiseAt = ev.time;
    ASSERT_GT(raiseAt, 0.05f) << "the clip raises the target at once";
    const int repeats = 1 + static_cast<int>(std::floor(raiseAt * 60 + 1e-3f));
    std::vector<FrameSteps> sets(std::begin(kFrameSteps), std::end(kFrameSteps));
    sets.push_back({"8 to 60 ms", {0.008f, 0.06f, 0.023f, 0.047f, 0.012f, 0.055f, 0.031f, 0.06f}});
    sets.push_back({"60 ms", {0.06f}});
    for (const FrameSteps& fs : sets) {
        SCOPED_TRACE(fs.name);
        start(1080, 1920);
        quietWorld();
        LifeHandlerState::health = 3;
        eng::World::find("/GamePlayController")->setActive(false);  // no height ticks in between
        ZundoState::powerJumpBonus3 = 1000;
        for (int push = 1; push <= 3; ++push) {
            ASSERT_TRUE(stepUntil(fs, [&] { return climbingAndClosed(); }, 1200));
            if (push == 3) break;
            rockAbove();
            input("1 tap");
            ASSERT_TRUE(stepUntil(fs, [&] { return ZundoState::touchobst == push; }, 120));
        }
        const int before = GamePlayControllerState::score;
        rockAbove();
        input("1 tap");
        ASSERT_TRUE(stepUntil(
            fs,
            [&] { return ZundoState::obstToTouch == 6 && !SmallObstacleScriptState::giveXP && activeNamed("Orb3xp") == 1; },
            240));
        const int added = (GamePlayControllerState::score - before) / 1000;
        EXPECT_EQ((GamePlayControllerState::score - before) % 1000, 0);
        EXPECT_EQ(added, repeats + 1);
        EXPECT_TRUE(state().rfind("PowerJumpRight3", 0) == 0) << state();
        // The repetition left its trigger set; the clip cleared it.
        EXPECT_FALSE(anim().isTriggerSet("rightPowerJump"));
    }
}

// With the level-1 bonus B = 7 the walls run at 0.7 per step in the speed-up, at two thirds of
// the saved speed after it, and at exactly the saved speed once the clip restores it; the back
// mountains are back to their speeds as soon as the world slows down. A store without bonuses
// leaves the walls at their speed.
TEST_F(PushTest, TheWorldSpeedUpFollowsTheNineBonus) {
    for (float b : {7.0f, 0.0f}) {
        SCOPED_TRACE("B = " + std::to_string(b));
        start(1080, 1920);
        ZundoState::powerJumpBonus9 = b;
        LifeHandlerState::health = 3;
        const float saved = MountainsMoverState::moveSpeed;
        const float back[4] = {FirstBackMountainState::speed, SecondBackMountainState::speed,
                               ThirdBackMountainState::speed, FourthBackMountainState::speed};
        ASSERT_FLOAT_EQ(saved, 0.1f);
        ZundoState::touchobst = 3;  // the next small jump fires the first power jump
        input("1 tap");
        ASSERT_TRUE(until([&] { return state() == "PowerJumpRight3"; }, 10, 0.02f));
        eng::GameObject* wall = eng::World::findWithTag(tags::SideBound);
        ASSERT_NE(wall, nullptr);
        float fastest = saved, slowest = saved;
        bool sawFast = false, sawSlow = false, backRestored = false;
        while (state() == "PowerJumpRight3") {
            const float y0 = wall->worldPosition().y;
            const float speed = MountainsMoverState::moveSpeed;
            frames(1, 0.02f);  // one physics step per frame
            const float moved = y0 - wall->worldPosition().y;
            if (ZundoState::addEnvironmentSpeed && speed == MountainsMoverState::moveSpeed && std::fabs(moved) < 5) {
                sawFast = true;
                EXPECT_NEAR(moved, b > 0 ? 0.7f : 0.1f, 1e-4);
                EXPECT_NEAR(FirstBackMountainState::speed, back[0] * (b + 16), 1e-5);
                EXPECT_NEAR(FourthBackMountainState::speed, back[3] * (b + 4), 1e-5);
            }
            if (!ZundoState::addEnvironmentSpeed && sawFast && !backRestored) {
                backRestored = true;
                for (int i = 0; i < 4; ++i) {
                    const float now[4] = {FirstBackMountainState::speed, SecondBackMountainState::speed,
                                          ThirdBackMountainState::speed, FourthBackMountainState::speed};
                    EXPECT_NEAR(now[i], back[i], 1e-6) << i;
                }
            }
            if (sawFast && !ZundoState::addEnvironmentSpeed && MountainsMoverState::moveSpeed != saved) sawSlow = true;
            fastest = std::max(fastest, MountainsMoverState::moveSpeed);
            slowest = std::min(slowest, MountainsMoverState::moveSpeed);
            ASSERT_LT(e->frameCount(), 400);
        }
        EXPECT_TRUE(sawFast);
        EXPECT_TRUE(backRestored);
        if (b > 0) {
            EXPECT_FLOAT_EQ(fastest, 0.7f);
            EXPECT_TRUE(sawSlow);
            EXPECT_NEAR(slowest, saved * 2 / 3, 1e-6);
        } else {
            EXPECT_EQ(fastest, saved);
            EXPECT_EQ(slowest, saved);
        }
        EXPECT_EQ(MountainsMoverState::moveSpeed, saved);
        EXPECT_FALSE(ZundoState::spawnAfterPowerJump);
        EXPECT_EQ(HeartScriptState::speed, -1.2f);
    }
}

// A big rock cannot be pushed: met by the raised hands it is not counted, does not stay hanging
// above the hero, and still ends the run when it comes down.
TEST_F(PushTest, ABigRockMetByASmallJumpIsNoPushAndStillLands) {
    quietWorld();
    LifeHandlerState::health = 3;
    eng::GameObject* rock = drop(tags::BigObstacle, {1.3f, heroY() + 2.4f, 0});
    input("1 tap");
    // Through the raised hands it keeps falling at its own speed: neither held up nor rushed.
    const float speed = -rock->body()->velocity().y;
    ASSERT_GT(speed, 5.0f);
    ASSERT_TRUE(until(
        [&] {
            if (LifeHandlerState::health != 3) return true;  // it hit: from now on it sinks through the hero
            EXPECT_NEAR(rock->body()->velocity().y, -speed, 1e-4f) << "at " << rock->worldPosition().y;
            return false;
        },
        120))
        << "rock at " << rock->worldPosition().y;
    EXPECT_EQ(LifeHandlerState::health, 0);
    EXPECT_EQ(ZundoState::touchobst, 0);
    EXPECT_FALSE(ZundoState::overcomed);
}


// Patterns often send a big rock down the column right after the small one a push knocks away,
// and nothing the player does is read during a power jump. The jump must take the hero out of
// that column before the rocks on screen rush down at 15, and keep it out while they do.
TEST_F(PushTest, APowerJumpLeavesTheRockColumnWhileTheWorldRushes) {
    struct Row {
        int target;
        bool leftWall;
        const char* jump;
    } rows[] = {{3, false, "PowerJumpRight3"}, {6, false, "PowerJumpRight6"}, {9, false, "PowerJumpRight9"},
                {3, true, "PowerJumpLeft3"},   {9, true, "PowerJumpLeft9"}};
    // Big rocks reach 0.85 in from their column; the hero's box, turned, reaches 0.5 out.
    const float clear = 1.3f - 0.45f - 0.5f;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.jump);
        start(1080, 1920);
        quietWorld();
        if (r.leftWall) {
            input("1 swipe left");
            ASSERT_TRUE(until([&] { return state() == "ClimbLeft"; }, 60));
        }
        LifeHandlerState::health = 1;
        ZundoState::touchobst = r.target - 1;
        ZundoState::obstToTouch = r.target;
        eng::GameObject* small = rockAbove();
        drop(tags::BigObstacle, {small->worldPosition().x, small->worldPosition().y + 3.1f, 0});
        input("1 tap");
        ASSERT_TRUE(until([&] { return state() == r.jump; }, 60)) << state();
        bool rushed = false;
        float widest = 0;
        ASSERT_TRUE(until(
            [&] {
                if (ZundoState::addEnvironmentSpeed) {
                    rushed = true;
                    widest = std::max(widest, std::fabs(heroX()));
                }
                return state() != r.jump;
            },
            400));
        EXPECT_TRUE(rushed);
        EXPECT_LE(widest, clear);
        EXPECT_EQ(LifeHandlerState::health, 1);
        EXPECT_EQ(state(), r.leftWall ? "ClimbLeft" : "ClimbRight");
        EXPECT_NEAR(heroX(), r.leftWall ? -1.3f : 1.3f, 1e-3);
    }
}

// The music ducks while the world rushes and comes back up when it slows down, for every
// target (the raise of the target alone comes before the duck in the clips).
TEST_F(PushTest, TheMusicIsQuietDuringTheSpeedUpAndBackAfterIt) {
    for (int target : {3, 6, 9}) {
        SCOPED_TRACE("target " + std::to_string(target));
        start(1080, 1920);
        LifeHandlerState::health = 3;
        eng::AudioPlayer* music = AudioControllerState::istance->audioSource;
        ASSERT_NE(music, nullptr);
        ZundoState::obstToTouch = target;
        ZundoState::touchobst = target;  // the next small jump fires this power jump
        input("1 tap");
        const std::string jump = "PowerJumpRight" + std::to_string(target);
        ASSERT_TRUE(until([&] { return state() == jump; }, 20, 0.02f));
        bool quietWhileFast = false;
        while (state() == jump) {
            if (ZundoState::addEnvironmentSpeed) {
                EXPECT_FLOAT_EQ(music->volume, 0.05f);
                quietWhileFast = true;
            }
            frames(1, 0.02f);
            ASSERT_LT(e->frameCount(), 600);
        }
        EXPECT_TRUE(quietWhileFast);
        EXPECT_FLOAT_EQ(music->volume, 0.3f);
    }
}

// A small jump that pushes nothing breaks the streak, and the counter panel shows it at once
// (not only at the next small jump): 0 and (3), also when a power jump had raised the target.
TEST_F(PushTest, AMissedSmallJumpBreaksTheStreakOnThePanel) {
    struct Row {
        int pushes, target;
    } rows[] = {{2, 3}, {4, 6}, {8, 9}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.pushes) + " pushes, target " + std::to_string(r.target));
        start(1080, 1920);
        quietWorld();
        ZundoState::touchobst = r.pushes;
        ZundoState::obstToTouch = r.target;
        ZundoState::overcomed = true;
        GamePlayControllerState::istance->PowerJumpHandler();
        ASSERT_EQ(label("/Canvas/PowerJumpPanel/ObstTouched"), std::to_string(r.pushes));
        input("1 tap");
        ASSERT_TRUE(until([&] { return ZundoState::smallJumping; }, 60));
        ASSERT_TRUE(until([&] { return climbingAndClosed(); }, 200));
        EXPECT_EQ(ZundoState::touchobst, 0);
        EXPECT_EQ(ZundoState::obstToTouch, 3);
        EXPECT_EQ(label("/Canvas/PowerJumpPanel/ObstTouched"), "0");
        EXPECT_EQ(label("/Canvas/PowerJumpPanel/ObstToTouch"), "(3)");
        EXPECT_EQ(labelColor("/Canvas/PowerJumpPanel/PowerJumpText1"), (eng::Color{1, 0, 0, 1}));
    }
}

// A counted push, and every frame of a firing power jump, turn the streak labels green, but only
// while a life is left: a push counted once the last life is spent (a rock met by the hands as
// another ends the run) leaves them as they were.
TEST_F(PushTest, ThePanelTurnsGreenOnAPushOnlyWhileALifeIsLeft) {
    const eng::Color green{0, 1, 0, 1};
    struct Row {
        const char* what;
        int lives;
        int streak;  // pushes before this one: 2 makes this one fire the first power jump
    } rows[] = {{"a push, one life left", 1, 0},
                {"a push, no life left", 0, 0},
                {"a push firing a power jump, one life left", 1, 2},
                {"a push firing a power jump, no life left", 0, 2}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        start(1080, 1920);
        quietWorld();
        ZundoState::touchobst = r.streak;
        ZundoState::overcomed = r.streak > 0;
        LifeHandlerState::health = r.lives;
        const eng::Color before = labelColor("/Canvas/PowerJumpPanel/PowerJumpText1");
        ASSERT_NE(before, green);
        rockAbove();
        input("1 tap");
        ASSERT_TRUE(until([&] { return activeNamed("Orb3xp") == 1; }, 60)) << "the push was not counted";
        if (r.streak == 2) EXPECT_EQ(state(), "PowerJumpRight3");
        for (const char* label : {"/Canvas/PowerJumpPanel/PowerJumpText1", "/Canvas/PowerJumpPanel/PowerJumpText2"})
            EXPECT_EQ(labelColor(label), r.lives > 0 ? green : before) << label;
    }
}
