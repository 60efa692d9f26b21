// The gameplay controller over the real gameplay scene: labels, score ticks, best height,
// pause and resume, game over, play again and the music.
#include <string>
#include <vector>

#include "RunFixture.h"
#include "core/StoreKeys.h"
#include "platform/animation/Animator.h"
#include "platform/engine/Time.h"
#include "run/AudioController.h"
#include "run/GamePlayController.h"

namespace {

class ControllerTest : public RunFixture {
protected:
    void play(int settle = 1) {
        e->loadScene("GamePlay");
        frames(settle);
    }
    GamePlayController& ctl() { return *GamePlayControllerState::istance.get(); }
    int& score() { return GamePlayControllerState::score; }
    float wallY() { return obj("/Walls/Segment00")->worldPosition().y; }
};

TEST_F(ControllerTest, FreshStoreShowsLevelOneBestZeroAndStoresTheLevelOneProgress) {
    play();
    EXPECT_EQ(text("/Canvas/HighScore"), "BEST: 0");
    EXPECT_EQ(text("/Canvas/LevelText"), "Lv1");
    EXPECT_EQ(text("/Canvas/LivesPanel/LivesText"), "x 1");
    EXPECT_FALSE(active("/Canvas/PausePanel"));
    EXPECT_FALSE(active("/Canvas/EndPanel"));
    EXPECT_FALSE(active("/Canvas/StartFader"));
    EXPECT_FALSE(active("/Canvas/GamePlayHighScoreText"));
    const auto& ints = e->store().ints();
    EXPECT_EQ(ints.count("level"), 0u);
    EXPECT_EQ(e->store().getInt(storekeys::LevelStep), 900);
    EXPECT_EQ(e->store().getInt(storekeys::ExperienceToNextLevel), 900);
    EXPECT_EQ(e->store().getFloat(storekeys::PowerJumpBonus3), 1.0f);
    EXPECT_EQ(e->store().getFloat(storekeys::PowerJumpBonus6), 2.0f);
    EXPECT_EQ(e->store().getFloat(storekeys::PowerJumpBonus9), 7.0f);
}

TEST_F(ControllerTest, StoredProgressSetsTheLabels) {
    struct Row { int level, best; const char* lv; const char* bestText; };
    for (const Row& r : {Row{0, 0, "Lv1", "BEST: 0"}, Row{4, 120, "Lv4", "BEST: 120"}, Row{10, 7, "Lv10", "BEST: 7"}}) {
        SCOPED_TRACE(r.lv);
        makeEngine(1080, 1920);
        if (r.level) e->store().setInt(storekeys::Level, r.level);
        e->store().setInt(storekeys::HighScore, r.best);
        play();
        EXPECT_EQ(text("/Canvas/LevelText"), r.lv);
        EXPECT_EQ(text("/Canvas/HighScore"), r.bestText);
    }
}

// The height counts 30 a second of game time whatever the frames are: steady at 30 to 144 Hz,
// uneven, or with long hitches (which count the ticks they span); a best height stepped over
// inside one long frame still shows its title; nothing counts at time scale 0.
TEST_F(ControllerTest, ScoreCountsThirtyASecondOfGameTimeAtEveryFrameStep) {
    struct Steps {
        const char* name;
        std::vector<float> dts;
    } rows[] = {
        {"30 Hz", {1 / 30.f}},
        {"60 Hz", {1 / 60.f}},
        {"120 Hz", {1 / 120.f}},
        {"144 Hz", {1 / 144.f}},
        {"jittery", {1 / 60.f, 1 / 45.f, 1 / 144.f, 1 / 30.f, 1 / 90.f, 0.04f, 1 / 120.f}},
        {"8-60 ms", {0.008f, 0.06f, 0.023f, 0.041f, 0.012f, 0.055f}},
        {"hitches", {1 / 60.f, 1 / 60.f, 0.25f, 1 / 60.f, 0.11f}},
    };
    for (const Steps& r : rows) {
        SCOPED_TRACE(r.name);
        makeEngine(1080, 1920);
        e->store().setInt(storekeys::HighScore, 100);
        play();
        LifeHandlerState::health = 1000;  // the rocks that come down meanwhile cost no climb
        const int before = score();
        const double from = e->gameTime();
        bool titleSeen = false;
        for (size_t i = 0; e->gameTime() - from < 8; ++i) {
            frames(1, r.dts[i % r.dts.size()]);
            if (active("/Canvas/GamePlayHighScoreText") && !titleSeen) {
                titleSeen = true;
                EXPECT_GE(score(), 100);
            }
        }
        const double counted = (e->gameTime() - from) * 30;
        EXPECT_NEAR(score() - before, counted, 1.0);
        EXPECT_EQ(text("/Canvas/ScorePanel/ScoreText"), std::to_string(score()));
        EXPECT_TRUE(titleSeen) << "the best height of 100 was passed without its title";

        eng::Time::setScale(0);
        const int paused = score();
        frames(30, r.dts[0]);
        EXPECT_EQ(score(), paused);
    }
}

TEST_F(ControllerTest, LongHeightsStayClearOfTheLabelsBesideThemOnEveryScreen) {
    // Advances of DejaVu Sans Bold per font size (a property of the font, not of our code): a
    // digit, and the widest labels beside the numbers.
    constexpr float kDigit = 0.696f, kBest = 3.59f /* "BEST: " */, kPower = 4.07f, kCounter = 1.61f /* "(6)" */;
    struct Screen { int w, h; };
    for (Screen sc : {Screen{1080, 1920}, Screen{1080, 2340}, Screen{1080, 1440}}) {
        for (int n : {7, 1234, 12345, 123456}) {
            SCOPED_TRACE(std::to_string(sc.w) + "x" + std::to_string(sc.h) + " height " + std::to_string(n));
            makeEngine(sc.w, sc.h);
            e->store().setInt(storekeys::HighScore, n);
            // The sizes the scene draws the labels with, before the controller fits them.
            e->loadScene("GamePlay");
            ASSERT_TRUE(obj("/Canvas/ScorePanel/ScoreText") && obj("/Canvas/HighScore"));
            const float scoreBase = obj("/Canvas/ScorePanel/ScoreText")->text()->fontSize;
            const float bestBase = obj("/Canvas/HighScore")->text()->fontSize;
            frames(1);
            const float width = 1920.0f * sc.w / sc.h, mid = width / 2;
            score() = n - 1;
            frames(2);
            ASSERT_EQ(text("/Canvas/ScorePanel/ScoreText"), std::to_string(score()));
            ASSERT_EQ(text("/Canvas/HighScore"), "BEST: " + std::to_string(n));
            const eng::Text& sc1 = *obj("/Canvas/ScorePanel/ScoreText")->text();
            const eng::Text& best = *obj("/Canvas/HighScore")->text();
            const float digits = static_cast<float>(std::to_string(score()).size());
            const float bestDigits = static_cast<float>(std::to_string(n).size());
            // The score's row: "Lv"/"POWER" on the left (from x 44), the pause button on the right.
            const float scoreHalf = kDigit * sc1.fontSize * digits / 2;
            EXPECT_GT(mid - scoreHalf, 44 + kPower * 44) << "runs into POWER";
            EXPECT_LT(mid + scoreHalf, width - 44 - 130) << "runs into the pause button";
            // The best's row: the "(n)" counter on the left (from x 148), the heart on the right.
            const float bestHalf = (kBest + kDigit * bestDigits) * best.fontSize / 2;
            EXPECT_GT(mid - bestHalf, 148 + kCounter * 60) << "runs into the counter";
            EXPECT_LT(mid + bestHalf, width - 262) << "runs into the heart";
            // Labels only ever shrink to fit; short numbers keep the size the HUD is drawn with.
            EXPECT_LE(sc1.fontSize, scoreBase);
            EXPECT_LE(best.fontSize, bestBase);
            if (n < 1000) {
                EXPECT_EQ(sc1.fontSize, scoreBase);
            }
        }
    }
}

TEST_F(ControllerTest, NewBestTitleShowsOnTheTickThatEqualsTheBest) {
    e->store().setInt(storekeys::HighScore, 20);
    play();
    ASSERT_TRUE(until([&] { return score() == 19; }, 120));
    EXPECT_FALSE(active("/Canvas/GamePlayHighScoreText"));
    ASSERT_TRUE(until([&] { return score() == 20; }, 5));
    EXPECT_TRUE(active("/Canvas/GamePlayHighScoreText"));
    EXPECT_FALSE(GamePlayControllerState::canHighScore);
}

TEST_F(ControllerTest, WithNoStoredBestTicksNeverShowTheTitle) {
    play();
    frames(90);
    EXPECT_GT(score(), 0);
    EXPECT_FALSE(active("/Canvas/GamePlayHighScoreText"));
    EXPECT_TRUE(GamePlayControllerState::canHighScore);
}

TEST_F(ControllerTest, PowerJumpBonusMatchesThePushCountTruncated) {
    play();
    struct Row { int pushes; int added; };
    ZundoState::powerJumpBonus3 = 1.9f;
    ZundoState::powerJumpBonus6 = 4.0f;
    ZundoState::powerJumpBonus9 = 9.0f;
    for (const Row& r : {Row{3, 1}, Row{6, 4}, Row{9, 9}, Row{4, 0}, Row{0, 0}, Row{12, 0}}) {
        SCOPED_TRACE(r.pushes);
        ZundoState::touchobst = r.pushes;
        score() = 100;
        ctl().PowerJumpScore();
        EXPECT_EQ(score(), 100 + r.added);
    }
}

// A power jump that steps over the best shows the title when it ends; one that only reaches it
// does not (a tie is no new best, here as at the end of the run).
TEST_F(ControllerTest, PowerJumpSteppingOverTheBestShowsTheTitleWhenItEnds) {
    struct Row {
        int from, to;
        bool title;
    } rows[] = {{118, 125, true}, {113, 120, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.from) + " to " + std::to_string(r.to) + " over a best of 120");
        makeEngine(1080, 1920);
        e->store().setInt(storekeys::HighScore, 120);
        play();
        score() = r.from;
        ZundoState::touchobst = 9;
        ZundoState::powerJumpBonus9 = 7;
        ctl().PowerJumpScore();
        EXPECT_EQ(score(), r.to);
        EXPECT_FALSE(active("/Canvas/GamePlayHighScoreText"));
        ctl().CheckHighScoreAfterPowerJump();
        EXPECT_EQ(active("/Canvas/GamePlayHighScoreText"), r.title);
        EXPECT_EQ(GamePlayControllerState::canHighScore, !r.title);
    }
}

TEST_F(ControllerTest, PowerJumpCounterLabels) {
    play();
    ZundoState::touchobst = 2;
    ZundoState::obstToTouch = 3;
    ctl().PowerJumpHandler();
    EXPECT_EQ(text("/Canvas/PowerJumpPanel/ObstTouched"), "2");
    EXPECT_EQ(text("/Canvas/PowerJumpPanel/ObstToTouch"), "(3)");
}

TEST_F(ControllerTest, EndOfRunSavesOnlyAStrictlyHigherBest) {
    e->store().setInt(storekeys::HighScore, 50);
    play();
    e->store().flush();
    score() = 50;  // a tie
    ctl().CheckHighScore();
    EXPECT_FALSE(e->store().dirty());
    EXPECT_EQ(text("/Canvas/HighScore"), "BEST: 50");
    EXPECT_TRUE(GamePlayControllerState::canHighScore);

    score() = 51;
    ctl().CheckHighScore();
    ctl().SetEndScoreText();
    EXPECT_EQ(e->store().getInt(storekeys::HighScore), 51);
    EXPECT_EQ(text("/Canvas/HighScore"), "BEST: 51");
    EXPECT_EQ(text("/Canvas/EndPanel/Box/EndScore"), "HEIGHT:  51");
    EXPECT_FALSE(GamePlayControllerState::canHighScore);
}

TEST_F(ControllerTest, PausegameDoesNothingWithoutAFingerOverUi) {
    play(10);
    ctl().Pausegame();  // no touches at all (a mouse click)
    EXPECT_FALSE(GamePlayControllerState::pausePressed);
    input("1 down 540 1300");  // a finger on the play field
    frames(1);
    ASSERT_EQ(eng::Input::touchCount(), 1);
    ctl().Pausegame();
    EXPECT_FALSE(GamePlayControllerState::pausePressed);
    EXPECT_FALSE(active("/Canvas/PausePanel"));
    EXPECT_TRUE(active("/Canvas/PauseButton"));
}

TEST_F(ControllerTest, PauseCycleFreezesAfterPauseTimeAndResumesAtTheRampedSpeed) {
    play(30);
    e->audio().clearRecorded();
    input("1 press PauseButton");
    frames(2);
    ASSERT_TRUE(GamePlayControllerState::pausePressed);
    EXPECT_TRUE(active("/Canvas/PausePanel"));
    EXPECT_FALSE(active("/Canvas/PauseButton"));
    EXPECT_FALSE(GamePlayControllerState::keepPlaying);
    EXPECT_EQ(countAudio("/AudioController", "", eng::AudioEvent::Stop), 1);
    EXPECT_EQ(countAudio("/GamePlayController", "run_click", eng::AudioEvent::Play), 1);

    // Until the opening calls PauseTime the world goes on.
    int s0 = score();
    float y0 = wallY();
    frames(4);
    EXPECT_EQ(eng::Time::scale(), 1.0f);
    EXPECT_GT(score(), s0);
    EXPECT_LT(wallY(), y0);

    ASSERT_TRUE(until([] { return eng::Time::scale() == 0; }, 30));
    s0 = score();
    y0 = wallY();
    frames(60);
    EXPECT_EQ(score(), s0);
    EXPECT_EQ(wallY(), y0);

    input("1 down 540 1750\n2 up");  // on the dimmed panel, away from its buttons
    frames(3);
    EXPECT_TRUE(active("/Canvas/PausePanel"));
    EXPECT_FALSE(ZundoState::tapRequested);

    MountainsMoverState::timeScale = 1.1f;  // as the difficulty ramp left it
    input("1 press ResumeButton");
    ASSERT_TRUE(until([&] { return !active("/Canvas/PausePanel"); }, 60));
    EXPECT_TRUE(GamePlayControllerState::keepPlaying);
    EXPECT_FALSE(GamePlayControllerState::pausePressed);
    EXPECT_FLOAT_EQ(eng::Time::scale(), 1.1f);
    EXPECT_TRUE(active("/Canvas/PauseButton"));
    EXPECT_EQ(countAudio("/AudioController", "run_music", eng::AudioEvent::Play), 1);

    // The tap made while paused never becomes a small jump.
    for (int i = 0; i < 40; ++i) {
        frames(1);
        std::string st = obj("/Hero")->animator()->currentStateName();
        ASSERT_EQ(st.find("SmallJump"), std::string::npos) << "frame " << i;
    }
    s0 = score();
    frames(10);
    EXPECT_GT(score(), s0);
}

TEST_F(ControllerTest, ATapAtTheCentreResumesAndPlaysAgain) {
    // A finger's tap at the centre of the screen: the centre of the pause panel is its resume
    // control, the centre of the end panel its play-again control.
    play(30);
    input("1 press PauseButton");
    ASSERT_TRUE(until([] { return eng::Time::scale() == 0; }, 40));
    input("1 tap");
    ASSERT_TRUE(until([&] { return !active("/Canvas/PausePanel"); }, 60));
    EXPECT_GT(eng::Time::scale(), 0);

    ctl().GameOver();
    frames(60);  // the panel's opening
    const int before = score();
    input("1 tap");
    frames(3);
    EXPECT_LT(score(), before);  // a new run
    EXPECT_TRUE(active("/Canvas/StartFader"));
}

// Space is the small jump and nothing else: hit while a panel shows (the jump key kept
// pressed as the hero falls), it neither resumes nor plays again; Enter does. In the climb it
// makes the hero hop. At every frame step.
TEST_F(ControllerTest, SpaceOnlyJumpsEnterConfirmsThePanels) {
    for (const FrameSteps& st : kFrameSteps) {
        SCOPED_TRACE(st.name);
        useSteps(st);
        play(30);  // a new climb in the same engine
        input("1 key space");
        EXPECT_TRUE(stepUntil([&] { return obj("/Hero")->animator()->currentStateName() == "SmallJumpRight"; }, 30));
        ASSERT_TRUE(stepUntil([&] { return obj("/Hero")->animator()->currentStateName() == "ClimbRight"; }, 200));

        input("1 press PauseButton");
        ASSERT_TRUE(stepUntil([] { return eng::Time::scale() == 0; }, 80));
        input("1 key space\n3 key space\n");
        step(20);
        EXPECT_TRUE(active("/Canvas/PausePanel")) << "Space resumed";
        EXPECT_EQ(eng::Time::scale(), 0);
        input("1 key enter");
        EXPECT_TRUE(stepUntil([&] { return !active("/Canvas/PausePanel"); }, 80)) << "Enter did not resume";

        ctl().GameOver();
        eng::GameObject* panel = obj("/Canvas/EndPanel");
        ASSERT_TRUE(stepUntil([&] { return panel->animator()->currentStateName() == "PlayAgainAnim"; }, 400));
        input("1 key space\n4 key space\n");
        step(20);
        EXPECT_FALSE(GamePlayControllerState::playAgainFadeOut) << "Space played again";
        EXPECT_EQ(obj("/Canvas/EndPanel"), panel) << "the scene was reloaded";
        EXPECT_TRUE(panel->activeInHierarchy());
        input("1 key enter");
        EXPECT_TRUE(stepUntil([&] { return obj("/Canvas/EndPanel") != panel; }, 10)) << "Enter did not play again";
    }
}

TEST_F(ControllerTest, GameOverOpensTheEndPanelAndStopsTheMusic) {
    play(5);
    e->audio().clearRecorded();
    ctl().DeactivateScorePanel();
    ctl().GameOver();
    EXPECT_TRUE(active("/Canvas/EndPanel"));
    EXPECT_FALSE(active("/Canvas/ScorePanel"));
    for (const char* p : {"/Canvas/PausePanel", "/Canvas/PowerJumpPanel", "/Canvas/PauseButton", "/Canvas/LivesPanel"})
        EXPECT_FALSE(active(p)) << p;
    EXPECT_FALSE(GamePlayControllerState::canHighScore);
    EXPECT_EQ(countAudio("/AudioController", "", eng::AudioEvent::Stop), 1);
}

TEST_F(ControllerTest, IntroSoundOnlyWhenNotComingFromTheMenu) {
    GamePlayLoaderState::startFromMenu = true;
    play();
    EXPECT_EQ(countAudio("/AudioController", "run_intro", eng::AudioEvent::OneShot), 0);

    ctl().PlayAgain();
    EXPECT_FALSE(GamePlayLoaderState::startFromMenu);
    frames(2);  // the switch happens at the end of the frame
    int intro = 0;
    for (const auto& a : audio())
        if (a.player == "/AudioController" && a.clip == "run_intro" && a.kind == eng::AudioEvent::OneShot) {
            ++intro;
            EXPECT_FLOAT_EQ(a.volume, 0.7f);
        }
    EXPECT_EQ(intro, 1);
}

TEST_F(ControllerTest, PlayAgainShowsTheStartFaderOnce) {
    play();
    EXPECT_FALSE(active("/Canvas/StartFader"));
    frames(60);
    ctl().PlayAgain();
    frames(2);
    EXPECT_LE(GamePlayControllerState::score, 1);  // a fresh run
    EXPECT_TRUE(active("/Canvas/StartFader"));
    EXPECT_FALSE(GamePlayControllerState::playAgainFadeOut);
    EXPECT_TRUE(until([&] { return !active("/Canvas/StartFader"); }, 120));  // its fade ends it
    e->loadScene("GamePlay");  // entered any other way
    frames(1);
    EXPECT_FALSE(active("/Canvas/StartFader"));
}

// A real power jump: the music drops to 0.05 while the world rushes, whatever it was before,
// and comes back to 0.3 as the world slows down, at any frame step.
TEST_F(ControllerTest, MusicVolumeAroundAPowerJump) {
    for (float dt : {1 / 30.f, 1 / 60.f, 1 / 120.f}) {
        SCOPED_TRACE("dt " + std::to_string(dt));
        makeEngine(1080, 1920);
        ZundoState::addEnvironmentSpeed = false;
        play();
        eng::AudioPlayer& music = *AudioControllerState::istance->audioSource;
        music.setVolume(0.9f);
        ZundoState::touchobst = 3;  // the next small jump fires the first power jump
        input("1 tap");
        ASSERT_TRUE(until([] { return ZundoState::addEnvironmentSpeed; }, static_cast<int>(1 / dt), dt));
        int fast = 0;
        for (; ZundoState::addEnvironmentSpeed && fast < static_cast<int>(5 / dt); ++fast) {
            ASSERT_FLOAT_EQ(music.volume, 0.05f) << "frame " << fast << " of the rush";
            frames(1, dt);
        }
        EXPECT_FALSE(ZundoState::addEnvironmentSpeed);
        EXPECT_FLOAT_EQ(music.volume, 0.3f);
    }
}

}  // namespace
