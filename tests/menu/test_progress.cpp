// The menu shows the best height and the level under PLAY, from the store, and both leave
// with the button when the intro starts.
#include <algorithm>
#include <string>

#include "MenuFixture.h"
#include "core/StoreKeys.h"

namespace {

// Checks the two labels under the start button in two ways. One test seeds the store before
// loading the menu and compares the label texts after one frame. The other presses start and
// follows the best-height label until the button goes inactive.
class Progress : public MenuFixture {
protected:
    std::string label(const char* path) { return eng::World::find(path)->text()->text; }
};

constexpr const char* kBest = "/Canvas/StartButton/Progress/BestText";
constexpr const char* kLevel = "/Canvas/StartButton/Progress/LevelText";

TEST_F(Progress, BestHeightAndLevelFromTheStore) {
    struct Row {
        int best, level;  // stored; a level of 0 is no stored level
        const char* bestText;
        const char* levelText;
    };
    for (const Row& r : {Row{0, 0, "BEST: 0", "LEVEL 1"}, Row{1234, 4, "BEST: 1234", "LEVEL 4"},
                         Row{7, 10, "BEST: 7", "LEVEL 10"}, Row{98765, 0, "BEST: 98765", "LEVEL 1"}}) {
        SCOPED_TRACE(r.bestText);
        // Each row needs a fresh engine: the last row stores no level and expects LEVEL 1, so the
        // 10 stored by the row before must not carry over.
        makeEngine(1080, 1920);
        // A best of 0 is left unstored, so the first row covers an empty store.
        if (r.best) e->store().setInt(storekeys::HighScore, r.best);
        if (r.level) e->store().setInt(storekeys::Level, r.level);
        loadMenu();
        frames(1);
        EXPECT_EQ(label(kBest), r.bestText);
        EXPECT_EQ(label(kLevel), r.levelText);
    }
}

TEST_F(Progress, TheLabelsSlideAwayWithPlay) {
    loadMenu();
    frames(1);
    eng::GameObject* button = eng::World::find("/Canvas/StartButton");
    const float buttonY = button->worldPosition().y;
    const float bestY = eng::World::find(kBest)->worldPosition().y;
    EXPECT_LT(bestY, buttonY) << "under the button";
    pressStart();
    // Keeps the lowest height sampled while the label is active, so the slide can still be
    // measured after it has gone.
    float lowest = bestY;
    ASSERT_TRUE(until([&] {
        if (eng::World::find(kBest)->activeInHierarchy())
            lowest = std::min(lowest, eng::World::find(kBest)->worldPosition().y);
        return !button->activeInHierarchy();
    }, 600));
    EXPECT_LT(lowest, bestY - 2.0f) << "slid down with the button";
    EXPECT_FALSE(eng::World::find(kBest)->activeInHierarchy());
    EXPECT_FALSE(eng::World::find(kLevel)->activeInHierarchy());
}

}  // namespace
