// A heart from the real spawner is something the player goes for: it falls past a hero that
// only climbs or taps on either wall, and a leap across its path or a power jump catches it.
#include <string>

#include "ClimberFixture.h"
#include "run/HeartSpawnerScript.h"

class HeartCatchTest : public ClimberTest {
protected:
    // A quiet run with one life on the chosen wall, and a heart on its way from the spawner.
    void heartComing(bool leftWall, const FrameSteps& fs) {
        start(1080, 1920);
        quietWorld();
        LifeHandlerState::health = 1;
        if (leftWall) {
            input("1 swipe left");
            ASSERT_TRUE(stepUntil(fs, [&] { return state() == "ClimbLeft"; }, 200));
        }
        eng::GameObject* spawner = eng::World::findWithTag(tags::HeartSpawner);
        ASSERT_NE(spawner, nullptr);
        spawner->script<HeartSpawnerScript>()->InstantiateHeart();
        step(fs);
        heart = eng::ObjRef(firstActiveNamed("Heart"));
        ASSERT_TRUE(heart);
    }
    // The heart's contact with the hero (the catch animation then adds the life).
    bool caught() { return heart && heart->body()->isKinematic(); }
    float heartAbove() { return heart->worldPosition().y - heroY(); }
    eng::ObjRef heart;
};

TEST_F(HeartCatchTest, AHeartFallsPastAHeroThatClimbsOrTapsOnEitherWall) {
    for (const FrameSteps& fs : kFrameSteps)
        for (bool leftWall : {false, true})
            for (bool tapping : {false, true}) {
                SCOPED_TRACE(std::string(fs.name) + (leftWall ? ", left wall" : ", right wall") +
                             (tapping ? ", small jumps" : ", climbing"));
                heartComing(leftWall, fs);
                bool caughtOnce = false;
                int jumps = 0;
                long tapped = -10;
                ASSERT_TRUE(stepUntil(
                    fs,
                    [&] {
                        caughtOnce = caughtOnce || caught();
                        // Small jump after small jump while the heart goes by.
                        if (tapping && (state() == "ClimbRight" || state() == "ClimbLeft") &&
                            e->frameCount() - tapped > 4) {
                            input("1 tap");
                            tapped = e->frameCount();
                            ++jumps;
                        }
                        return !heart;
                    },
                    3000))
                    << "the heart never left";
                EXPECT_FALSE(caughtOnce);
                if (tapping) {
                    EXPECT_GT(jumps, 10);
                }
                EXPECT_EQ(LifeHandlerState::health, 1);
                EXPECT_EQ(ZundoState::xZundoPos, leftWall ? -1.0f : 1.0f);
            }
}

TEST_F(HeartCatchTest, ALeapAcrossItsPathOrAPowerJumpCatchesIt) {
    struct Move {
        const char* what;
        bool leftWall;
        float when;  // how far above the hero the heart is when the move is made
        const char* gesture;
        bool powerJump;
    } moves[] = {{"a leap from the right wall", false, 0.9f, "swipe left", false},
                 {"a leap from the left wall", true, 0.9f, "swipe right", false},
                 {"a power jump", false, 2.5f, "tap", true}};
    for (const FrameSteps& fs : kFrameSteps)
        for (const Move& m : moves) {
            SCOPED_TRACE(std::string(fs.name) + ", " + m.what);
            heartComing(m.leftWall, fs);
            if (m.powerJump) ZundoState::touchobst = ZundoState::obstToTouch = 3;
            ASSERT_TRUE(stepUntil(fs, [&] { return heartAbove() <= m.when; }, 3000));
            ASSERT_FALSE(caught());
            input(std::string("1 ") + m.gesture);
            ASSERT_TRUE(stepUntil(fs, [&] { return !heart; }, 600)) << "the heart never left";
            EXPECT_EQ(LifeHandlerState::health, 2);
        }
}
