// Reading the first touch as a swipe or a tap, through the engine's input scripts.
#include "ClimberFixture.h"
#include "climber/PlayerTouchScript.h"
#include "platform/engine/Time.h"

namespace {

// What a gesture made of the hero: the leap it started (or the swipe trigger that lingers, as a
// swipe toward the wall the hero is on does), the small jump, or nothing.
std::string outcome(eng::Animator& a) {
    const std::string& s = a.currentStateName();
    if (s == "LeapLeft" || a.isTriggerSet("jumpLeft")) return "swipe left";
    if (s == "LeapRight" || a.isTriggerSet("jumpRight")) return "swipe right";
    if (s == "SmallJumpRight" || a.isTriggerSet("smallJumpRight")) return "tap";
    return "none";
}

}  // namespace

// A 1000 x 2000 screen shows 5 x 10 world units, so the swipe threshold is exactly 8 pixels.
TEST_F(ClimberTest, GestureTable) {
    struct Row {
        const char* what;
        const char* script;
        const char* expected;
    } rows[] = {
        {"a drag exactly at the threshold is no swipe; its release is a tap", "1 down 500 1000\n2 move 492 1000\n4 up",
         "tap"},
        {"a fraction of a pixel more is a swipe", "1 down 500 1000\n2 move 491.75 1000\n4 up", "swipe left"},
        {"a drag to the right on the right wall still fires jumpRight", "1 down 500 1000\n2 move 520 1000\n3 up",
         "swipe right"},
        {"a purely vertical drag is a swipe to the left", "1 down 500 1000\n2 move 500 980\n3 up", "swipe left"},
        {"a touch held still for five seconds is a tap", "1 down 500 1000\n300 up", "tap"},
        {"a drag that comes back before passing the threshold is a tap",
         "1 down 500 1000\n2 move 506 1000\n3 move 500 1000\n5 up", "tap"},
        {"a cancelled touch counts as a release", "1 down 500 1000\n3 cancel", "tap"},
        // A slow or uneven frame can hold several of a finger's events: the gesture reads as it
        // would at a high frame rate.
        {"a drag past the threshold in the frame the finger goes down is a swipe",
         "1 down 500 1000\n1 move 480 1000\n3 up", "swipe left"},
        {"a swipe lifted in the frame its drag passes the threshold is a swipe",
         "1 down 500 1000\n2 move 480 1000\n2 up", "swipe left"},
        {"a flick that goes down, travels and lifts within one frame is a swipe",
         "1 down 500 1000\n1 move 520 1000\n1 up", "swipe right"},
        {"a tap that shifts less than the threshold as it lifts is a tap", "1 down 500 1000\n2 move 505 1000\n2 up",
         "tap"},
        {"a tap that shifts less than the threshold within one frame is a tap",
         "1 down 500 1000\n1 move 494 1000\n1 up", "tap"},
    };
    for (const FrameSteps& fs : kFrameSteps)
        for (const Row& r : rows) {
            SCOPED_TRACE(std::string(fs.name) + ": " + r.what);
            start(1000, 2000);
            quietWorld();  // no rock ends the climb while a finger is held
            ASSERT_FLOAT_EQ(zundo().screenSwipeDelta, 8.0f);
            input(r.script);
            int last = 0;
            for (const char* p = r.script; *p; ++p)
                if (p == r.script || p[-1] == '\n') last = std::atoi(p);
            for (int i = 0; i <= last + 1; ++i) step(fs);
            EXPECT_EQ(outcome(anim()), r.expected);
            if (std::string(r.expected) != "tap") {
                // The swipe cleared the tap: lifting the finger afterwards made no small jump.
                EXPECT_FALSE(anim().isTriggerSet("smallJumpRight"));
                EXPECT_FALSE(ZundoState::tapRequested);
            }
            EXPECT_FALSE(ZundoState::isDragging);
        }
}

TEST_F(ClimberTest, OnlyTheFirstFingerIsRead) {
    using PE = eng::PointerEvent;
    // Finger 0 holds still while finger 1 drags far: no swipe; lifting finger 0 is a tap.
    e->input().queue({PE::Down, 0, 540, 1000});
    frames(1);
    e->input().queue({PE::Down, 1, 300, 1200});
    frames(1);
    e->input().queue({PE::Move, 1, 100, 1200});
    frames(2);
    EXPECT_EQ(outcome(anim()), "none");
    e->input().queue({PE::Up, 0, 540, 1000});
    frames(2);
    EXPECT_EQ(outcome(anim()), "tap");
    e->input().queue({PE::Up, 1, 100, 1200});
    untilClimbing();

    // The other way round: the first finger's drag is a swipe whatever the second one does.
    e->input().queue({PE::Down, 0, 540, 1000});
    e->input().queue({PE::Down, 1, 300, 1200});
    frames(1);
    e->input().queue({PE::Move, 0, 400, 1000});
    frames(2);
    EXPECT_EQ(outcome(anim()), "swipe left");
}

TEST_F(ClimberTest, NoSwipeWhileTimeStandsStillAndNoTapWhilePaused) {
    e->setTimeScale(0);
    input("1 down 540 1000\n2 move 400 1000\n3 move 300 1000");
    frames(5);
    EXPECT_EQ(outcome(anim()), "none");
    EXPECT_TRUE(ZundoState::isDragging);  // the drag is still measured; it only may not fire
    // Released without ever counting as a swipe, the touch is a tap.
    input("1 up");
    frames(2);
    EXPECT_EQ(outcome(anim()), "tap");
    e->setTimeScale(1);
    ASSERT_TRUE(until([&] { return state() == "SmallJumpRight"; }, 5));
    ASSERT_TRUE(untilClimbing());
    ASSERT_FALSE(anim().isTriggerSet("smallJumpRight"));

    GamePlayControllerState::pausePressed = true;
    input("1 tap");
    frames(4);
    EXPECT_EQ(outcome(anim()), "none");
    EXPECT_FALSE(ZundoState::isDragging);

    GamePlayControllerState::pausePressed = false;  // the same tap counts once the pause is over
    input("1 tap");
    frames(3);
    EXPECT_EQ(outcome(anim()), "tap");
}

TEST_F(ClimberTest, TheTapChoosesTheSmallJumpOfTheWall) {
    quietWorld();
    input("1 swipe left");
    ASSERT_TRUE(until([&] { return state() == "ClimbLeft"; }, 120));
    input("1 tap");
    frames(3);
    EXPECT_EQ(state(), "SmallJumpLeft");
    EXPECT_FALSE(anim().isTriggerSet("smallJumpRight"));
}

// The self-contained reader, on an object of its own with a state machine that only holds the
// four gesture triggers (so a fired trigger stays visible).
TEST(PlayerTouchScriptTest, SwipesAndTaps) {
    struct Row {
        const char* what;
        const char* script;
        const char* trigger;  // the one trigger set afterwards, "" for none
    } rows[] = {
        {"five pixels is still a tap", "1 down 500 1000\n2 move 505 1000\n3 up", "smallJumpRight"},
        {"six pixels to the left is a swipe left", "1 down 500 1000\n2 move 494 1000\n3 up", "jumpLeft"},
        {"six pixels to the right is a swipe right", "1 down 500 1000\n2 move 506 1000\n3 up", "jumpRight"},
        {"a vertical drag swipes neither way and leaves no tap", "1 down 500 1000\n2 move 500 980\n3 up", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        eng::EngineConfig cfg;
        cfg.screenWidth = 1000;
        cfg.screenHeight = 2000;
        eng::Engine e(cfg);
        auto ctrl = std::make_shared<eng::Controller>();
        ctrl->name = "gestures";
        ctrl->states.push_back({"Hold", nullptr, false, 1});
        ctrl->triggers = {"jumpLeft", "jumpRight", "smallJumpLeft", "smallJumpRight"};
        e.addController("gestures", ctrl);
        e.registerScene("Touch", [](eng::Engine& en) {
            eng::GameObject* o = en.createObject("Reader");
            eng::Animator& a = o->addAnimator();
            a.setController(en.findController("gestures"));
            ASSERT_NE(o->addScript<PlayerTouchScript>(), nullptr);
        });
        e.loadScene("Touch");
        ZundoState::xZundoPos = 1;
        std::vector<eng::ScriptEvent> ev;
        std::string err;
        ASSERT_TRUE(eng::parseInputScript(r.script, "test", ev, err)) << err;
        e.input().setScript(std::move(ev));
        for (int i = 0; i < 6; ++i) e.runFrame(1.0f / 60);
        eng::Animator& a = *eng::World::find("/Reader")->animator();
        for (const char* t : {"jumpLeft", "jumpRight", "smallJumpLeft", "smallJumpRight"})
            EXPECT_EQ(a.isTriggerSet(t), std::string(t) == r.trigger) << t;
        EXPECT_EQ(PlayerTouchScriptState::xZundoPos, 1.0f);  // copied every physics step
    }
}
