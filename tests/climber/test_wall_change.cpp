// Leaps between the walls: root motion, the side flag, the mirroring, and the triggers a leap
// drops.
#include "ClimberFixture.h"
#include "platform/engine/Time.h"

TEST_F(ClimberTest, TwoLeapsComeBackToTheStartSideAndMirroring) {
    quietWorld();
    ASSERT_EQ(ZundoState::xZundoPos, 1.0f);
    const float startScale = heroObj()->localScale().x;
    ASSERT_GT(startScale, 0);
    const float startX = heroX(), startY = heroY();

    struct Leg {
        const char* swipe;
        const char* leap;
        const char* climb;
        float side;
        float x;
    } legs[] = {{"1 swipe left", "LeapLeft", "ClimbLeft", -1, -1.3f}, {"1 swipe right", "LeapRight", "ClimbRight", 1, 1.3f}};
    for (const Leg& l : legs) {
        SCOPED_TRACE(l.leap);
        const float scaleBefore = heroObj()->localScale().x;
        input(l.swipe);
        ASSERT_TRUE(until([&] { return state() == l.leap; }, 10));
        // The side and the mirroring change together, as the hero lands: never a frame on the
        // new wall facing away from it.
        long sideFlip = -1, scaleFlip = -1;
        ASSERT_TRUE(until(
            [&] {
                if (sideFlip < 0 && ZundoState::xZundoPos == l.side) sideFlip = e->frameCount();
                if (scaleFlip < 0 && heroObj()->localScale().x == -scaleBefore) scaleFlip = e->frameCount();
                return state() == l.climb;
            },
            60));
        EXPECT_GT(sideFlip, 0);
        EXPECT_EQ(sideFlip, scaleFlip);
        EXPECT_EQ(ZundoState::xZundoPos, l.side);
        EXPECT_NEAR(heroX(), l.x, 1e-3);
        EXPECT_NEAR(heroY(), startY, 1e-3);
    }
    EXPECT_EQ(ZundoState::xZundoPos, 1.0f);
    EXPECT_EQ(heroObj()->localScale().x, startScale);
    EXPECT_NEAR(heroX(), startX, 1e-3);
    // Each leap played its swipe and its landing.
    EXPECT_EQ(heroPlays("hero_swipe"), 2);
    EXPECT_EQ(heroPlays("hero_landing"), 2);
}

TEST_F(ClimberTest, GesturesDuringALeapAreDroppedAtItsEnd) {
    quietWorld();
    struct Row {
        const char* what;
        const char* late;  // the gesture made in the air
    } rows[] = {{"a swipe back", "swipe right"}, {"a tap", "tap"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        start(1080, 1920);
        quietWorld();
        input(std::string("1 swipe left\n12 ") + r.late);
        ASSERT_TRUE(until([&] { return state() == "ClimbLeft"; }, 60));
        frames(40);
        EXPECT_EQ(state(), "ClimbLeft");
        EXPECT_EQ(ZundoState::xZundoPos, -1.0f);
        for (const char* t : {"jumpLeft", "jumpRight", "smallJumpLeft", "smallJumpRight"})
            EXPECT_FALSE(anim().isTriggerSet(t)) << t;
    }
}

// Gestures left pending when the game is paused are dropped on resume: the hero does not leap
// or jump on his own as play goes on.
TEST_F(ClimberTest, ResumingFromPauseClearsTheFourGestureTriggers) {
    quietWorld();
    // On the right wall "jumpRight" and on no wall "smallJumpLeft" has a way out: both linger.
    anim().setTrigger("jumpRight");
    anim().setTrigger("smallJumpLeft");
    frames(2);
    input("1 press PauseButton");
    ASSERT_TRUE(until([] { return eng::Time::scale() == 0; }, 60));
    ASSERT_TRUE(anim().isTriggerSet("jumpRight"));
    ASSERT_TRUE(anim().isTriggerSet("smallJumpLeft"));
    input("1 press ResumeButton");
    ASSERT_TRUE(until([] { return !GamePlayControllerState::pausePressed; }, 60));
    for (const char* t : {"jumpLeft", "jumpRight", "smallJumpLeft", "smallJumpRight"})
        EXPECT_FALSE(anim().isTriggerSet(t)) << t;
}
