// The end panel's count of the run's experience into the level system, over the real scene.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "RunFixture.h"
#include "core/StoreKeys.h"
#include "platform/animation/Animator.h"
#include "run/EndPanelScript.h"
#include "run/GamePlayController.h"
#include "core/Tags.h"
#include "world/ObjectPooler.h"

namespace {

class EndPanelTest : public RunFixture {
protected:
    // Starts a run from stored progress, credits `gained` experience and ends the run; returns
    // once the count is over.
    EndPanelScript& runAndCount(int level, int experience, int gained) {
        if (level) e->store().setInt(storekeys::Level, level);
        if (experience) e->store().setInt(storekeys::Experience, experience);
        e->loadScene("GamePlay");
        frames(3);
        ZundoState::xpGainedLevel = gained;
        e->audio().clearRecorded();
        LevelSystem::storeWriteObserver = [this](const char* k) { writes.emplace_back(k); };
        GamePlayControllerState::istance->GameOver();
        EndPanelScript* p = obj("/Canvas/EndPanel")->script<EndPanelScript>();
        frames(2);
        EXPECT_TRUE(until([&] { return !p->counting(); }, 600));
        frames(90);  // the opening animation plays out
        return *p;
    }
    float fill() { return obj("/Canvas/EndPanel/Box/ExperienceBar")->image()->fill; }
    bool barShown() { return obj("/Canvas/EndPanel/Box/ExperienceBar")->image()->enabled; }
    int levelUpSounds() { return countAudio("/Canvas/EndPanel", "run_levelUp", eng::AudioEvent::OneShot); }
    int countSounds() { return countAudio("/Canvas/EndPanel", "run_xpCount", eng::AudioEvent::Play); }
    std::vector<std::string> writes;
};

// The count goes in whole portions (7 at level 1) until it has reached the run's experience: one
// portion past it when the experience falls between two, none past it on an exact multiple.
TEST_F(EndPanelTest, CountsWholePortionsAndStoresTheExperienceOnce) {
    struct Row {
        int gained, counted;
    } rows[] = {{30, 35}, {21, 21}};
    for (const Row& r : rows) {
        SCOPED_TRACE("gained " + std::to_string(r.gained));
        LevelSystem::storeWriteObserver = nullptr;
        writes.clear();
        makeEngine(1080, 1920);
        EndPanelScript& p = runAndCount(0, 0, r.gained);
        LevelSystem& ls = *p.levelSystemForTests();
        EXPECT_EQ(EndPanelScriptState::addedExperience, r.counted);
        EXPECT_EQ(ls.experience, r.counted);
        EXPECT_FLOAT_EQ(fill(), float(r.counted) / 900.0f);
        EXPECT_EQ(e->store().getInt(storekeys::Experience), r.counted);
        EXPECT_EQ(writes, (std::vector<std::string>{"experience"}));
        EXPECT_EQ(text("/Canvas/EndPanel/Box/LevelText"), "LEVEL 1");
        EXPECT_EQ(text("/Canvas/EndPanel/Box/GainedXpText"), "+ " + std::to_string(r.gained) + " xp");
        EXPECT_EQ(countSounds(), 1);
        EXPECT_EQ(levelUpSounds(), 0);
        EXPECT_EQ(obj("/Canvas/EndPanel")->animator()->currentStateName(), "PlayAgainAnim");
    }
}

TEST_F(EndPanelTest, CrossingTheStepLevelsUpWithTheSoundAndStoresInOrder) {
    EndPanelScript& p = runAndCount(0, 890, 30);
    LevelSystem& ls = *p.levelSystemForTests();
    // 897, then 904 > 900: level 2, experience restarts at 0, portions become 10.
    EXPECT_EQ(ls.level, 2);
    EXPECT_EQ(ls.amountToAdd, 10);
    EXPECT_EQ(EndPanelScriptState::addedExperience, 7 + 10 + 10 + 10);
    EXPECT_EQ(ls.experience, 20);
    EXPECT_FLOAT_EQ(fill(), 20.0f / 1500.0f);
    EXPECT_EQ(text("/Canvas/EndPanel/Box/LevelText"), "LEVEL 2");
    EXPECT_EQ(levelUpSounds(), 1);
    EXPECT_EQ(e->store().getInt(storekeys::Level), 2);
    EXPECT_EQ(e->store().getInt(storekeys::Experience), 20);
    EXPECT_EQ(e->store().getInt(storekeys::LevelStep), 1500);
    EXPECT_EQ(e->store().getFloat(storekeys::PowerJumpBonus9), 10.0f);
    EXPECT_EQ(e->store().getFloat(storekeys::PowerJumpXp), 30.0f);
    EXPECT_EQ(writes, (std::vector<std::string>{"levelStep", "experienceToNextLevel", "powerJumpBonus3",
                                                "powerJumpBonus6", "powerJumpBonus9", "level", "powerJumpXp",
                                                "experience"}));
}

TEST_F(EndPanelTest, ReachingTheTopLevelShowsMaxLevelAndHidesTheBar) {
    EndPanelScript& p = runAndCount(9, 12390, 200);
    LevelSystem& ls = *p.levelSystemForTests();
    EXPECT_EQ(ls.level, 10);
    EXPECT_EQ(text("/Canvas/EndPanel/Box/LevelText"), "MAX LEVEL!");
    EXPECT_FALSE(barShown());
    // The crossing portion counts with the new amount; counting goes on in portions of 34.
    EXPECT_EQ(EndPanelScriptState::addedExperience, 6 * 34);
    EXPECT_EQ(ls.experience, 5 * 34);
    EXPECT_EQ(levelUpSounds(), 1);
    EXPECT_EQ(e->store().getInt(storekeys::Level), 10);
}

TEST_F(EndPanelTest, PassingTheTopStepStopsTakingExperienceAndNeverStoresIt) {
    // 12390 + 31 crosses into level 10; then 442 portions of 34 pass 15000 (15028) with 15062
    // counted, still short of the 15100 gained: the count idles on, "experience" is never written.
    e->store().setInt(storekeys::Level, 9);
    e->store().setInt(storekeys::Experience, 12390);
    e->loadScene("GamePlay");
    frames(3);
    ZundoState::xpGainedLevel = 15100;
    e->audio().clearRecorded();
    LevelSystem::storeWriteObserver = [this](const char* k) { writes.emplace_back(k); };
    GamePlayControllerState::istance->GameOver();
    EndPanelScript* p = obj("/Canvas/EndPanel")->script<EndPanelScript>();
    frames(200, 0.1f);
    LevelSystem& ls = *p->levelSystemForTests();
    EXPECT_FALSE(ls.canAddExperience);
    EXPECT_EQ(ls.level, 10);
    EXPECT_EQ(ls.experience, 15028);  // not restarted at the cap
    EXPECT_TRUE(p->counting());
    EXPECT_EQ(levelUpSounds(), 1);
    EXPECT_EQ(std::count(writes.begin(), writes.end(), std::string("level")), 1);
    EXPECT_EQ(std::count(writes.begin(), writes.end(), std::string("experience")), 0);
    EXPECT_EQ(e->store().getInt(storekeys::Experience), 12390);
    EXPECT_EQ(text("/Canvas/EndPanel/Box/LevelText"), "MAX LEVEL!");
}

TEST_F(EndPanelTest, PanelOpenedAtTheTopLevelCountsNothing) {
    EndPanelScript& p = runAndCount(10, 100, 30);
    EXPECT_EQ(ZundoState::xpGainedLevel, 0);
    EXPECT_EQ(p.levelSystemForTests()->experience, 100);
    EXPECT_TRUE(writes.empty());
    EXPECT_EQ(countSounds(), 0);
    EXPECT_EQ(text("/Canvas/EndPanel/Box/GainedXpText"), "");
    EXPECT_EQ(text("/Canvas/EndPanel/Box/LevelText"), "MAX LEVEL!");
}

// A run without experience counts nothing and leaves the bar as it was, below the top level
// (level 9 included: only level 10 reads "MAX LEVEL!").
TEST_F(EndPanelTest, RunWithoutExperienceKeepsTheBarAndTheGainedText) {
    struct Row {
        int level, experience, step;
    } rows[] = {{3, 600, 2400}, {9, 100, 12400}};
    for (const Row& r : rows) {
        SCOPED_TRACE("level " + std::to_string(r.level));
        LevelSystem::storeWriteObserver = nullptr;
        writes.clear();
        makeEngine(1080, 1920);
        runAndCount(r.level, r.experience, 0);
        EXPECT_EQ(countSounds(), 0);
        EXPECT_TRUE(writes.empty());
        EXPECT_TRUE(barShown());
        EXPECT_FLOAT_EQ(fill(), float(r.experience) / float(r.step));
        EXPECT_EQ(text("/Canvas/EndPanel/Box/LevelText"), "LEVEL " + std::to_string(r.level));
        EXPECT_EQ(text("/Canvas/EndPanel/Box/GainedXpText"), "");
        EXPECT_EQ(obj("/Canvas/EndPanel")->animator()->currentStateName(), "PlayAgainAnim");
    }
}

TEST_F(EndPanelTest, OpeningSettlesTheBestAtTheScoreOfThatMoment) {
    e->store().setInt(storekeys::HighScore, 10);
    e->loadScene("GamePlay");
    frames(3);
    GamePlayControllerState::score = 42;
    GamePlayControllerState::istance->GameOver();
    frames(1);  // the opening's first update
    const int settled = GamePlayControllerState::score;
    EXPECT_EQ(e->store().getInt(storekeys::HighScore), settled);
    EXPECT_EQ(text("/Canvas/EndPanel/Box/EndScore"), "HEIGHT:  " + std::to_string(settled));
    EXPECT_EQ(text("/Canvas/HighScore"), "BEST: " + std::to_string(settled));
}

// A scene whose panel was never handed a level system (no Testing in it): its set-up stops on
// the missing reference, and a later count request must not reach for the absent system.
TEST_F(EndPanelTest, PanelWithoutALevelSystemNeverCounts) {
    e->registerScene("NoLevelSystem", [](eng::Engine& en) {
        eng::GameObject* panel = en.createObject("Panel");
        panel->addAnimator();
        panel->addAudio();
        panel->addScript<EndPanelScript>();
    });
    ZundoState::xpGainedLevel = 30;  // a run with experience to count
    LevelSystem::storeWriteObserver = [this](const char* k) { writes.emplace_back(k); };
    e->loadScene("NoLevelSystem");
    frames(2);
    EndPanelScript* p = obj("/Panel")->script<EndPanelScript>();
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->counting()) << "the set-up stops before it starts the count";
    EXPECT_TRUE(std::none_of(audio().begin(), audio().end(), [](const eng::AudioEvent& a) { return a.player == "/Panel"; }))
        << "nor its sound";
    EXPECT_THROW(p->PlayAgainAnimStart(), eng::MissingReference);  // it has no gained-xp label either
    frames(10);
    EXPECT_TRUE(writes.empty()) << "the count request reached no level system and stored nothing";
}


// Leaving the end panel before its count is over (PLAY AGAIN, MENU, Esc, pad B, a scene
// switch, the window closing) finishes the count at once: the stored progress is that of
// waiting for the whole count, the same level-ups, step and bonuses, whenever the player
// leaves (at its start, in its middle, near its end, before or after a level step) and at every
// frame step.
TEST_F(EndPanelTest, LeavingBeforeTheCountEndsStoresWhatTheWholeCountStores) {
    struct Row { const char* name; int experience, gained; };
    // 55 portions from 700 of level 1's 900: leaving at the start (a press lands once the box
    // has come to rest, 0.45 s in, some 23 portions) is before the step (the 29th portion), so
    // what is left to count crosses it; in the middle and near the end the step is behind.
    const Row rows[] = {{"across the step to level 2", 700, 460}};
    enum Way { PlayAgain, Menu, Escape, PadB, SceneSwitch, WindowClosed };
    const char* wayNames[] = {"PLAY AGAIN", "MENU", "Esc", "pad B", "a scene switch", "the window closing"};
    enum Moment { Start, Middle, End };
    const char* momentNames[] = {"start", "middle", "end"};
    const std::string save = testing::TempDir() + "zundo_leave_" + std::to_string(getpid()) + ".json";
    // The progress the count writes, as stored.
    auto progress = [](const eng::PersistentStore& st) {
        std::map<std::string, std::string> m;
        for (const char* k : {storekeys::Level, storekeys::Experience, storekeys::LevelStep,
                              storekeys::ExperienceToNextLevel, storekeys::PowerJumpBonus3, storekeys::PowerJumpBonus6,
                              storekeys::PowerJumpBonus9, storekeys::PowerJumpXp})
            m[k] = std::to_string(st.getInt(k)) + "/" + std::to_string(st.getFloat(k));
        return m;
    };
    for (const Row& row : rows)
        for (const FrameSteps& st : kFrameSteps) {
            // A run of the row ended: the panel turns on (its set-up and count follow). A run
            // kept in memory reuses the engine: the last one leaves (its panel may still store
            // what it counted), the progress is put back, the climb starts again.
            auto endRun = [&](const std::string& path) {
                if (!path.empty() || !e || !e->store().path().empty()) {
                    std::remove(path.c_str());
                    makeEngine(1080, 1920, path);
                } else {
                    e->registerScene("Nothing", [](eng::Engine&) {});
                    e->loadScene("Nothing");
                    std::string problem;
                    EXPECT_TRUE(e->store().loadJson("{}", problem)) << problem;
                }
                useSteps(st);
                e->store().setInt(storekeys::HighScore, 1000000);  // no best to settle here
                if (row.experience) e->store().setInt(storekeys::Experience, row.experience);
                e->loadScene("GamePlay");
                step(3);
                ZundoState::xpGainedLevel = row.gained;
                GamePlayControllerState::istance->GameOver();
                return obj("/Canvas/EndPanel")->script<EndPanelScript>();
            };
            EndPanelScript* counted = endRun("");
            ASSERT_TRUE(stepUntil([&] { return counted->counting(); }, 10));
            ASSERT_TRUE(stepUntil([&] { return !counted->counting(); }, 2000));
            step(60);  // the opening plays out
            const std::map<std::string, std::string> whole = progress(e->store());
            // 28 portions of 7, the crossing one of 10 that restarts at 0, 26 more of 10.
            ASSERT_EQ(whole.at(storekeys::Experience), "260/0.000000");
            ASSERT_EQ(whole.at(storekeys::Level), "2/0.000000");
            for (int w = PlayAgain; w <= WindowClosed; ++w)
                for (int m = Start; m <= End; ++m) {
                    SCOPED_TRACE(std::string(row.name) + ", " + st.name + ", " + wayNames[w] + " at the " +
                                 momentNames[m] + " of the count");
                    EndPanelScript* p = endRun(w == WindowClosed ? save : "");
                    eng::ObjRef panel(obj("/Canvas/EndPanel"));
                    const bool press = w != SceneSwitch && w != WindowClosed;
                    // Leaving at once, in the frame the panel turned on, is before its set-up.
                    const bool atOnce = m == Start && !press;
                    if (!atOnce) ASSERT_TRUE(stepUntil([&] { return p->counting(); }, 10));
                    if (m == Start && press) {  // the opening has brought the buttons to rest
                        eng::Animator* a = obj("/Canvas/EndPanel")->animator();
                        ASSERT_TRUE(stepUntil([&] { return a->stateTime() >= 0.45f; }, 200));
                    }
                    const int left = m == Start ? row.gained : m == Middle ? row.gained / 2 : 50;
                    ASSERT_TRUE(stepUntil([&] { return EndPanelScriptState::addedExperience >= row.gained - left; }, 2000));
                    ASSERT_EQ(LevelSystemState::level, m == Start ? 1 : 2) << "the step is to come at the start only";
                    bool counting = atOnce || p->counting();
                    switch (w) {
                        case PlayAgain: input("1 press PlayAgainButton"); break;
                        case Menu: input("1 press MenuButton"); break;
                        case Escape: input("1 key escape"); break;
                        case PadB: input("1 pad b"); break;
                        case SceneSwitch: e->loadScene("Menu"); break;
                        case WindowClosed: e.reset(); break;
                    }
                    if (w == WindowClosed) {
                        eng::PersistentStore file(save);
                        EXPECT_EQ(progress(file), whole);
                        continue;
                    }
                    for (int k = 0; k < 10 && panel; ++k) {
                        counting = p->counting();
                        step(1);
                    }
                    ASSERT_FALSE(panel) << "the panel is still there";
                    EXPECT_TRUE(counting) << "the count was over before the panel went";
                    EXPECT_EQ(progress(e->store()), whole);
                }
        }
    std::remove(save.c_str());
}

// The game closed in the very frame the panel turned on (before its set-up and its opening's
// first event): the run's best height and its experience are stored all the same.
TEST_F(EndPanelTest, ClosingAsThePanelTurnsOnStoresTheBestAndTheExperience) {
    const std::string save = testing::TempDir() + "zundo_close_" + std::to_string(getpid()) + ".json";
    std::remove(save.c_str());
    makeEngine(1080, 1920, save);
    e->store().setInt(storekeys::HighScore, 10);
    e->loadScene("GamePlay");
    frames(3);
    GamePlayControllerState::score = 42;
    ZundoState::xpGainedLevel = 30;
    e->audio().clearRecorded();
    GamePlayControllerState::istance->GameOver();
    e.reset();
    eng::PersistentStore file(save);
    EXPECT_EQ(file.getInt(storekeys::HighScore), 42);
    EXPECT_EQ(file.getInt(storekeys::Experience), 35);  // five portions of 7
    std::remove(save.c_str());
}

// The fall's last event turns the panel on in the animation pass, and its state machine waits
// for the set-up that follows, a frame later. The frame that turns it on (drawn as it is at
// that frame's end) must show it where its opening starts: the box below the screen, the
// overlay clear. Not at its resting place with the full dark overlay and "HEIGHT:  0", to
// jump down and slide in on the next frame. From there it rises. At every frame step.
TEST_F(EndPanelTest, TheFrameThePanelTurnsOnShowsItWhereItsOpeningStarts) {
    for (const FrameSteps& st : kFrameSteps) {
        SCOPED_TRACE(st.name);
        useSteps(st);
        e->loadScene("GamePlay");  // a new climb in the same engine
        step(2);
        eng::GameObject* hero = obj("/Hero");
        ASSERT_NE(hero, nullptr);
        const eng::Vec3 h = hero->worldPosition();
        ObjectPoolerState::Istance->SpawnFromPool(tags::BigObstacle, {h.x, h.y + 2.0f, 0}, 0);
        eng::GameObject* panel = obj("/Canvas/EndPanel");
        eng::GameObject* box = obj("/Canvas/EndPanel/Box");
        for (int k = 0; k < 2000 && !panel->activeInHierarchy(); ++k) step();
        ASSERT_TRUE(panel->activeInHierarchy()) << "the fall never ended";
        EXPECT_EQ(box->rect()->anchoredPosition().y, -1300) << "the box at its rest, not where the opening starts";
        EXPECT_EQ(box->localScale().x, 1.04f);
        EXPECT_EQ(panel->image()->color.a, 0) << "the overlay's full dark";
        float y = box->rect()->anchoredPosition().y;
        for (int k = 0; k < 10 && panel->animator()->stateTime() < 0.3f; ++k) {  // it rises to 180 at 0.35 s
            step();
            const float now = box->rect()->anchoredPosition().y;
            EXPECT_GE(now, y) << "frame " << k << " after it turned on";
            y = now;
        }
        EXPECT_GT(y, -1300) << "the opening plays";
    }
}

// The hero's fall clip opens the panel from inside the animation pass. At any frame rate the
// panel's opening must still find its set-up done: the run's experience shows and the
// play-again pulse starts, with no error.
TEST_F(EndPanelTest, TheRealFallOpensThePanelAtEveryFrameRate) {
    for (float dt : {1 / 60.f, 1 / 30.f, 0.05f, 0.1f}) {
        SCOPED_TRACE("frame " + std::to_string(dt) + " s");
        makeEngine(1080, 1920);
        e->loadScene("GamePlay");
        frames(2, dt);
        ZundoState::xpGainedLevel = 9;  // three pushes
        eng::GameObject* hero = obj("/Hero");
        ASSERT_NE(hero, nullptr);
        const eng::Vec3 h = hero->worldPosition();
        ObjectPoolerState::Istance->SpawnFromPool(tags::BigObstacle, {h.x, h.y + 2.0f, 0}, 0);
        eng::GameObject* panel = obj("/Canvas/EndPanel");
        testing::internal::CaptureStderr();
        const bool opened = until([&] { return panel->activeInHierarchy(); }, int(5 / dt), dt);
        const bool pulsing =
            until([&] { return panel->animator()->currentStateName() == "PlayAgainAnim"; }, int(3 / dt), dt);
        const std::string errors = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(opened) << "the fall never ended";
        EXPECT_TRUE(pulsing) << panel->animator()->currentStateName();
        EXPECT_EQ(text("/Canvas/EndPanel/Box/GainedXpText"), "+ 9 xp");
        EXPECT_EQ(errors.find("error:"), std::string::npos) << errors;
    }
}

}  // namespace
