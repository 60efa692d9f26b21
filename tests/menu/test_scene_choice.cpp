// Which scene the start button loads, and what it writes to the store.
#include "MenuFixture.h"

#include "core/StoreKeys.h"

namespace {

struct ChoiceCase {
    const char* name;
    int hasPlayed;      // stored before the menu opens (-1: absent)
    int tutorialDone;   // stored before the menu opens (-1: absent)
    const char* scene;  // what the press loads
};

class SceneChoice : public MenuFixture, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(SceneChoice, PressLoadsTheChosenSceneAndMarksThePlayer) {
    const ChoiceCase& c = GetParam();
    if (c.hasPlayed >= 0) e->store().setInt(storekeys::HasPlayed, c.hasPlayed);
    if (c.tutorialDone >= 0) e->store().setInt(storekeys::TutorialDone, c.tutorialDone);
    loadMenu();
    frames(3);
    // Opening the menu writes nothing.
    EXPECT_EQ(e->store().getInt(storekeys::HasPlayed), c.hasPlayed < 0 ? 0 : c.hasPlayed);
    EXPECT_EQ(loader->operation, nullptr);

    pressStart();
    // The press has landed (the button is spent), and the choice waits one frame after it.
    ASSERT_FALSE(startButton()->interactable);
    EXPECT_EQ(loader->operation, nullptr);
    EXPECT_EQ(e->store().getInt(storekeys::HasPlayed), c.hasPlayed < 0 ? 0 : c.hasPlayed);
    frames(1);
    ASSERT_NE(loader->operation, nullptr);
    EXPECT_EQ(loader->operation->scene, c.scene);
    EXPECT_FALSE(loader->operation->allowSceneActivation);  // held back for the intro
    // Only a first press writes the marker; a stored value other than 0 is left alone.
    EXPECT_EQ(e->store().getInt(storekeys::HasPlayed), c.hasPlayed <= 0 ? 1 : c.hasPlayed);
    EXPECT_EQ(e->store().getInt(storekeys::TutorialDone), c.tutorialDone < 0 ? 0 : c.tutorialDone);

    // And it is that scene that replaces the menu at the end of the intro.
    ASSERT_TRUE(until([&] { return e->sceneName() != "Menu"; }, 60 * 8));
    EXPECT_EQ(e->sceneName(), c.scene);
}

INSTANTIATE_TEST_SUITE_P(
    Store, SceneChoice,
    ::testing::Values(ChoiceCase{"FirstLaunch", -1, -1, "Tutorial"},
                      ChoiceCase{"FirstLaunchEvenWithTutorialDone", -1, 1, "Tutorial"},
                      ChoiceCase{"PlayedButTutorialNotFinished", 1, -1, "Tutorial"},
                      ChoiceCase{"PlayedTutorialZero", 1, 0, "Tutorial"},
                      ChoiceCase{"PlayedTutorialDone", 1, 1, "GamePlay"},
                      ChoiceCase{"TutorialDoneMustBeExactlyOne", 1, 2, "Tutorial"},
                      ChoiceCase{"AnyNonZeroHasPlayedCounts", 5, 1, "GamePlay"}),
    [](const auto& info) { return std::string(info.param.name); });

// "hasPlayed" is read once, when the menu sets itself up: changing the store afterwards does
// not change the choice, nor whether the press writes the marker.
struct ReadOnceCase {
    const char* name;
    int atSetUp, afterSetUp;  // "hasPlayed" in the store before and after the menu's set-up
    const char* scene;
    int storedAfterPress;
};

class HasPlayedReadOnce : public MenuFixture, public ::testing::WithParamInterface<ReadOnceCase> {};

TEST_P(HasPlayedReadOnce, ChoiceUsesTheValueReadAtSetUp) {
    const ReadOnceCase& c = GetParam();
    e->store().setInt(storekeys::TutorialDone, 1);
    e->store().setInt(storekeys::HasPlayed, c.atSetUp);
    loadMenu();
    frames(2);
    EXPECT_EQ(loader->hasPlayed, c.atSetUp);
    e->store().setInt(storekeys::HasPlayed, c.afterSetUp);
    frames(2);

    pressStart();
    ASSERT_TRUE(until([&] { return loader->operation != nullptr; }, 5));
    EXPECT_EQ(loader->operation->scene, c.scene);
    EXPECT_EQ(e->store().getInt(storekeys::HasPlayed), c.storedAfterPress);
}

INSTANTIATE_TEST_SUITE_P(
    Store, HasPlayedReadOnce,
    ::testing::Values(ReadOnceCase{"ZeroAtSetUpThenOne", 0, 1, "Tutorial", 1},
                      ReadOnceCase{"OneAtSetUpThenZero", 1, 0, "GamePlay", 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
