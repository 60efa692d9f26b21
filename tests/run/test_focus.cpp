// The climb pauses when the game leaves the front (window hidden, minimized, focus elsewhere):
// the pause panel the pause control opens, once per time away, never in the fall or at the end
// panel; a run that starts while the game is away pauses at once.
#include <string>
#include <vector>

#include "RunFixture.h"
#include "core/Tags.h"
#include "platform/engine/Time.h"
#include "run/GamePlayController.h"
#include "world/ObjectPooler.h"

namespace {

class FocusTest : public RunFixture {
protected:
    void play(int settle = 30) {
        e->loadScene("GamePlay");
        frames(settle);
    }
    GamePlayController& ctl() { return *GamePlayControllerState::istance.get(); }
    bool paused() { return GamePlayControllerState::pausePressed && active("/Canvas/PausePanel"); }
};

// The frame steps a window meets: 30, 60 and 120 Hz, and a jittery mix with hitches.
struct Steps {
    const char* name;
    std::vector<float> dts;  // cycled
};
const Steps kSteps[] = {
    {"1/30", {1.0f / 30}},
    {"1/60", {1.0f / 60}},
    {"1/120", {1.0f / 120}},
    {"jitter", {1.0f / 60, 1.0f / 144, 0.05f, 1.0f / 90, 0.2f, 1.0f / 30}},
};

// The pause panel opened by leaving the front turns on in a frame's updates; its opening waits
// for its set-up, a frame later. The frame it turns on already shows it where the opening
// starts (clear, its box small), not at full size to pop back and grow on the next frame.
TEST_F(FocusTest, TheFrameAwayOpensThePanelWhereItsOpeningStarts) {
    for (const Steps& st : kSteps) {
        SCOPED_TRACE(st.name);
        input("1 focus gained");  // back in front for the next climb in the same engine
        e->runFrame(1.0f / 60);
        size_t k = 0;
        auto step = [&](int n) {
            for (int i = 0; i < n; ++i) e->runFrame(st.dts[k++ % st.dts.size()]);
        };
        e->loadScene("GamePlay");
        step(20);
        input("1 focus lost");
        step(1);
        ASSERT_TRUE(paused());
        eng::GameObject* box = obj("/Canvas/PausePanel/Box");
        EXPECT_EQ(obj("/Canvas/PausePanel")->image()->color.a, 0);
        EXPECT_EQ(box->localScale().x, 0.6f);
        step(1);
        EXPECT_GT(box->localScale().x, 0.6f) << "the opening plays";
    }
}

TEST_F(FocusTest, LeavingTheFrontOpensThePausePanelAndOnlyResumeEndsIt) {
    for (const Steps& st : kSteps) {
        SCOPED_TRACE(st.name);
        makeEngine(1080, 1920);
        size_t k = 0;
        auto step = [&](int n) {
            for (int i = 0; i < n; ++i) e->runFrame(st.dts[k++ % st.dts.size()]);
        };
        e->loadScene("GamePlay");
        step(20);
        ASSERT_FALSE(paused());
        e->audio().clearRecorded();

        input("1 focus lost");
        step(1);
        EXPECT_FALSE(eng::Input::hasFocus());
        ASSERT_TRUE(paused()) << "the first frame away opens the pause panel";
        EXPECT_FALSE(active("/Canvas/PauseButton"));
        EXPECT_FALSE(GamePlayControllerState::keepPlaying);
        EXPECT_EQ(countAudio("/AudioController", "", eng::AudioEvent::Stop), 1) << "the music stops";
        EXPECT_EQ(countAudio("/GamePlayController", "run_click", eng::AudioEvent::Play), 1);

        // The panel's opening stops game time in real time, whatever the frame rate.
        for (int i = 0; i < 400 && eng::Time::scale() != 0; ++i) step(1);
        ASSERT_EQ(eng::Time::scale(), 0.0f);
        const int s0 = GamePlayControllerState::score;
        step(40);
        EXPECT_EQ(GamePlayControllerState::score, s0) << "the run stands still while away";

        // Coming back shows the same panel; it is RESUME that goes on.
        input("1 focus gained");
        step(30);
        EXPECT_TRUE(paused());
        EXPECT_EQ(eng::Time::scale(), 0.0f);
        input("1 press ResumeButton");
        for (int i = 0; i < 400 && active("/Canvas/PausePanel"); ++i) step(1);
        EXPECT_FALSE(active("/Canvas/PausePanel"));
        EXPECT_GT(eng::Time::scale(), 0.0f);
        EXPECT_TRUE(active("/Canvas/PauseButton"));
        step(10);
        EXPECT_GT(GamePlayControllerState::score, s0);
    }
}

TEST_F(FocusTest, OncePerTimeAwayResumingWhileStillAwayKeepsPlaying) {
    // Without a window manager a click on the window may not bring the focus back: RESUME
    // pressed while still "away" must hold.
    play();
    input("1 focus lost");
    ASSERT_TRUE(until([] { return eng::Time::scale() == 0; }, 120));
    input("1 press ResumeButton");
    ASSERT_TRUE(until([&] { return !active("/Canvas/PausePanel"); }, 120));
    frames(60);
    EXPECT_FALSE(paused()) << "the same time away paused once already";
    EXPECT_GT(eng::Time::scale(), 0.0f);

    // Back to the front and away again: a new time away, a new pause.
    input("1 focus gained\n20 focus lost");
    frames(21);
    EXPECT_TRUE(paused());
}

TEST_F(FocusTest, LeavingWhileThePanelClosesPausesAgainOnceTheRunGoesOn) {
    play();
    input("1 press PauseButton");
    ASSERT_TRUE(until([] { return eng::Time::scale() == 0; }, 120));
    input("1 press ResumeButton\n3 focus lost");  // away during the panel's exit
    ASSERT_TRUE(until([&] { return !GamePlayControllerState::pausePressed; }, 120));
    frames(2);
    EXPECT_TRUE(paused()) << "the run must not go on unseen after the exit";
}

TEST_F(FocusTest, ARunThatStartsAwayPausesOnItsFirstFrame) {
    // The menu's intro ran out behind another window: the climb it opens waits.
    e->setFocused(false);
    e->loadScene("GamePlay");
    frames(1);
    EXPECT_TRUE(paused());
    EXPECT_LE(GamePlayControllerState::score, 1);
}

TEST_F(FocusTest, NeverInTheFallAtTheEndPanelOrOverAnotherPause) {
    enum When { Fall, EndPanel, Paused };
    struct Row {
        const char* name;
        When when;
    };
    for (const Row& r : {Row{"the fall after the last life", Fall}, Row{"the end panel", EndPanel},
                         Row{"a pause already open", Paused}}) {
        SCOPED_TRACE(r.name);
        makeEngine(1080, 1920);
        play();
        switch (r.when) {
            case Fall: {
                // A big rock on the hero ends the run: the hero falls before the end panel opens.
                const eng::Vec3 h = obj("/Hero")->worldPosition();
                ObjectPoolerState::Istance->SpawnFromPool(tags::BigObstacle, {h.x, h.y + 1.2f, 0}, 0);
                ASSERT_TRUE(until([] { return LifeHandlerState::health <= 0; }, 120));
                ASSERT_FALSE(active("/Canvas/EndPanel"));
                ASSERT_TRUE(active("/Canvas/PauseButton"));
                break;
            }
            case EndPanel: ctl().GameOver(); break;
            case Paused:
                input("1 press PauseButton");
                frames(3);
                ASSERT_TRUE(paused());
                break;
        }
        e->audio().clearRecorded();
        input("1 focus lost");
        frames(5);
        EXPECT_EQ(active("/Canvas/PausePanel"), r.when == Paused);
        EXPECT_EQ(GamePlayControllerState::pausePressed, r.when == Paused);
        EXPECT_EQ(countAudio("/GamePlayController", "run_click", eng::AudioEvent::Play), 0) << "no pause of its own";
    }
}

TEST_F(FocusTest, AMalformedFocusLineNamesItsLine) {
    std::vector<eng::ScriptEvent> ev;
    std::string err;
    EXPECT_FALSE(eng::parseInputScript("1 tap\n2 focus away\n", "in.txt", ev, err));
    EXPECT_EQ(err, "in.txt:2: focus must be 'lost' or 'gained', got 'away'");
    EXPECT_FALSE(eng::parseInputScript("3 focus\n", "in.txt", ev, err));
    EXPECT_EQ(err, "in.txt:1: missing arguments, expected 'FRAME focus lost|gained'");
}

}  // namespace
