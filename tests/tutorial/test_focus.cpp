// The tutorial pauses with its own pause when the game leaves the front; never after a hit,
// at its game-over panel or in the closing sequence.
#include "tests/tutorial/TutorialFixture.h"

TEST_F(TutorialTest, LeavingTheFrontOpensTheTutorialsPauseAndResumeGoesOn) {
    swipeToLeftWall();
    ASSERT_EQ(phase(), 2);
    input("1 focus lost");
    frames(1);
    EXPECT_TRUE(TutorialControllerState::pausePressed);
    EXPECT_TRUE(shown("/Canvas/PausePanel"));
    EXPECT_FALSE(shown("/Canvas/PauseButton"));
    EXPECT_FALSE(shown("/Canvas/Cursor"));
    ASSERT_TRUE(until([] { return eng::Time::scale() == 0.0f; }, 120));

    input("1 focus gained");
    frames(20);
    EXPECT_TRUE(shown("/Canvas/PausePanel")) << "back at the front, the panel waits for RESUME";
    input("1 press ResumeButton");
    ASSERT_TRUE(until([&] { return !shown("/Canvas/PausePanel"); }, 60));
    EXPECT_EQ(eng::Time::scale(), 1.0f);
    EXPECT_EQ(command(), "Tap to overcome the rock");
    EXPECT_FALSE(TutorialZundoState::canChangeWall) << "phase 2 stays locked";
}

TEST_F(TutorialTest, NoPauseAfterAHitAtTheGameOverPanelOrAtTheEnd) {
    enum When { Falling, GameOverPanel, Closing };
    for (When w : {Falling, GameOverPanel, Closing}) {
        SCOPED_TRACE(w);
        start();
        if (w == Closing) {
            TutorialControllerState::phase = 5;
            TutorialControllerState::istance->CheckPhase();
            frames(1);
        } else {
            // Phase 1's big rock falls on the hero, who stays on the right wall.
            ASSERT_TRUE(until([&] { return heroState() == "GameOverRight"; }, 600)) << heroState();
            if (w == GameOverPanel) {
                ASSERT_TRUE(until([&] { return shown("/Canvas/GameOverTutorialPanel"); }, 200));
            }
        }
        input("1 focus lost");
        frames(3);
        EXPECT_FALSE(TutorialControllerState::pausePressed);
        EXPECT_FALSE(shown("/Canvas/PausePanel"));
    }
}
