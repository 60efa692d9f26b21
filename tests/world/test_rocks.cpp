// Small and big rocks against the climber's colliders, the destroyer and the power-jump rule,
// with the real rock templates and the physics engine.
#include "WorldFixture.h"
#include "backdrop/Scaler.h"
#include "core/Tags.h"
#include "world/BigObstacleScript.h"
#include "world/ObjectPooler.h"
#include "world/ObstacleDestroyerScript.h"
#include "world/SmallObstacleScript.h"

using namespace eng;

namespace {

// Camera, Scaler, a pool of the real rock templates, and static colliders standing in for the
// climber: its push collider in the right column, its body in the left one, and the destroyer.
struct RockScene {
    std::unique_ptr<Engine> e = wt::contentEngine();
    ObjectPooler* pool = nullptr;
    GameObject* destroyer = nullptr;
    // By default the destroyer lies far below the action, so only tests that raise it have rocks
    // meeting it.
    explicit RockScene(float destroyerY = -30, bool withScaler = true, int pushColliders = 1) {
        e->registerScene("Rocks", [this, destroyerY, withScaler, pushColliders](Engine& en) {
            wt::addCamera(en);
            // The Scaler can be left out, because a rock's first set-up depends on finding one.
            if (withScaler) {
                GameObject* sc = en.createObject("Scaler");
                sc->setTag(tags::Scaler);
                sc->addScript<Scaler>();
            }
            // The hero carries two push colliders at the same height; the rock reaches both
            // in the same physics step.
            for (int i = 0; i < pushColliders; ++i) {
                GameObject* push = en.createObject(i ? "Push2" : "Push");
                push->setTag(tags::ObstacleCollider);
                // The boxes are 0.6 wide and 0.05 apart, so they span x 1.0 to 1.6 and 1.05 to
                // 1.65. A rock falling at x 1.3 is above both, and their tops are level.
                push->setLocalPosition({1.3f + 0.05f * i, -2.0f, 0});
                push->addCollider(Collider::Box).size = {0.6f, 0.3f};
            }
            GameObject* hero = en.createObject("Hero");
            hero->setTag(tags::Zundo);
            // The hero's box spans x -1.6 to -1.0, well away from the push colliders, so a test
            // picks what a rock hits by its x alone.
            hero->setLocalPosition({-1.3f, -2.5f, 0});
            hero->addCollider(Collider::Box).size = {0.6f, 0.6f};
            destroyer = en.createObject("Destroyer");
            destroyer->setTag(tags::ObstacleDestroyer);
            destroyer->setLocalPosition({0, destroyerY, 0});
            Collider& box = destroyer->addCollider(Collider::Box);
            box.size = {8, 0.5f};
            box.setTrigger(true);
            destroyer->addScript<ObstacleDestroyerScript>();
            pool = en.createObject("ObjectPooler")->addScript<ObjectPooler>();
            // The pools of one hand out the same rock on each call, which the reuse tests need.
            // The larger pools give a different rock on the second call.
            pool->pools = {{tags::SmallObstacle, en.templateRef("SmallRock"), 4},
                           {tags::BigObstacle, en.templateRef("BigRock"), 4},
                           {"oneSmall", en.templateRef("SmallRock"), 1},
                           {"oneBig", en.templateRef("BigRock"), 1},
                           {tags::TutorialSmallObstacle, en.templateRef("TutorialSmallRock"), 2},
                           {tags::TutorialBigObstacle, en.templateRef("TutorialBigRock"), 2}};
        });
        e->loadScene("Rocks");
        e->runFrame(1 / 60.f);
    }
    GameObject* spawn(const char* tag, Vec3 at) { return pool->SpawnFromPool(tag, at, 0); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) e->runFrame(1 / 60.f);
    }
    // The condition is tested before each frame, so no frame runs if it already holds. After
    // maxFrames, two seconds by default, the last result is returned, and the caller has to check
    // it.
    template <class F> bool until(F done, int maxFrames = 120) {
        for (int i = 0; i < maxFrames && !done(); ++i) e->runFrame(1 / 60.f);
        return done();
    }
};

// Negative means falling, while the shared speed statics hold the same value as a positive number.
float vy(GameObject* o) { return o->body()->velocity().y; }
bool colliderOn(GameObject* o) { return o->collider(Collider::Circle)->enabled(); }

}  // namespace

TEST(SmallRock, PushDuringASmallJumpCountsOnceAndRaisesGiveXP) {
    RockScene s;
    // The push only counts while this flag is up; the test without it gets a falling rock and no
    // count.
    ZundoState::smallJumping = true;
    GameObject* rock = s.spawn(tags::SmallObstacle, {1.3f, 0, 0});
    ASSERT_TRUE(s.until([&] { return ZundoState::touchobst > 0; }));
    // Half a second more lets the contact end, which raises giveXP, and gives a wrong second count
    // time to appear.
    s.frames(30);
    EXPECT_EQ(ZundoState::touchobst, 1);
    EXPECT_TRUE(ZundoState::overcomed);
    EXPECT_TRUE(SmallObstacleScriptState::giveXP) << "the contact's end raises it";
    EXPECT_FALSE(colliderOn(rock));
    EXPECT_FLOAT_EQ(vy(rock), -15.0f);
    EXPECT_FLOAT_EQ(SmallObstacleScriptState::speed, 15.0f);
}

TEST(SmallRock, BothPushCollidersInOneStepStillCountOnePush) {
    // Two rocks one after the other, each reaching both push colliders at once: exactly one
    // push per rock, and each rock raises giveXP once.
    RockScene s(-30, true, 2);
    ZundoState::smallJumping = true;
    for (int n = 1; n <= 2; ++n) {
        // Lowered by hand before each rock, or the value left by the first would hide that the
        // second never raised it.
        SmallObstacleScriptState::giveXP = false;
        GameObject* rock = s.spawn(tags::SmallObstacle, {1.3f, 0, 0});
        // Waits for at least n, so that a rock counted twice also ends the wait and is then caught
        // by the exact check below.
        ASSERT_TRUE(s.until([&] { return ZundoState::touchobst >= n; })) << n;
        s.frames(30);
        EXPECT_EQ(ZundoState::touchobst, n) << "rock " << n;
        EXPECT_TRUE(SmallObstacleScriptState::giveXP) << "rock " << n;
        EXPECT_FALSE(colliderOn(rock));
        EXPECT_FLOAT_EQ(vy(rock), -15.0f);
    }
}

TEST(SmallRock, PushColliderWithoutASmallJumpOnlyDropsTheRockAtTheSharedSpeed) {
    RockScene s;
    GameObject* rock = s.spawn(tags::SmallObstacle, {1.3f, 0, 0});
    s.frames(2);                                  // first set-up done (5.55)
    // A value that no rock sets by itself shows that the drop takes the shared speed. It has to be
    // written after the first set-up, which puts the speed at 5.55.
    SmallObstacleScriptState::speed = 6.2f;       // as another rock left it
    ASSERT_TRUE(s.until([&] { return !colliderOn(rock); }));
    EXPECT_EQ(ZundoState::touchobst, 0);
    EXPECT_FALSE(ZundoState::overcomed);
    EXPECT_FALSE(SmallObstacleScriptState::giveXP);
    EXPECT_FLOAT_EQ(vy(rock), -6.2f);
    const float y = rock->worldPosition().y;
    s.frames(10);
    // Ten frames at 6.2 units per second are about 1.03 units, so 0.9 leaves room for a frame's
    // difference.
    EXPECT_LT(rock->worldPosition().y, y - 0.9f) << "falls on through the collider";
}

TEST(SmallRock, HitOnTheHeroFallsThroughAtTheSharedSpeed) {
    RockScene s;
    GameObject* rock = s.spawn(tags::SmallObstacle, {-1.3f, 0, 0});
    s.frames(2);
    SmallObstacleScriptState::speed = 15.0f;
    ASSERT_TRUE(s.until([&] { return !colliderOn(rock); }));
    EXPECT_FLOAT_EQ(vy(rock), -15.0f);
    EXPECT_EQ(ZundoState::touchobst, 0);
    s.frames(8);
    // Eight frames at 15 units per second are 2 units. The hero's box ends at -2.8, so the rock
    // must have come out below it.
    EXPECT_LT(rock->worldPosition().y, -3.2f);
}

TEST(SmallRock, FirstUseEndsAt5_55AndResetsTheBandLaterUsesKeepTheirRandomSpeed) {
    RockScene s;
    // This band doesn't overlap the usual 6.45 to 6.65, so the speed shows which of the two it was
    // drawn from.
    SmallObstacleScriptState::obstacleRandomSpeedMin = 7.0f;
    SmallObstacleScriptState::obstacleRandomSpeedMax = 7.1f;
    MountainsMoverState::obstacleRandomSpeed = true;
    GameObject* rock = s.spawn("oneSmall", {-0.5f, 3, 0});
    EXPECT_GE(-vy(rock), 7.0f);
    EXPECT_LE(-vy(rock), 7.1f);
    s.frames(2);
    EXPECT_FLOAT_EQ(vy(rock), -5.55f) << "first set-up overrides the random speed";
    EXPECT_FLOAT_EQ(SmallObstacleScriptState::obstacleRandomSpeedMin, 6.45f);
    EXPECT_FLOAT_EQ(SmallObstacleScriptState::obstacleRandomSpeedMax, 6.65f);
    // The first set-up also hangs the rock under the Scaler.
    EXPECT_EQ(rock->parent(), wt::active(tags::Scaler)[0]);

    // The rock must be inactive before it is spawned again, since an active one is only moved and
    // would draw no new speed.
    rock->setActive(false);
    GameObject* again = s.spawn("oneSmall", {-0.5f, 3, 0});
    ASSERT_EQ(again, rock);
    // Several frames pass before the check, to show that the first set-up doesn't run a second
    // time and overwrite the random speed.
    s.frames(5);
    EXPECT_GE(-vy(rock), 6.45f);
    EXPECT_LE(-vy(rock), 6.65f);
    // With the flag down, the same rock goes back to the fixed speed, so no random speed is left
    // over from its previous use.
    MountainsMoverState::obstacleRandomSpeed = false;
    rock->setActive(false);
    s.spawn("oneSmall", {-0.5f, 3, 0});
    EXPECT_FLOAT_EQ(vy(rock), -5.55f);
    EXPECT_TRUE(colliderOn(rock));
}

TEST(Rocks, PowerJumpSpeedsUpOnlyRocksOnScreen) {
    RockScene s;
    GameObject* seen = s.spawn(tags::SmallObstacle, {-0.3f, 2, 0});
    // The two rocks at height 9 start out of view, while the one at 2 is in view from the
    // beginning.
    GameObject* above = s.spawn(tags::BigObstacle, {0.3f, 9, 0});
    GameObject* smallAbove = s.spawn(tags::SmallObstacle, {-0.3f, 9, 0});
    s.frames(3);
    ZundoState::addEnvironmentSpeed = true;
    s.frames(3);
    EXPECT_FLOAT_EQ(vy(seen), -15.0f);
    EXPECT_FLOAT_EQ(vy(above), -5.45f) << "not yet on screen";
    EXPECT_FLOAT_EQ(vy(smallAbove), -5.55f) << "not yet on screen";
    EXPECT_TRUE(above->activeSelf()) << "never seen, so not put away";
    // Both start level and fall at nearly the same speed, so they can be waited for together. The
    // power-jump flag has been up all the time; only becoming visible changes their speed.
    ASSERT_TRUE(s.until([&] { return above->renderer()->isVisible() && smallAbove->renderer()->isVisible(); }));
    s.frames(2);
    EXPECT_FLOAT_EQ(vy(above), -15.0f);
    EXPECT_FLOAT_EQ(vy(smallAbove), -15.0f);
    ZundoState::addEnvironmentSpeed = false;
    ASSERT_TRUE(s.until([&] { return !seen->activeSelf(); })) << "leaving the view puts it away";
}

TEST(BigRock, HitOnTheHeroSinksSlowlyAndStaysKinematicOnReuse) {
    RockScene s;
    GameObject* rock = s.spawn("oneBig", {-1.3f, 0, 0});
    ASSERT_TRUE(s.until([&] { return !colliderOn(rock); }));
    EXPECT_FLOAT_EQ(vy(rock), -3.0f);
    EXPECT_TRUE(rock->body()->isKinematic());
    const float y = rock->worldPosition().y;
    s.frames(30);
    // 30 frames at 3 units per second are 1.5 units; the tolerance covers a little over two frames
    // of falling.
    EXPECT_NEAR(rock->worldPosition().y, y - 1.5f, 0.12f) << "3 units per second through the hero";
    rock->setActive(false);
    // Placed away from the hero, so the values below come from the activation alone: it restores
    // the collider and the speed but leaves the body kinematic.
    s.spawn("oneBig", {0.4f, 3, 0});
    EXPECT_TRUE(rock->body()->isKinematic());
    EXPECT_TRUE(colliderOn(rock));
    EXPECT_FLOAT_EQ(vy(rock), -5.45f);
}

TEST(Destroyer, TriggerWhileSpawningSolidDuringAPowerJump) {
    struct Case { bool suspended; bool removed; };
    for (Case c : {Case{false, false}, Case{true, true}}) {
        // The destroyer's box now spans y -2.75 to -2.25, in the path of the falling rocks.
        RockScene s(-2.5f);
        ZundoState::spawnAfterPowerJump = c.suspended;
        // The destroyer needs a frame to take over the flag and switch between trigger and solid.
        s.frames(1);
        EXPECT_EQ(s.destroyer->collider(Collider::Box)->isTrigger(), !c.suspended);
        // Both rocks fall between the hero's box, which ends at x -1.0, and the push collider,
        // which begins at 1.0, so the destroyer is what they meet.
        GameObject* small = s.spawn(tags::SmallObstacle, {0.3f, 0, 0});
        GameObject* big = s.spawn(tags::BigObstacle, {-0.3f, 0.5f, 0});
        // In 45 frames the small rock falls about 4.2 units from 0 and the big one about 4.1 from
        // 0.5, so both would end below the box if nothing held them.
        s.frames(45);  // both have reached the box's height by now
        EXPECT_EQ(!small->activeSelf(), c.removed) << "suspended=" << c.suspended;
        EXPECT_EQ(!big->activeSelf(), c.removed) << "suspended=" << c.suspended;
        if (!c.removed) {
            EXPECT_LT(small->worldPosition().y, -2.8f) << "passed through the trigger";
        }
        ZundoState::spawnAfterPowerJump = false;
    }
}

TEST(Rocks, WithoutAScalerTheFirstSetUpStopsAndTheActivationSpeedStays) {
    RockScene s(-30, false);
    MountainsMoverState::obstacleRandomSpeed = true;
    GameObject* small = s.spawn("oneSmall", {-0.5f, 3, 0});
    GameObject* big = s.spawn("oneBig", {0.5f, 3, 0});
    // The flag is needed only while the rocks are activated; their speeds are drawn by then.
    MountainsMoverState::obstacleRandomSpeed = false;
    const float vs = vy(small), vb = vy(big);
    // Markers that differ from the usual minimums of 6.45 and 5.6. If the first set-up got as far
    // as resetting the bands, they would be overwritten.
    SmallObstacleScriptState::obstacleRandomSpeedMin = 6.5f;
    BigObstacleScriptState::obstacleRandomSpeedMin = 5.9f;
    s.frames(5);
    // Compared exactly, since the velocity must not be written again after the activation.
    EXPECT_EQ(vy(small), vs);
    EXPECT_EQ(vy(big), vb);
    EXPECT_LE(vs, -6.45f);
    EXPECT_LE(vb, -5.6f);
    EXPECT_EQ(small->parent(), nullptr);
    EXPECT_EQ(SmallObstacleScriptState::obstacleRandomSpeedMin, 6.5f) << "band not reset";
    EXPECT_EQ(BigObstacleScriptState::obstacleRandomSpeedMin, 5.9f) << "band not reset";
}

// The gameplay's rocks and the tutorial's share their code but not their state. A row per scene:
// the statics its rocks read and write.
namespace {
// The members are references to the scenes' statics, so writing through a row changes the real
// game state, and the references can't be bound to other statics later.
struct RockTwin {
    const char* scene;
    const char *small, *big;                  // pool keys
    bool& smallJumping;                       // the scene hero's push window
    bool& worldSpedUp;                        // the scene hero's power-jump flag
    int& touchobst;
    bool& overcomed;
    bool& giveXP;
    float &smallSpeed, &bigSpeed;
    bool randomBand;                          // activation may draw from the band
    bool smallPutAwayByDestroyer;
};
// The values follow the order of the members. Several neighbours have the same type, so two
// swapped entries would still compile and would test the wrong static.
RockTwin twins[] = {
    {"gameplay", tags::SmallObstacle, tags::BigObstacle, ZundoState::smallJumping, ZundoState::addEnvironmentSpeed,
     ZundoState::touchobst, ZundoState::overcomed, SmallObstacleScriptState::giveXP, SmallObstacleScriptState::speed,
     BigObstacleScriptState::speed, true, true},
    {"tutorial", tags::TutorialSmallObstacle, tags::TutorialBigObstacle, TutorialZundoState::tutorialSmallJumping,
     TutorialZundoState::tutorialAddEnvironmentSpeed, TutorialZundoState::tutorialTouchobst,
     TutorialZundoState::tutorialOvercomed, TutorialSmallObstacleScriptState::tutorialGiveXP,
     TutorialSmallObstacleScriptState::tutorialSpeed, TutorialBigObstacleScriptState::tutorialSpeed, false, false},
};

// Both scenes' statics at rest; the tutorial in phase 4, where a push or a rock leaving the view
// moves no phase (there is no tutorial controller here).
void resetTwins() {
    // The shared speeds and the random bands are not touched here; a test that depends on them
    // sets them itself or lets a rock's first set-up do it.
    for (RockTwin& t : twins) {
        t.smallJumping = t.worldSpedUp = t.overcomed = t.giveXP = false;
        t.touchobst = 0;
    }
    // Both scenes use this same phase, so the tutorial's rocks behave the same whichever row is
    // under test.
    TutorialControllerState::phase = 4;
}
}  // namespace

TEST(TwinRocks, APushCountsInItsOwnScenesStreakOnly) {
    for (int i = 0; i < 2; ++i) {
        RockTwin& own = twins[i];
        // With two rows, 1 - i picks the opposite one, so each scene is tested once as the owner
        // and once as the bystander.
        RockTwin& other = twins[1 - i];
        RockScene s;
        resetTwins();
        // A marker that no rock uses: it must still be there at the end, which shows that the push
        // wrote only its own scene's speed.
        other.smallSpeed = 1.25f;
        own.smallJumping = true;
        GameObject* rock = s.spawn(own.small, {1.3f, 0, 0});
        ASSERT_TRUE(s.until([&] { return own.touchobst > 0; })) << own.scene;
        s.frames(30);
        EXPECT_EQ(own.touchobst, 1) << own.scene;
        EXPECT_TRUE(own.overcomed) << own.scene;
        EXPECT_TRUE(own.giveXP) << own.scene;
        EXPECT_FLOAT_EQ(own.smallSpeed, 15.0f) << own.scene;
        EXPECT_FLOAT_EQ(vy(rock), -15.0f) << own.scene;
        EXPECT_EQ(other.touchobst, 0) << own.scene;
        EXPECT_FALSE(other.overcomed) << own.scene;
        EXPECT_FALSE(other.giveXP) << own.scene;
        EXPECT_FLOAT_EQ(other.smallSpeed, 1.25f) << own.scene;
    }
    // The rows point at statics, so the state is put back to rest for the tests that follow.
    resetTwins();
}

TEST(TwinRocks, OnlyTheirOwnHerosPowerJumpRushesThem) {
    for (int i = 0; i < 2; ++i) {
        RockTwin& own = twins[i];
        RockTwin& other = twins[1 - i];
        RockScene s;
        resetTwins();
        // Four separate columns keep the rocks apart, so a change of speed can't come from one
        // rock touching another.
        GameObject* ownSmall = s.spawn(own.small, {-2.0f, 2, 0});
        GameObject* ownBig = s.spawn(own.big, {-0.7f, 2, 0});
        GameObject* otherSmall = s.spawn(other.small, {0.6f, 2, 0});
        GameObject* otherBig = s.spawn(other.big, {2.0f, 2, 0});
        // The first set-up has to finish before the flag goes up, as it sets the fixed speeds that
        // the other scene's rocks are expected to keep.
        s.frames(3);
        own.worldSpedUp = true;
        s.frames(2);
        EXPECT_FLOAT_EQ(vy(ownSmall), -15.0f) << own.scene;
        EXPECT_FLOAT_EQ(vy(ownBig), -15.0f) << own.scene;
        EXPECT_FLOAT_EQ(own.bigSpeed, 15.0f) << own.scene;
        EXPECT_FLOAT_EQ(vy(otherSmall), -5.55f) << own.scene;
        EXPECT_FLOAT_EQ(vy(otherBig), -5.45f) << own.scene;
        EXPECT_FLOAT_EQ(other.bigSpeed, 5.45f) << own.scene;
    }
    resetTwins();
}

TEST(TwinRocks, OnlyTheGameplaysDrawARandomSpeedAndOnlyItsSmallRockMeetsTheDestroyer) {
    for (RockTwin& t : twins) {
        RockScene s(-2.5f);
        resetTwins();
        ZundoState::spawnAfterPowerJump = true;  // the destroyer is solid
        s.frames(1);
        // The two bands overlap neither each other nor the fixed speeds, so each result shows
        // which band was used, or that none was.
        SmallObstacleScriptState::obstacleRandomSpeedMin = 7.0f;
        SmallObstacleScriptState::obstacleRandomSpeedMax = 7.1f;
        BigObstacleScriptState::obstacleRandomSpeedMin = 7.2f;
        BigObstacleScriptState::obstacleRandomSpeedMax = 7.3f;
        MountainsMoverState::obstacleRandomSpeed = true;
        GameObject* small = s.spawn(t.small, {0.3f, 0, 0});
        GameObject* big = s.spawn(t.big, {-0.3f, 0.5f, 0});
        // Lowered again before any frame runs, and the speeds are read at once, so they are those
        // given by the activation.
        MountainsMoverState::obstacleRandomSpeed = false;
        if (t.randomBand) {
            EXPECT_GE(-vy(small), 7.0f);
            EXPECT_LE(-vy(small), 7.1f);
            EXPECT_GE(-vy(big), 7.2f);
            EXPECT_LE(-vy(big), 7.3f);
        } else {
            EXPECT_FLOAT_EQ(vy(small), -5.55f);
            EXPECT_FLOAT_EQ(vy(big), -5.45f);
        }
        s.frames(45);  // both have reached the box's height by now
        // In the tutorial the small rock stays active at the solid destroyer, while the gameplay's
        // small rock is put away under the same conditions.
        EXPECT_EQ(!small->activeSelf(), t.smallPutAwayByDestroyer) << t.scene;
        EXPECT_FALSE(big->activeSelf()) << t.scene << ": big rocks of both scenes are put away";
        // The flag is not part of resetTwins(), so it has to be lowered here.
        ZundoState::spawnAfterPowerJump = false;
    }
    resetTwins();
}
