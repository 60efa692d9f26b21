// The whole tutorial played through with gestures: swipe, the rock on the other wall going by
// (phase 3), a push (phase 4), three pushes in a row, the power jump and the closing sequence
// back to the menu.
#include <set>

#include "platform/core/Registry.h"
#include "tests/tutorial/TutorialFixture.h"

// Watches the command prompt as the player sees it: every text it shows at the end of a frame,
// and whether the label is still enabled when the scene is left.
class PromptWitness : public eng::Script {
public:
    static constexpr const char* kClassName = "PromptWitness";
    static inline std::set<std::string> shown;
    static inline bool enabledWhenLeft = true;
    void onLateFrame() override {
        if (const eng::Text* t = gameObject().text(); t && t->enabled) shown.insert(t->text);
    }
    void onDestroy() override {
        if (const eng::Text* t = gameObject().text()) enabledWhenLeft = t->enabled;
    }
};
ZUNDO_SCRIPT(PromptWitness) {}

TEST_F(TutorialTest, FirstStartShowsTheSwipePrompt) {
    EXPECT_EQ(phase(), 1);
    EXPECT_EQ(command(), "Swipe to change mountain");
    EXPECT_TRUE(TutorialZundoState::canChangeWall);
    EXPECT_TRUE(shown("/Canvas/Cursor"));
    EXPECT_FALSE(shown("/Canvas/StartFader"));
    EXPECT_FALSE(shown("/Canvas/GameOverTutorialPanel"));
    frames(30);
    EXPECT_EQ(cursorAnim().currentStateName(), "Swipe");
    EXPECT_TRUE(shown("/Canvas/Cursor/Hand"));
    EXPECT_EQ(e->store().getInt(storekeys::TutorialDone), 0);
}

TEST_F(TutorialTest, PlayedThroughItStoresTutorialDoneAndReturnsToTheMenu) {
    PromptWitness::shown = {command()};
    PromptWitness::enabledWhenLeft = true;
    eng::World::find("/Canvas/Commands/CommandText")->addScript<PromptWitness>();

    swipeToLeftWall();
    EXPECT_EQ(phase(), 2);
    EXPECT_EQ(command(), "Tap to overcome the rock");
    EXPECT_FALSE(TutorialZundoState::canChangeWall);

    // The rock on the other wall goes by first: phase 3, ticked, before the hero's own rock
    // has to be pushed.
    ASSERT_TRUE(until([&] { return phase() == 3; }, 400));
    EXPECT_EQ(command(), "Overcome the rock by pushing it away");
    EXPECT_TRUE(until([&] { return shown("/Canvas/Commands/Approved"); }, 3)) << "the step is ticked";
    EXPECT_EQ(TutorialZundoState::tutorialTouchobst, 0);
    ASSERT_TRUE(tapIntoNextRock());
    ASSERT_TRUE(until([&] { return phase() == 4; }, 60));
    EXPECT_EQ(command(), "Push the rock away three times consecutively");
    EXPECT_TRUE(TutorialZundoState::canChangeWall);
    EXPECT_EQ(TutorialZundoState::tutorialTouchobst, 1);

    for (int push = 2; push <= 3; ++push) {
        ASSERT_TRUE(tapIntoNextRock()) << "push " << push;
        ASSERT_TRUE(until([&] { return TutorialZundoState::tutorialTouchobst == push; }, 60)) << push;
    }
    // The frame the power jump fires: "You are ready!", the cursor hidden, the trigger set.
    ASSERT_TRUE(until([&] { return hero()->animator()->isTriggerSet("leftPowerJump"); }, 30));
    EXPECT_EQ(command(), "You are ready!");
    EXPECT_FALSE(shown("/Canvas/Cursor"));
    EXPECT_EQ(label("/Canvas/PowerJumpPanel/ObstTouched"), "3");

    ASSERT_TRUE(until([&] { return phase() == 5; }, 200));
    // Stored at once, while the closing sequence is still to play.
    EXPECT_EQ(e->store().getInt(storekeys::TutorialDone), 1);
    EXPECT_EQ(e->sceneName(), "Tutorial");
    EXPECT_TRUE(shown("/Canvas/EndFaderTutorial"));
    EXPECT_FALSE(shown("/Canvas/PauseButton"));
    EXPECT_FALSE(shown("/Canvas/PowerJumpPanel"));
    EXPECT_FALSE(shown("/Canvas/TutorialText"));
    frames(2);
    EXPECT_EQ(heroState(), "ZundoEndTutorial");
    EXPECT_FLOAT_EQ(TutMountainsMoverState::tutorialMoveSpeed, 0.0f);

    ASSERT_TRUE(until([&] { return e->sceneName() != "Tutorial"; }, 600));
    EXPECT_EQ(e->sceneName(), "LevelLoaderMenu");
    // Every frame from the first: the phase-3 prompt showed, the closing one did.
    EXPECT_EQ(PromptWitness::shown.count("Overcome the rock by pushing it away"), 1u);
    EXPECT_EQ(PromptWitness::shown.count("You are ready!"), 1u);
    EXPECT_FALSE(PromptWitness::enabledWhenLeft) << "the closing step disables the prompt";
}
