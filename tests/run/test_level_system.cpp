// The level system: its table, the experience edges and the order of its store writes.
#include <string>
#include <vector>

#include "RunFixture.h"
#include "core/StoreKeys.h"
#include "platform/store/Store.h"

namespace {

// Checks LevelSystem on its own, without the end panel. Its constructor reads level and experience
// from the store, so each test seeds the store first; build subscribes only after construction.
// AddExperience then adds one portion, amountToAdd, and compares the total with the level's step.
// Two logs capture order: raised holds the notifications, and a writes list fed by
// storeWriteObserver holds the store keys.
class LevelSystemTest : public RunFixture {
protected:
    // Builds a level system from a store seeded with `level` (0: absent) and `experience`,
    // recording what it raises.
    std::unique_ptr<LevelSystem> build(int level, int experience) {
        // Zero leaves the key unset, so the constructor meets a store without it, as on a first
        // run.
        if (level != 0) e->store().setInt(storekeys::Level, level);
        if (experience != 0) e->store().setInt(storekeys::Experience, experience);
        auto ls = std::make_unique<LevelSystem>();
        // The text is built while the notification runs, so each entry shows the value a
        // subscriber sees at that moment.
        ls->SubscribeLevelChanged([this](LevelSystem& s) { raised.push_back("level " + std::to_string(s.level)); });
        ls->SubscribeExperienceChanged(
            [this](LevelSystem& s) { raised.push_back("xp " + std::to_string(s.experience)); });
        return ls;
    }
    std::vector<std::string> raised;
};

// One expected line of the table: a level, the experience step that ends it and its three power
// jump bonuses. The last bonus, b9, is also the portion that AddExperience adds.
struct Row {
    int level, step, b3, b6, b9;
};

TEST_F(LevelSystemTest, TableGivesStepsBonusesAndStoresThem) {
    // The bonuses follow the level: b3 equals it, b6 is twice it and b9 is three times it plus 4,
    // so level 5 gives 5, 10 and 19. The steps grow unevenly and have to be listed.
    const Row rows[] = {{1, 900, 1, 2, 7},     {2, 1500, 2, 4, 10},  {3, 2400, 3, 6, 13},  {4, 3400, 4, 8, 16},
                        {5, 4500, 5, 10, 19},  {6, 6000, 6, 12, 22}, {7, 7800, 7, 14, 25}, {8, 9900, 8, 16, 28},
                        {9, 12400, 9, 18, 31}, {10, 15000, 10, 20, 34}};
    for (const Row& r : rows) {
        SCOPED_TRACE("level " + std::to_string(r.level));
        e->store().setInt(storekeys::Level, r.level);
        LevelSystem ls;
        EXPECT_EQ(ls.GetLevelNumber(), r.level);
        EXPECT_EQ(ls.GetLevelStep(), r.step);
        EXPECT_EQ(ls.GetExperienceToNextLevel(), r.step);
        EXPECT_EQ(ls.powerJumpBonus3, r.b3);
        EXPECT_EQ(ls.powerJumpBonus6, r.b6);
        EXPECT_EQ(ls.powerJumpBonus9, r.b9);
        EXPECT_EQ(ls.amountToAdd, r.b9);
        // Level 10 is the top: a system built there refuses experience from the start.
        EXPECT_EQ(ls.canAddExperience, r.level <= 9);
        EXPECT_EQ(e->store().getInt(storekeys::LevelStep), r.step);
        EXPECT_EQ(e->store().getInt(storekeys::ExperienceToNextLevel), r.step);
        EXPECT_EQ(e->store().getFloat(storekeys::PowerJumpBonus3), float(r.b3));
        EXPECT_EQ(e->store().getFloat(storekeys::PowerJumpBonus6), float(r.b6));
        EXPECT_EQ(e->store().getFloat(storekeys::PowerJumpBonus9), float(r.b9));
    }
}

TEST_F(LevelSystemTest, StoredLevelBelowOneOrAbsentBuildsLevelOneWithoutStoringIt) {
    for (int stored : {0, -3}) {
        SCOPED_TRACE(stored);
        makeEngine(1080, 1920);
        if (stored != 0) e->store().setInt(storekeys::Level, stored);
        LevelSystem ls;
        EXPECT_EQ(ls.GetLevelNumber(), 1);
        EXPECT_EQ(LevelSystemState::level, 1);
        EXPECT_EQ(ls.GetExperience(), 0);
        EXPECT_TRUE(ls.canAddExperience);
        // An absent key reads as 0, so one comparison covers both cases: nothing stored stays 0,
        // and -3 stays -3.
        EXPECT_EQ(e->store().getInt(storekeys::Level), stored);  // never written by construction
    }
}

TEST_F(LevelSystemTest, ConstructionWritesStepThenBonusesInOrder) {
    std::vector<std::string> writes;
    LevelSystem::storeWriteObserver = [&](const char* k) { writes.emplace_back(k); };
    // The observer is already set here, yet this key is missing from the expected list: a direct
    // store write like this one does not reach it.
    e->store().setInt(storekeys::Experience, 120);
    LevelSystem ls;
    EXPECT_EQ(writes, (std::vector<std::string>{"levelStep", "experienceToNextLevel", "powerJumpBonus3",
                                                "powerJumpBonus6", "powerJumpBonus9"}));
    EXPECT_EQ(ls.GetExperience(), 120);
    EXPECT_FLOAT_EQ(ls.GetExperienceNormalized(), 120.0f / 900.0f);
}

TEST_F(LevelSystemTest, PassingTheStepLevelsUpAndRaisesLevelBeforeExperience) {
    auto ls = build(0, 896);  // no stored level: level 1
    std::vector<std::string> writes;
    // Set after build, so the five writes of construction stay out of the list.
    LevelSystem::storeWriteObserver = [&](const char* k) { writes.emplace_back(k); };
    // 896 plus the level 1 portion of 7 gives 903, which passes the step of 900.
    ls->AddExperience();
    EXPECT_EQ(ls->GetLevelNumber(), 2);
    EXPECT_EQ(ls->GetLevelStep(), 1500);
    EXPECT_EQ(ls->GetExperience(), 903);  // not reset by the system itself
    EXPECT_EQ(ls->amountToAdd, 7);        // nor the portion
    // Level subscribers run first and already see level 2, while the experience still holds the
    // full 903.
    EXPECT_EQ(raised, (std::vector<std::string>{"level 2", "xp 903"}));
    EXPECT_EQ(writes, (std::vector<std::string>{"levelStep", "experienceToNextLevel"}));
    EXPECT_EQ(e->store().getInt(storekeys::Level), 0);  // "level" is the end panel's to write
}

TEST_F(LevelSystemTest, ReachingTheStepExactlyDoesNotLevelUp) {
    auto ls = build(1, 893);
    // 893 + 7 is exactly 900. The step has to be exceeded, so the level stays at 1 and only the
    // experience change is raised.
    ls->AddExperience();
    EXPECT_EQ(ls->GetExperience(), 900);
    EXPECT_EQ(ls->GetLevelNumber(), 1);
    EXPECT_EQ(raised, (std::vector<std::string>{"xp 900"}));
}

TEST_F(LevelSystemTest, TopLevelCapRaisesBothOnceThenStaysSilent) {
    auto ls = build(10, 0);
    EXPECT_FALSE(ls->canAddExperience);
    ls->AddExperience();  // constructed at 10: takes nothing
    EXPECT_TRUE(raised.empty());
    EXPECT_EQ(ls->GetExperience(), 0);

    ls->canAddExperience = true;  // as if it had just climbed to 10
    ls->experience = 15000 - 5;
    // 14995 + 34 gives 15029, past the last step of 15000. The level cannot rise, but its
    // subscribers are still told once, and the system closes itself to further experience.
    ls->AddExperience();
    EXPECT_EQ(ls->GetExperience(), 15029);
    EXPECT_EQ(ls->GetLevelNumber(), 10);
    EXPECT_FALSE(ls->canAddExperience);
    EXPECT_EQ(raised, (std::vector<std::string>{"level 10", "xp 15029"}));
    // With canAddExperience now false, further calls change nothing and raise nothing.
    ls->AddExperience();
    ls->AddExperience();
    EXPECT_EQ(ls->GetExperience(), 15029);
    EXPECT_EQ(raised.size(), 2u);
}

TEST_F(LevelSystemTest, SubscribersRunInSubscriptionOrderAndCanLeave) {
    auto ls = build(1, 0);
    raised.clear();
    // The returned number identifies this subscription and is what removes it later. build
    // subscribed its own handler earlier, so "xp 7" comes before "late".
    int late = ls->SubscribeExperienceChanged([this](LevelSystem&) { raised.push_back("late"); });
    ls->AddExperience();
    EXPECT_EQ(raised, (std::vector<std::string>{"xp 7", "late"}));
    ls->UnsubscribeExperienceChanged(late);
    raised.clear();
    ls->AddExperience();
    // The earlier subscriber stays in place after the other leaves, and the second portion of 7
    // brings the total to 14.
    EXPECT_EQ(raised, (std::vector<std::string>{"xp 14"}));
}

}  // namespace
