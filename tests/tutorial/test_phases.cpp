// Phase changes driven by the hero and the rocks: the swipe lock of phase 2, a rock leaving the
// view, later landings on the left wall, and pause and resume.
#include "tests/tutorial/TutorialFixture.h"

namespace {
// Stops the walls from recycling, so that only the rocks a test drops itself fall.
void quietWalls() {
    std::vector<eng::GameObject*> walls;
    eng::World::findAllWithTag(tags::SideBound, walls);
    ASSERT_FALSE(walls.empty());
    for (eng::GameObject* w : walls) w->setActive(false);
}
eng::GameObject* dropSmall(float x, float y) {
    return ObjectPoolerState::Istance->SpawnFromPool(tags::TutorialSmallObstacle, {x, y, 0}, 0);
}
}  // namespace

TEST_F(TutorialTest, FirstWallChangeTicksAndLocksSwipesUntilPhaseThree) {
    quietWalls();
    swipeToLeftWall();
    EXPECT_EQ(phase(), 2);
    EXPECT_EQ(command(), "Tap to overcome the rock");
    EXPECT_EQ(eng::World::find("/Canvas/Commands")->animator()->currentStateName(), "Approved");
    EXPECT_TRUE(shown("/Canvas/Commands/Approved"));
    frames(5);
    EXPECT_EQ(cursorAnim().currentStateName(), "Tap");

    // A swipe while locked: no leap, and the tap of that touch is used up too.
    input("1 swipe right");
    bool moved = false;
    for (int i = 0; i < 60; ++i) {
        frames(1);
        const std::string s = heroState();
        moved = moved || s == "LeapRight" || s == "SmallJumpLeft";
    }
    EXPECT_FALSE(moved);
    EXPECT_FLOAT_EQ(TutorialZundoState::xZundoPosition, -1.0f);
    EXPECT_NEAR(hero()->worldPosition().x, -1.3f, 1e-3f);
    EXPECT_FALSE(TutorialZundoState::tutorialTapRequested);
    EXPECT_EQ(phase(), 2);

    // A rock passing on the other wall brings phase 3, and the same swipe now changes wall.
    dropSmall(1.3f, 4.0f);
    ASSERT_TRUE(until([&] { return phase() == 3; }, 300));
    input("1 swipe right");
    EXPECT_TRUE(until([&] { return heroState() == "Climbing Right"; }, 120)) << heroState();
}

TEST_F(TutorialTest, SmallRockLeavingTheViewRaisesPhaseTwoToThreeOnly) {
    quietWalls();
    swipeToLeftWall();
    ASSERT_EQ(phase(), 2);
    // Falls past on the other wall, never near the hero.
    eng::GameObject* far = dropSmall(1.3f, 4.0f);
    ASSERT_TRUE(until([&] { return !far->activeInHierarchy(); }, 300));
    EXPECT_EQ(phase(), 3);
    EXPECT_EQ(command(), "Overcome the rock by pushing it away");
    EXPECT_TRUE(TutorialZundoState::canChangeWall);

    eng::GameObject* next = dropSmall(1.3f, 4.0f);
    ASSERT_TRUE(until([&] { return !next->activeInHierarchy(); }, 300));
    EXPECT_EQ(phase(), 3);
    EXPECT_FALSE(next->destroyed());  // put away for the pool, not destroyed
    frames(1);
    EXPECT_EQ(eng::World::find("/Canvas/Commands")->animator()->currentStateName(), "Resting");  // no new tick

    // Back to the right wall and to the left again: later landings on the left change nothing.
    input("1 swipe right");
    ASSERT_TRUE(until([&] { return heroState() == "Climbing Right"; }, 120));
    input("1 swipe left");
    ASSERT_TRUE(until([&] { return heroState() == "Climbing Left"; }, 120));
    frames(5);
    EXPECT_EQ(phase(), 3);
}

// Resuming shows the phase again: in phase 2 wall changes stay locked, later they are free.
TEST_F(TutorialTest, ResumingFromPauseRestoresThePhasesWallPermission) {
    struct Case { int phase; bool canChange; const char* text; };
    const Case cases[] = {
        {2, false, "Tap to overcome the rock"},
        {3, true, "Overcome the rock by pushing it away"},
        {4, true, "Push the rock away three times consecutively"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phase);
        start();
        quietWalls();
        swipeToLeftWall();
        TutorialControllerState::phase = c.phase;
        input("1 press PauseButton");
        ASSERT_TRUE(until([&] { return eng::Time::scale() == 0.0f; }, 60));
        EXPECT_TRUE(TutorialControllerState::pausePressed);
        EXPECT_FALSE(shown("/Canvas/Cursor"));
        EXPECT_FALSE(shown("/Canvas/PauseButton"));
        TutorialZundoState::canChangeWall = !c.canChange;  // KeepPlaying must set it again
        input("1 press ResumeButton");
        ASSERT_TRUE(until([&] { return !shown("/Canvas/PausePanel"); }, 60));
        EXPECT_EQ(eng::Time::scale(), 1.0f);
        EXPECT_FALSE(TutorialControllerState::pausePressed);
        EXPECT_EQ(TutorialZundoState::canChangeWall, c.canChange);
        EXPECT_EQ(command(), c.text);
        EXPECT_TRUE(shown("/Canvas/Cursor"));
        EXPECT_TRUE(shown("/Canvas/PauseButton"));
    }
}

// The third push of a series shows "You are ready!" and hides the cursor as the power jump
// starts; a pause taken during the jump and resumed must give that back, not the phase-4 prompt
// with its tap cursor over the jump. The tutorial still closes when the jump ends.
TEST_F(TutorialTest, ResumingDuringThePowerJumpKeepsTheReadyPrompt) {
    const std::vector<float> steps[] = {{1 / 30.f}, {1 / 60.f}, {1 / 120.f}, {1 / 60.f, 1 / 45.f, 1 / 144.f, 0.04f}};
    for (const std::vector<float>& dts : steps) {
        SCOPED_TRACE("first frame step " + std::to_string(dts[0]));
        start();
        swipeToLeftWall();
        TutorialControllerState::phase = 4;
        TutorialZundoState::tutorialTouchobst = 2;
        TutorialZundoState::tutorialOvercomed = true;
        ASSERT_TRUE(tapIntoNextRock());
        ASSERT_TRUE(until([&] { return heroState().rfind("PowerJump", 0) == 0; }, 90)) << heroState();
        ASSERT_EQ(command(), "You are ready!");
        size_t i = 0;
        auto stepUntil = [&](auto pred, int limit) {
            for (int n = 0; n < limit && !pred(); ++n) e->runFrame(dts[i++ % dts.size()]);
            return pred();
        };
        input("1 press PauseButton");
        ASSERT_TRUE(stepUntil([&] { return eng::Time::scale() == 0.0f; }, 120));
        ASSERT_EQ(phase(), 4) << "paused inside the jump";
        input("1 press ResumeButton");
        ASSERT_TRUE(stepUntil([&] { return !shown("/Canvas/PausePanel"); }, 120));
        EXPECT_EQ(command(), "You are ready!");
        EXPECT_FALSE(shown("/Canvas/Cursor"));
        EXPECT_TRUE(shown("/Canvas/PauseButton"));
        EXPECT_EQ(eng::Time::scale(), 1.0f);
        ASSERT_TRUE(stepUntil([&] { return phase() == 5; }, 600)) << heroState();
        EXPECT_FALSE(shown("/Canvas/Cursor"));
    }
}

// While paused the hero does not look at touches at all: a touch held into the pause and
// released there, a tap or a drag during the pause make no small jump and measure nothing.
TEST_F(TutorialTest, TouchesDuringThePauseAreIgnored) {
    quietWalls();
    swipeToLeftWall();
    input("1 down 540 1500");
    frames(2);
    TutorialControllerState::istance->Pausegame();  // what the pause button does
    input("2 up\n10 tap\n20 swipe right\n");
    bool jumped = false, measured = false;
    for (int i = 0; i < 40; ++i) {
        frames(1);
        jumped = jumped || hero()->animator()->isTriggerSet("smallJumpLeft") || heroState() == "SmallJumpLeft";
        measured = measured || TutorialZundoState::tutorialIsDragging || TutorialZundoState::tutorialTapRequested ||
                   hero()->animator()->isTriggerSet("jumpRight");
    }
    EXPECT_TRUE(TutorialControllerState::pausePressed);
    EXPECT_FALSE(jumped);
    EXPECT_FALSE(measured);
}

// The tutorial's rocks are laid out so that a good run meets every phase: the rock on the other
// wall leaves the view (phase 3) while the rock on the hero's wall is still well above him, so
// the player sees "Overcome the rock by pushing it away" before having to push. At every frame
// rate.
TEST_F(TutorialTest, PhaseThreeComesWhileTheHerosOwnRockIsStillFarAbove) {
    struct Steps {
        const char* name;
        std::vector<float> dts;
    };
    const Steps steps[] = {{"1/30", {1.0f / 30}},
                           {"1/60", {1.0f / 60}},
                           {"1/120", {1.0f / 120}},
                           {"jitter", {1.0f / 60, 1.0f / 144, 0.05f, 1.0f / 90, 0.1f, 1.0f / 30}}};
    for (const Steps& st : steps) {
        SCOPED_TRACE(st.name);
        start();
        swipeToLeftWall();
        ASSERT_EQ(phase(), 2);
        size_t k = 0;
        for (int f = 0; f < 2000 && phase() == 2; ++f) e->runFrame(st.dts[k++ % st.dts.size()]);
        ASSERT_EQ(phase(), 3) << "no rock went by";
        EXPECT_EQ(TutorialZundoState::tutorialTouchobst, 0) << "nothing pushed yet";
        EXPECT_FALSE(TutorialZundoState::istance->HasBeenHit());
        eng::GameObject* own = rockAboveHero();
        ASSERT_NE(own, nullptr) << "the hero's rock is on its way";
        EXPECT_GT(own->worldPosition().y - hero()->worldPosition().y, 3.0f) << "time to read the prompt and tap";
    }
}

// A push made while the tutorial is still in phase 2 goes straight to phase 4.
TEST_F(TutorialTest, APushInPhaseTwoGoesStraightToPhaseFour) {
    quietWalls();
    swipeToLeftWall();
    ASSERT_EQ(phase(), 2);
    dropSmall(-1.3f, hero()->worldPosition().y + 4.0f);
    bool sawThree = false;
    ASSERT_TRUE(tapIntoNextRock());
    ASSERT_TRUE(until([&] {
        sawThree = sawThree || command() == "Overcome the rock by pushing it away";
        return phase() == 4;
    }, 120));
    EXPECT_EQ(command(), "Push the rock away three times consecutively");
    EXPECT_FALSE(sawThree);
    EXPECT_EQ(TutorialZundoState::tutorialTouchobst, 1);
}

// A small rock that leaves the view in phase 2 raises the phase, but once a rock has hit the
// hero the attempt is over: no approval tick shows and the prompt stays, whether the rock leaving
// is the small one that hit him or one that fell past while a big one did.
TEST_F(TutorialTest, APhaseReachedByAHitShowsNoTick) {
    for (const bool big : {false, true}) {
        SCOPED_TRACE(big ? "a big rock hit" : "a small rock hit");
        start();
        quietWalls();
        swipeToLeftWall();
        ASSERT_EQ(phase(), 2);
        ASSERT_TRUE(until([&] { return !shown("/Canvas/Commands/Approved"); }, 120)) << "the landing's tick is over";
        const float above = hero()->worldPosition().y + 1.5f;
        eng::GameObject* rock = big ? ObjectPoolerState::Istance->SpawnFromPool(tags::TutorialBigObstacle, {-1.3f, above, 0}, 0)
                                    : dropSmall(-1.3f, above);
        ASSERT_TRUE(until([&] { return TutorialZundoState::istance->HasBeenHit(); }, 120));
        if (big) rock = dropSmall(1.3f, -3.0f);  // in the other column, soon out of the view
        bool ticked = false;
        ASSERT_TRUE(until([&] {
            ticked = ticked || shown("/Canvas/Commands/Approved");
            return !rock->activeInHierarchy();
        }, 300));
        EXPECT_EQ(phase(), 3) << "the phase still rises";
        for (int i = 0; i < 60; ++i) {
            frames(1);
            ticked = ticked || shown("/Canvas/Commands/Approved");
        }
        EXPECT_FALSE(ticked);
        EXPECT_NE(command(), "Overcome the rock by pushing it away");
    }
}
