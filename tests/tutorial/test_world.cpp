// The tutorial's world: what each wall recycle sends by phase, fixed speeds, the power jump's
// wall speed and the end of spawning once the power jump has sounded.
#include "tests/tutorial/TutorialFixture.h"

class TutorialWorldTest : public TutorialTest {
protected:
    int rocks(const char* name) { return static_cast<int>(active(name).size()); }
    // Runs until the first wall recycle of the scene has come and gone (about four seconds).
    void pastFirstRecycle() { frames(250); }
    eng::GameObject* topWall() { return eng::World::find("/Walls/Segment06"); }
};

TEST_F(TutorialWorldTest, EachRecycleSendsWhatThePhaseAsksFor) {
    struct Case { int phase; int big; int small; };
    const Case cases[] = {{1, 1, 0}, {2, 0, 2}, {3, 0, 2}, {4, 0, 2}, {5, 0, 0}, {0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phase);
        start();
        TutorialControllerState::phase = c.phase;
        pastFirstRecycle();
        EXPECT_EQ(rocks("TutorialBigRock"), c.big);
        EXPECT_EQ(rocks("TutorialSmallRock"), c.small);
        for (eng::GameObject* b : active("TutorialBigRock")) EXPECT_NEAR(b->worldPosition().x, 1.3f, 1e-3f);
        if (c.small == 2) {
            // Element 1 (right wall) is taken from the pool first.
            std::vector<eng::GameObject*> s = active("TutorialSmallRock");
            eng::GameObject* first = s[0]->sequence() < s[1]->sequence() ? s[0] : s[1];
            eng::GameObject* second = first == s[0] ? s[1] : s[0];
            EXPECT_NEAR(first->worldPosition().x, 1.3f, 1e-3f);
            EXPECT_NEAR(second->worldPosition().x, -1.3f, 1e-3f);
            EXPECT_FLOAT_EQ(s[0]->body()->velocity().y, -5.55f);
        }
        EXPECT_EQ(eng::Time::scale(), 1.0f);
    }
}

TEST_F(TutorialWorldTest, RecyclesNeverChangeTheTimeScale) {
    TutorialControllerState::phase = 5;  // nothing falls
    frames(60 * 12);                      // several recycles of every segment's turn
    EXPECT_EQ(eng::Time::scale(), 1.0f);
    EXPECT_FLOAT_EQ(TutMountainsMoverState::tutorialMoveSpeed, 0.1f);
}

TEST_F(TutorialWorldTest, PowerJumpMovesTheWallsSevenTimesFasterUntilItsSlowDown) {
    const float back[4] = {TutorialFirstBackMountainState::tutorialSpeed, TutorialSecondBackMountainState::tutorialSpeed,
                           TutorialThirdBackMountainState::tutorialSpeed, TutorialFourthBackMountainState::tutorialSpeed};
    auto travel = [&](int steps) {
        float y0 = topWall()->worldPosition().y;
        frames(steps, 0.02f);  // one physics step per frame
        return y0 - topWall()->worldPosition().y;
    };
    EXPECT_NEAR(travel(10), 1.0f, 1e-3f);
    hero()->script<TutorialZundo>()->TrueEnvironmentSpeed();
    EXPECT_NEAR(travel(10), 7.0f, 1e-3f);
    EXPECT_FLOAT_EQ(TutorialFirstBackMountainState::tutorialSpeed, back[0] * 28);
    hero()->script<TutorialZundo>()->FalseEnvironmentSpeed();
    EXPECT_NEAR(travel(10), 1.0f, 1e-3f);
    EXPECT_FLOAT_EQ(TutorialFirstBackMountainState::tutorialSpeed, back[0]);
    EXPECT_FLOAT_EQ(TutorialSecondBackMountainState::tutorialSpeed, back[1]);
    EXPECT_FLOAT_EQ(TutorialThirdBackMountainState::tutorialSpeed, back[2]);
    EXPECT_FLOAT_EQ(TutorialFourthBackMountainState::tutorialSpeed, back[3]);
    EXPECT_FALSE(TutorialZundoState::tutorialAddEnvironmentSpeed);
}

TEST_F(TutorialWorldTest, DuringThePowerJumpRocksOnScreenFallFastAndNoneAreSent) {
    TutorialControllerState::phase = 4;
    // On the other wall than the hero's, so that it does not end the attempt.
    eng::GameObject* r = ObjectPoolerState::Istance->SpawnFromPool(tags::TutorialSmallObstacle, {-1.3f, 3, 0}, 0);
    frames(2);
    hero()->script<TutorialZundo>()->TrueEnvironmentSpeed();
    frames(2);
    EXPECT_FLOAT_EQ(r->body()->velocity().y, -15.0f);
    frames(60);  // the fast walls recycle several times in this second
    for (eng::GameObject* o : active("TutorialSmallRock")) EXPECT_EQ(o, r) << "a rock was sent during the power jump";
    EXPECT_EQ(heroState(), "Climbing Right");
    hero()->script<TutorialZundo>()->FalseEnvironmentSpeed();
}

TEST_F(TutorialWorldTest, AfterThePowerJumpSoundNothingMoreFalls) {
    TutorialControllerState::phase = 4;
    pastFirstRecycle();
    ASSERT_EQ(rocks("TutorialSmallRock"), 2);
    hero()->script<TutorialZundo>()->PowerJump3Sound();
    frames(1);
    EXPECT_TRUE(TutorialZundoState::readyToPlay);
    EXPECT_EQ(rocks("TutorialSmallRock"), 0);
    int seen = 0;
    for (int i = 0; i < 60 * 6; ++i) {  // three more recycles
        frames(1);
        seen += rocks("TutorialSmallRock") + rocks("TutorialBigRock");
    }
    EXPECT_EQ(seen, 0);
}
