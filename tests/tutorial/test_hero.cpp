// Where the tutorial hero differs from the gameplay hero it shares its code with: no lives and no
// score at a push, the ready prompt with the power jump of either wall, and statics of its own.
#include "tests/tutorial/TutorialFixture.h"

namespace {
eng::Color colorOf(const char* path) { return eng::World::find(path)->text()->color; }
bool isGreen(eng::Color c) { return c.r == 0 && c.g == 1 && c.b == 0; }
}  // namespace

// A lost gameplay run leaves no life behind (the lives outlive the scene); the tutorial has none
// to test, so its push still shows green and draws its orb, and the gameplay hero's streak,
// experience and orb flag stay as they were.
TEST_F(TutorialTest, APushShowsGreenAndDrawsItsOrbWhateverTheGameplayLivesAndLeavesTheGameplayStreak) {
    LifeHandlerState::health = 0;
    ZundoState::touchobst = 5;
    ZundoState::xpGainedLevel = 7;
    SmallObstacleScriptState::giveXP = false;
    ASSERT_TRUE(active("Orb3xp").empty());

    TutorialZundoState::tutorialTouchobst = 1;
    TutorialSmallObstacleScriptState::tutorialGiveXP = true;  // a push contact has just ended
    TutorialZundoState::tutorialSmallJumping = true;
    frames(1);
    TutorialZundoState::tutorialSmallJumping = false;

    EXPECT_TRUE(isGreen(colorOf("/Canvas/PowerJumpPanel/PowerJumpText1")));
    EXPECT_TRUE(isGreen(colorOf("/Canvas/PowerJumpPanel/PowerJumpText2")));
    EXPECT_FALSE(TutorialSmallObstacleScriptState::tutorialGiveXP) << "the orb is drawn once";
    ASSERT_EQ(active("Orb3xp").size(), 1u);
    const eng::Vec3 orb = active("Orb3xp")[0]->worldPosition();
    EXPECT_FLOAT_EQ(orb.x, 0.5f) << "half a unit in from the right wall side";
    EXPECT_FLOAT_EQ(orb.y, hero()->worldPosition().y + 0.5f);
    EXPECT_EQ(label("/Canvas/PowerJumpPanel/ObstTouched"), "1");

    EXPECT_EQ(ZundoState::touchobst, 5);
    EXPECT_EQ(ZundoState::xpGainedLevel, 7) << "the tutorial counts no experience";
    EXPECT_FALSE(SmallObstacleScriptState::giveXP);
    LifeHandlerState::health = 1;
}

// The third push of a series fires the power jump of the hero's wall, and in the same frame the
// cursor goes and the prompt says "You are ready!" (the trigger waits in the climbing state).
TEST_F(TutorialTest, TheThirdPushFiresThePowerJumpOfEitherWallWithTheReadyPrompt) {
    struct Case { float wall; const char* trigger; const char* otherWall; };
    for (Case c : {Case{1, "rightPowerJump", "leftPowerJump"}, Case{-1, "leftPowerJump", "rightPowerJump"}}) {
        start();
        ASSERT_TRUE(shown("/Canvas/Cursor"));
        TutorialZundoState::xZundoPosition = c.wall;
        TutorialZundoState::tutorialTouchobst = 3;
        TutorialZundoState::tutorialObstToTouch = 3;
        TutorialZundoState::tutorialSmallJumping = true;
        frames(1);
        TutorialZundoState::tutorialSmallJumping = false;
        eng::Animator& a = *hero()->animator();
        EXPECT_TRUE(a.isTriggerSet(c.trigger)) << c.trigger;
        EXPECT_FALSE(a.isTriggerSet(c.otherWall)) << c.trigger;
        EXPECT_EQ(command(), "You are ready!") << c.trigger;
        EXPECT_FALSE(shown("/Canvas/Cursor")) << c.trigger;
        EXPECT_TRUE(isGreen(colorOf("/Canvas/PowerJumpPanel/PowerJumpText1"))) << c.trigger;
        EXPECT_EQ(label("/Canvas/PowerJumpPanel/ObstTouched"), "3") << c.trigger;
    }
}
