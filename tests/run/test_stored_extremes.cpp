// Progress from a save file edited by hand: whatever it holds, the run reads values the game
// could have written itself, and score and experience sums stop at the ends of an int.
#include <unistd.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "RunFixture.h"
#include "core/StoreKeys.h"
#include "platform/store/Store.h"
#include "run/EndPanelScript.h"
#include "run/GamePlayController.h"

namespace {

namespace fs = std::filesystem;

class StoredExtremesTest : public RunFixture {
protected:
    void SetUp() override {
        RunFixture::SetUp();
        char tmpl[] = "/tmp/zundo-extremes-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        RunFixture::TearDown();
        fs::remove_all(dir);
    }
    // A fresh engine over a save file holding `text`.
    void startFrom(const std::string& text) {
        const std::string path = dir + "/progress.json";
        fs::remove(path);
        std::ofstream(path) << text;
        testing::internal::CaptureStderr();  // the store says what it brought into range
        makeEngine(1080, 1920, path);
        testing::internal::GetCapturedStderr();
    }
    GamePlayController& ctl() { return *GamePlayControllerState::istance.get(); }
    std::string dir;
};

const eng::StoreKeyRule* rule(std::string_view key) {
    for (const eng::StoreKeyRule& r : eng::Store::declaredKeys())
        if (r.key == key) return &r;
    return nullptr;
}

// The declared ranges hold every value the level table produces, and nothing the game can
// never produce at the ends.
TEST_F(StoredExtremesTest, DeclaredRangesFitTheLevelTable) {
    for (const char* k : {storekeys::HighScore, storekeys::Level, storekeys::Experience, storekeys::LevelStep,
                          storekeys::ExperienceToNextLevel, storekeys::PowerJumpBonus3, storekeys::PowerJumpBonus6,
                          storekeys::PowerJumpBonus9, storekeys::PowerJumpXp, storekeys::HasPlayed,
                          storekeys::TutorialDone})
        EXPECT_NE(rule(k), nullptr) << k;
    ASSERT_NE(rule(storekeys::Level), nullptr);
    EXPECT_EQ(rule(storekeys::Level)->max, 10);
    for (int level = 1; level <= 10; ++level) {
        SCOPED_TRACE(level);
        makeEngine(1080, 1920);
        e->store().setInt(storekeys::Level, level);
        LevelSystem ls;
        for (auto [k, v] : {std::pair{storekeys::LevelStep, double(ls.levelStep)},
                            std::pair{storekeys::PowerJumpBonus3, double(ls.powerJumpBonus3)},
                            std::pair{storekeys::PowerJumpBonus6, double(ls.powerJumpBonus6)},
                            std::pair{storekeys::PowerJumpBonus9, double(ls.powerJumpBonus9)}}) {
            EXPECT_GE(v, rule(k)->min) << k;
            EXPECT_LE(v, rule(k)->max) << k;
        }
        // The count can end one portion short of passing the step.
        EXPECT_LE(ls.levelStep + ls.amountToAdd - 1, rule(storekeys::Experience)->max);
    }
    EXPECT_EQ(rule(storekeys::Experience)->max, LevelSystem::StepFor(10) + 3 * 10 + 4 - 1);
    EXPECT_EQ(rule(storekeys::LevelStep)->min, LevelSystem::StepFor(1));
}

// A whole run from each hostile save: construction, a power jump, the end panel's count.
TEST_F(StoredExtremesTest, AHostileSavePlaysARunWithSaneNumbers) {
    const char* saves[] = {
        R"({"int": {"experience": 2147483647}})",
        R"({"int": {"level": 50}, "float": {"powerJumpBonus9": 3e9, "powerJumpBonus3": 3e9}})",
        R"({"int": {"level": -7, "experience": -2147483648, "levelStep": 0}})",
        R"({"int": {"level": 2147483647, "experience": 2147483647, "HighScore": -5}})",
    };
    // The count runs in physics steps: at any frame length, even or not, it ends with sane numbers.
    const float steps[] = {1.0f / 30, 1.0f / 60, 1.0f / 120, 0};  // 0: a jittery mix
    for (const char* save : saves) {
        for (const float step : steps) {
            SCOPED_TRACE(std::string(save) + " at " + (step > 0 ? std::to_string(1 / step) + " Hz" : "a jittery rate"));
            long n = 0;
            auto dt = [&] { return step > 0 ? step : (++n % 3 == 0 ? 1.0f / 24 : n % 3 == 1 ? 1.0f / 144 : 1.0f / 60); };
            startFrom(save);
            e->loadScene("GamePlay");
            for (int i = 0; i < 3; ++i) e->runFrame(dt());
            LevelSystem& ls = *obj("/Canvas/EndPanel")->script<EndPanelScript>()->levelSystemForTests();
            EXPECT_GE(ls.level, 1);
            EXPECT_LE(ls.level, 10);
            EXPECT_GT(ls.levelStep, 0);
            EXPECT_GE(e->store().getInt(storekeys::HighScore), 0);
            for (int pushes : {3, 9}) {
                ZundoState::touchobst = pushes;
                const int before = GamePlayControllerState::score;
                ctl().PowerJumpScore();
                EXPECT_GE(GamePlayControllerState::score, before) << pushes << " pushes";
                EXPECT_LE(GamePlayControllerState::score, before + 34) << pushes << " pushes";
            }
            ZundoState::xpGainedLevel = 40;
            ctl().GameOver();
            EndPanelScript* p = obj("/Canvas/EndPanel")->script<EndPanelScript>();
            for (int i = 0; i < 1200 && (i < 2 || p->counting()); ++i) e->runFrame(dt());
            EXPECT_FALSE(p->counting() && ls.canAddExperience) << "the count never ended";
            EXPECT_GE(ls.experience, 0);
            const float fill = obj("/Canvas/EndPanel/Box/ExperienceBar")->image()->fill;
            EXPECT_TRUE(std::isfinite(fill)) << fill;
            EXPECT_GE(fill, 0.0f);
        }
    }
}

// What the game itself can write reads back as it is, up to the ends of each range: a best height
// of any size, the experience a top-level count can leave one portion past the step.
TEST_F(StoredExtremesTest, TheEndsOfEachRangeReadBackAsTheyAre) {
    struct Row {
        const char* key;
        int value;
    } rows[] = {{storekeys::HighScore, INT_MAX},
                {storekeys::HighScore, 0},
                {storekeys::Experience, LevelSystem::StepFor(10) + 3 * 10 + 4 - 1},
                {storekeys::Level, 10},
                {storekeys::LevelStep, LevelSystem::StepFor(10)},
                {storekeys::TutorialDone, 1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.key) + " " + std::to_string(r.value));
        startFrom(std::string(R"({"version": 1, "int": {")") + r.key + "\": " + std::to_string(r.value) + "}}");
        EXPECT_EQ(e->store().getInt(r.key), r.value);
    }
}

TEST_F(StoredExtremesTest, ScoreAndExperienceSumsStopAtTheTop) {
    e->loadScene("GamePlay");
    frames(3);
    ZundoState::powerJumpBonus9 = 34;
    ZundoState::touchobst = 9;
    GamePlayControllerState::score = INT_MAX - 10;
    ctl().PowerJumpScore();
    EXPECT_EQ(GamePlayControllerState::score, INT_MAX);
    ZundoState::powerJumpBonus3 = 1e30f;  // a float beyond any int
    ZundoState::touchobst = 3;
    GamePlayControllerState::score = 5;
    ctl().PowerJumpScore();
    EXPECT_EQ(GamePlayControllerState::score, INT_MAX);
    ZundoState::powerJumpBonus3 = std::nanf("");  // nor a bonus that is no number at all
    GamePlayControllerState::score = 5;
    ctl().PowerJumpScore();
    EXPECT_EQ(GamePlayControllerState::score, 5);

    LevelSystem ls;
    ls.levelStep = INT_MAX;  // so the sum itself is what is looked at
    ls.experience = INT_MAX - 3;
    ls.AddExperience();
    EXPECT_EQ(ls.experience, INT_MAX);
}

}  // namespace
