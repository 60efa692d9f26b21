// Rock contacts end the attempt (there are no lives); the game-over panel's two ways out.
#include "tests/tutorial/TutorialFixture.h"

#include "platform/audio/Audio.h"
#include "run/AudioController.h"

namespace {
eng::Color colorOf(const char* path) { return eng::World::find(path)->text()->color; }
bool isRed(eng::Color c) { return c.r == 1 && c.g == 0 && c.b == 0; }
}  // namespace

TEST_F(TutorialTest, SmallRockContactEndsTheAttemptEvenAfterPushes) {
    swipeToLeftWall();
    ASSERT_TRUE(tapIntoNextRock());
    ASSERT_TRUE(until([&] { return TutorialZundoState::tutorialTouchobst == 1; }, 60));
    frames(30);
    // No tap for the next rock: it reaches the hero's body.
    ASSERT_TRUE(until([&] { return heroState() == "GameOverLeft"; }, 400)) << heroState();
    EXPECT_FALSE(shown("/Canvas/PauseButton"));
    EXPECT_EQ(TutorialZundoState::tutorialTouchobst, 0);
    EXPECT_EQ(label("/Canvas/PowerJumpPanel/ObstTouched"), "0");
    EXPECT_EQ(label("/Canvas/PowerJumpPanel/ObstToTouch"), "(3)");
    EXPECT_TRUE(isRed(colorOf("/Canvas/PowerJumpPanel/PowerJumpText1")));
    EXPECT_TRUE(isRed(colorOf("/Canvas/PowerJumpPanel/PowerJumpText2")));
    // The world rushes up first (reversed at three times its speed).
    EXPECT_FLOAT_EQ(TutMountainsMoverState::tutorialMoveSpeed, -0.3f);

    ASSERT_TRUE(until([&] { return shown("/Canvas/GameOverTutorialPanel"); }, 200));
    EXPECT_FALSE(AudioControllerState::istance->audioSource->isPlaying()) << "the music plays on over the panel";
    EXPECT_FALSE(shown("/Canvas/PowerJumpPanel"));
    EXPECT_FALSE(shown("/Canvas/Cursor"));
    EXPECT_FALSE(eng::World::find("/Canvas/Commands/CommandText")->text()->enabled);
    EXPECT_FLOAT_EQ(TutMountainsMoverState::tutorialMoveSpeed, 0.0f);
    EXPECT_TRUE(active("TutorialSmallRock").empty());
    frames(2);
    EXPECT_EQ(eng::World::find("/Canvas/Commands/Approved"), nullptr);  // the tick is gone
    // The hero drops out of the view and is gone.
    ASSERT_TRUE(until([&] { return hero() == nullptr; }, 200));
    EXPECT_EQ(e->sceneName(), "Tutorial");
}

TEST_F(TutorialTest, BigRockContactEndsTheAttemptAndKeepsTheCounters) {
    // Phase 1: the big rock falls on the right wall, where the hero still is.
    TutorialZundoState::tutorialTouchobst = 2;
    TutorialZundoState::tutorialOvercomed = false;
    ASSERT_TRUE(until([&] { return heroState() == "GameOverRight"; }, 600)) << heroState();
    EXPECT_EQ(TutorialZundoState::tutorialTouchobst, 2);
    EXPECT_EQ(TutorialZundoState::tutorialObstToTouch, 3);
    EXPECT_FALSE(isRed(colorOf("/Canvas/PowerJumpPanel/PowerJumpText1")));
    EXPECT_FALSE(shown("/Canvas/PauseButton"));
    ASSERT_TRUE(until([&] { return shown("/Canvas/GameOverTutorialPanel"); }, 200));
    EXPECT_EQ(phase(), 1);
}

TEST_F(TutorialTest, TryingAgainFadesInAndStartsOverAtPhaseOne) {
    swipeToLeftWall();
    ASSERT_TRUE(until([&] { return shown("/Canvas/GameOverTutorialPanel"); }, 900));
    ASSERT_TRUE(until([&] { return hero() == nullptr; }, 200));
    GamePlayLoaderState::startFromMenu = true;  // the menu's start button brought us here
    input("1 press TryAgainButton");
    ASSERT_TRUE(until([&] { return hero() != nullptr && phase() == 1; }, 10));
    frames(1);
    EXPECT_EQ(e->sceneName(), "Tutorial");
    EXPECT_FALSE(GamePlayLoaderState::startFromMenu) << "a retry is not a start from the menu";
    EXPECT_EQ(command(), "Swipe to change mountain");
    EXPECT_TRUE(TutorialZundoState::canChangeWall);
    EXPECT_TRUE(shown("/Canvas/StartFader"));
    EXPECT_FALSE(TutorialControllerState::playAgainFadeOut);
    EXPECT_FALSE(shown("/Canvas/GameOverTutorialPanel"));
    EXPECT_NE(eng::World::find("/Canvas/Commands/Approved"), nullptr);  // the tick is back
    EXPECT_FLOAT_EQ(TutMountainsMoverState::tutorialMoveSpeed, 0.1f);
    EXPECT_EQ(TutorialZundoState::tutorialTouchobst, 0);
    // The fade-in hides itself.
    ASSERT_TRUE(until([&] { return !shown("/Canvas/StartFader"); }, 120));
}

TEST_F(TutorialTest, BackToTheMenuAfterAFallLeavesTheTutorialUndone) {
    swipeToLeftWall();
    ASSERT_TRUE(until([&] { return shown("/Canvas/GameOverTutorialPanel"); }, 900));
    ASSERT_TRUE(until([&] { return hero() == nullptr; }, 200));  // the hero is gone by now
    input("1 press MenuButton");
    ASSERT_TRUE(until([&] { return e->sceneName() != "Tutorial"; }, 10));
    EXPECT_EQ(e->sceneName(), "LevelLoaderMenu");
    EXPECT_EQ(e->store().getInt(storekeys::TutorialDone), 0);
}

// A small jump that pushes nothing breaks the series: the clip's streak check resets the
// counters, and the panel shows it at once (not only at the next small jump).
TEST_F(TutorialTest, MissedTapBreaksTheSeriesAndThePanelShowsIt) {
    swipeToLeftWall();
    ASSERT_TRUE(tapIntoNextRock());
    ASSERT_TRUE(until([&] { return TutorialZundoState::tutorialTouchobst == 1; }, 60));
    ASSERT_TRUE(until([&] { return heroState() == "Climbing Left"; }, 60)) << heroState();
    EXPECT_EQ(label("/Canvas/PowerJumpPanel/ObstTouched"), "1");

    // A tap with no rock within reach (the next one may already be on its way, far above).
    ASSERT_TRUE(until([&] {
        eng::GameObject* r = rockAboveHero();
        return r == nullptr || r->worldPosition().y > hero()->worldPosition().y + 4;
    }, 10));
    input("1 tap");
    ASSERT_TRUE(until([&] { return heroState() == "SmallJumpLeft"; }, 10)) << heroState();
    ASSERT_TRUE(until([&] { return heroState() == "Climbing Left"; }, 60)) << heroState();
    EXPECT_EQ(TutorialZundoState::tutorialTouchobst, 0);
    EXPECT_EQ(label("/Canvas/PowerJumpPanel/ObstTouched"), "0");
    EXPECT_EQ(label("/Canvas/PowerJumpPanel/ObstToTouch"), "(3)");
    EXPECT_TRUE(isRed(colorOf("/Canvas/PowerJumpPanel/PowerJumpText1")));
}

// An attempt that ends inside a small jump (a rock reaches the hero as he hops) leaves its push
// window open where the clip would have closed it; the next attempt must not start with it
// open, or its first leap would count rocks as pushed.
TEST_F(TutorialTest, AnAttemptEndedInASmallJumpLeavesTheNextOneNoPushWindow) {
    swipeToLeftWall();
    input("1 tap");
    ASSERT_TRUE(until([&] { return TutorialZundoState::tutorialSmallJumping; }, 60)) << heroState();
    const eng::Vec3 at = hero()->worldPosition();
    ObjectPoolerState::Istance->SpawnFromPool(tags::TutorialBigObstacle, {at.x, at.y + 0.3f, 0}, 0);
    ASSERT_TRUE(until([&] { return heroState() == "GameOverLeft"; }, 30)) << heroState();
    TutorialSmallObstacleScriptState::tutorialGiveXP = true;  // and a push whose orb was not drawn
    ASSERT_TRUE(until([&] { return shown("/Canvas/GameOverTutorialPanel"); }, 600));
    ASSERT_TRUE(TutorialZundoState::tutorialSmallJumping) << "the fall was to come inside the window";
    input("1 press TryAgainButton");
    ASSERT_TRUE(until([&] { return e->sceneName() == "Tutorial" && phase() == 1 && hero() != nullptr; }, 10));
    frames(1);  // the new attempt's set-ups
    EXPECT_FALSE(TutorialZundoState::tutorialSmallJumping);
    EXPECT_FALSE(TutorialSmallObstacleScriptState::tutorialGiveXP);
}

// Space is the hop alone: at the fall's panel it does not TRY AGAIN (the jump key still held
// down as the hero fell); Enter does.
TEST_F(TutorialTest, SpaceAtTheFallsPanelDoesNotTryAgainEnterDoes) {
    swipeToLeftWall();
    ASSERT_TRUE(until([&] { return shown("/Canvas/GameOverTutorialPanel"); }, 900));
    eng::GameObject* panel = eng::World::find("/Canvas/GameOverTutorialPanel");
    input("1 key space\n5 key space\n");
    frames(20);
    EXPECT_EQ(eng::World::find("/Canvas/GameOverTutorialPanel"), panel) << "Space tried again";
    EXPECT_FALSE(TutorialControllerState::playAgainFadeOut);
    input("1 key enter");
    EXPECT_TRUE(until([&] { return eng::World::find("/Canvas/GameOverTutorialPanel") != panel; }, 10));
}
