// Time: frame deltas, the fixed physics step, routines and scheduled calls under time scales.
#include <gtest/gtest.h>

#include <cmath>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/core/Registry.h"
#include "platform/engine/Time.h"

using namespace eng;

namespace {

// Shared by the TmCounter scripts of whichever engine is running, so a test that builds its own
// engine must reset it first.
int gSteps = 0;
std::vector<std::string> gEvents;  // "frame:event"

// The frame prefix lets one string check both order and timing: "5:waited" means the wait ended
// during frame 5.
void event(const std::string& what) { gEvents.push_back(std::to_string(Time::frame()) + ":" + what); }

class TmCounter : public Script {
public:
    static constexpr const char* kClassName = "TmCounter";
    void onPhysicsStep() override { ++gSteps; }
};
ZUNDO_SCRIPT(TmCounter) {}

// Starts a routine at set-up: a wait of `wait` seconds, then one frame, then done.
class TmWaiter : public Script {
public:
    static constexpr const char* kClassName = "TmWaiter";
    // Read when Run reaches its first co_await, which happens in frame 1, so a test may still
    // change it after addScript. The default is 4/64, exact in binary.
    float wait = 0.0625f;
    void onSetUp() override { startRoutine(Run()); }
    Routine Run() {
        event("start");
        co_await waitSeconds(wait);
        event("waited");
        co_await nextFrame();
        event("next");
    }
    void Ping() { event("ping"); }
    void Tick() { event("tick"); }
};
// invoke and invokeRepeating find their target by string, so a method must be listed here under
// the name the tests pass.
ZUNDO_SCRIPT(TmWaiter) { r.method("Ping", &TmWaiter::Ping).method("Tick", &TmWaiter::Tick); }

// A routine whose object is switched off while it waits.
class TmStopper : public Script {
public:
    static constexpr const char* kClassName = "TmStopper";
    void onSetUp() override { startRoutine(Loop()); }
    Routine Loop() {
        // The endless loop logs once per frame for as long as the routine lives, so a gap in the
        // "loop" events shows when it stopped.
        for (;;) {
            event("loop");
            co_await nextFrame();
        }
    }
};
ZUNDO_SCRIPT(TmStopper) {}

// A routine that meets an empty reference after one frame.
class TmFaulty : public Script {
public:
    static constexpr const char* kClassName = "TmFaulty";
    // Nothing assigns this, so it is still empty when Run uses it in frame 2.
    ObjRef missing;
    void onSetUp() override { startRoutine(Run()); }
    Routine Run() {
        event("before");
        co_await nextFrame();
        missing->setActive(true);
        // If this event shows up, the routine carried on past the empty reference instead of
        // ending there.
        event("unreachable");
    }
};
ZUNDO_SCRIPT(TmFaulty) {}

struct TimeTest : ::testing::Test {
    Engine engine{EngineConfig{}};
    void SetUp() override {
        gSteps = 0;
        gEvents.clear();
    }
    // Builds a one-object scene around the script registered under cls. The builder writes to a
    // local by reference, so this relies on loadScene running it before returning.
    GameObject* scene(const char* cls) {
        GameObject* made = nullptr;
        engine.registerScene("T", [&](Engine& e) {
            made = e.createObject("O");
            made->addScript(cls);
        });
        engine.loadScene("T");
        return made;
    }
    // Returns the steps taken in each frame as differences of gSteps, so the scene must already
    // hold a TmCounter.
    std::vector<int> stepsPerFrame(float dt, int frames) {
        std::vector<int> out;
        for (int i = 0; i < frames; ++i) {
            const int before = gSteps;
            engine.runFrame(dt);
            out.push_back(gSteps - before);
        }
        return out;
    }
};

TEST_F(TimeTest, FirstFrameIsFrameOneAndDeltasAreCappedAndScaled) {
    scene("TmCounter");
    // Loading a scene does not count as a frame.
    EXPECT_EQ(engine.frameCount(), 0);
    engine.runFrame(1.0f);
    EXPECT_EQ(engine.frameCount(), 1);
    EXPECT_FLOAT_EQ(Time::unscaledDelta(), 0.333f);
    EXPECT_FLOAT_EQ(Time::delta(), 0.333f);
    Time::setScale(0.5f);
    engine.runFrame(0.1f);
    EXPECT_FLOAT_EQ(Time::delta(), 0.05f);
    // Scaled time is 0.333 + 0.1 * 0.5 = 0.383, while unscaled time is 0.333 + 0.1 = 0.433. The
    // tolerance absorbs float rounding in the sums.
    EXPECT_NEAR(Time::time(), 0.383, 1e-6);
    EXPECT_NEAR(Time::unscaledTime(), 0.433, 1e-6);
    engine.runFrame(-1.0f);  // a clock that went backwards counts as no time
    EXPECT_EQ(Time::unscaledDelta(), 0.0f);
    // Nor does a time scale below 0 (or not a number) run game time backwards.
    for (float bad : {-1.0f, std::nanf("")}) {
        Time::setScale(bad);
        EXPECT_EQ(Time::scale(), 0.0f);
        const double before = Time::time();
        engine.runFrame(0.1f);
        EXPECT_EQ(Time::delta(), 0.0f);
        EXPECT_EQ(Time::time(), before);
    }
}

TEST_F(TimeTest, PhysicsStepsFollowGameTime) {
    struct Case {
        float dt, scale;
        int frames;
        std::vector<int> pattern;
    };
    // The patterns follow from a 0.02 s step with the remainder carried over. At 1/60 s, frame 1
    // holds 0.0167 s and takes no step; frame 2 holds 0.0333 s, takes one and keeps 0.0133 s. By
    // frame 6 the remainder is used up, so frame 7 takes none. Capped frames hold 0.333 s: 16
    // steps leave 0.013 s, then 0.346 s gives 17.
    const Case cases[] = {
        {1.0f / 60, 1, 12, {0, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1}},
        {1.0f / 50, 1, 4, {1, 1, 1, 1}},
        {1.0f / 30, 1, 6, {1, 2, 2, 1, 2, 2}},
        {0.5f, 1, 3, {16, 17, 16}},  // capped at 0.333 s
        {0.02f, 0.5f, 6, {0, 1, 0, 1, 0, 1}},
        {0.1f, 0, 3, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        // A new engine per case keeps leftover step time and the time scale from leaking into the
        // next one.
        Engine e{EngineConfig{}};
        gSteps = 0;
        e.registerScene("T", [](Engine& en) { en.createObject("O")->addScript("TmCounter"); });
        e.loadScene("T");
        e.setTimeScale(c.scale);
        std::vector<int> got;
        for (int i = 0; i < c.frames; ++i) {
            const int before = gSteps;
            e.runFrame(c.dt);
            got.push_back(gSteps - before);
        }
        EXPECT_EQ(got, c.pattern) << "dt " << c.dt << " scale " << c.scale;
    }
}

TEST_F(TimeTest, SixtyFramesAtSixtyHertzRunFiftySteps) {
    scene("TmCounter");
    int total = 0;
    for (int n : stepsPerFrame(1.0f / 60, 60)) total += n;
    // One second is 50 steps of 0.02 s, and the last step falls right on the final frame, so a
    // step lost to rounding would show as 49.
    EXPECT_EQ(total, 50);
}

// 1/64 s frames add up exactly, so a 0.0625 s wait is four frames of game time.
TEST_F(TimeTest, RoutineWaitsCountScaledTimeFromTheFrameAfterTheyBegan) {
    struct Case {
        float scale;
        std::vector<std::string> events;
    };
    // At scale 1 the wait begins in frame 1 and frames 2 to 5 add 4/64 s, so it ends in frame 5.
    // At half scale it needs eight frames and ends in frame 9. At scale 0 the routine still
    // starts, but its wait does not end.
    const Case cases[] = {
        {1, {"1:start", "5:waited", "6:next"}},
        {0.5f, {"1:start", "9:waited", "10:next"}},
        {0, {"1:start"}},
    };
    for (const Case& c : cases) {
        Engine e{EngineConfig{}};
        gEvents.clear();
        e.registerScene("T", [](Engine& en) { en.createObject("O")->addScript("TmWaiter"); });
        e.loadScene("T");
        e.setTimeScale(c.scale);
        for (int i = 0; i < 20; ++i) e.runFrame(1.0f / 64);
        EXPECT_EQ(gEvents, c.events) << "scale " << c.scale;
    }
}

TEST_F(TimeTest, RoutinesStopWithTheirObject) {
    GameObject* o = scene("TmStopper");
    engine.runFrame(0.01f);
    engine.runFrame(0.01f);
    o->setActive(false);
    engine.runFrame(0.01f);
    o->setActive(true);  // switching back on does not restart it (set-up is done)
    engine.runFrame(0.01f);
    // Frames 3 and 4 add nothing: the first ran with the object off, the second after it was
    // switched back on.
    EXPECT_EQ(gEvents, (std::vector<std::string>{"1:loop", "2:loop"}));
}

TEST_F(TimeTest, RoutineMeetingAnEmptyReferenceEndsAndTheFrameGoesOn) {
    engine.registerScene("T", [](Engine& e) {
        e.createObject("Faulty")->addScript("TmFaulty");
        e.createObject("Fine")->addScript("TmStopper");
    });
    engine.loadScene("T");
    testing::internal::CaptureStderr();
    for (int i = 0; i < 4; ++i) engine.runFrame(0.01f);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(gEvents, (std::vector<std::string>{"1:before", "1:loop", "2:loop", "3:loop", "4:loop"}));
    // One line in total, not one per frame: the routine is gone after its failure in frame 2,
    // while the other object keeps looping through frame 4.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("/Faulty"), std::string::npos) << err;
}

TEST_F(TimeTest, ScheduledCallsRunByGameTime) {
    struct Case {
        float scale;
        std::vector<std::string> events;
    };
    // invoke("Ping", 0.0625) and invokeRepeating("Tick", 0.03125, 0.03125) at time 0.
    const Case cases[] = {
        {1, {"2:tick", "4:ping", "4:tick", "6:tick", "8:tick"}},
        {0.5f, {"4:tick", "8:ping", "8:tick"}},
        {0, {}},
    };
    // The calls are scheduled before frame 1, so that frame already counts: game time reaches
    // 0.03125 s in frame 2 and 0.0625 s in frame 4. A routine's wait of the same length ends in
    // frame 5, because it only begins during frame 1. When both calls are due in frame 4, Ping,
    // scheduled first, is expected first.
    for (const Case& c : cases) {
        Engine e{EngineConfig{}};
        GameObject* o = nullptr;
        e.registerScene("T", [&](Engine& en) { o = en.createObject("O"); });
        e.loadScene("T");
        // The downcast is unchecked and holds only because the name passed to addScript is
        // TmWaiter's own.
        auto* w = static_cast<TmWaiter*>(o->addScript("TmWaiter"));
        e.setTimeScale(c.scale);
        w->invoke("Ping", 0.0625f);
        w->invokeRepeating("Tick", 0.03125f, 0.03125f);
        gEvents.clear();
        for (int i = 0; i < 8; ++i) e.runFrame(1.0f / 64);
        std::vector<std::string> calls;
        // TmWaiter's routine logs its own events too, so only those of the scheduled calls are
        // kept.
        for (auto& ev : gEvents)
            if (ev.find("ping") != std::string::npos || ev.find("tick") != std::string::npos) calls.push_back(ev);
        EXPECT_EQ(calls, c.events) << "scale " << c.scale;
    }
}

// A routine's wait and a delayed call that fall due together, in the same frame, go in the
// frame's order: the routine first, then the call. At any frame step.
TEST_F(TimeTest, RoutinesResumeBeforeTheCallsDueInTheSameFrame) {
    // These steps are not exact in binary, so the wait and the call must agree on the due frame
    // despite rounding. The last list mixes frame lengths.
    const std::vector<float> steps[] = {{1 / 30.f}, {1 / 60.f}, {1 / 120.f}, {1 / 60.f, 1 / 144.f, 0.04f, 1 / 90.f}};
    for (const std::vector<float>& dts : steps) {
        SCOPED_TRACE(dts.size() > 1 ? std::string("jittery") : std::to_string(1 / dts[0]) + " Hz");
        Engine e{EngineConfig{}};
        GameObject* o = nullptr;
        e.registerScene("T", [&](Engine& en) { o = en.createObject("O"); });
        e.loadScene("T");
        auto* w = static_cast<TmWaiter*>(o->addScript("TmWaiter"));
        // Must be set before the first frame, when Run reads it.
        w->wait = 0.1f;
        gEvents.clear();
        e.runFrame(dts[0]);  // the routine starts and waits 0.1 s from now
        ASSERT_EQ(gEvents.size(), 1u);
        w->invoke("Ping", 0.1f);  // due at the same moment
        // Cycles through the list, starting at index 1 because the first frame already used entry
        // 0.
        for (int i = 1; i < 40; ++i) e.runFrame(dts[size_t(i) % dts.size()]);
        const auto waited = std::find_if(gEvents.begin(), gEvents.end(), [](auto& s) { return s.find(":waited") != s.npos; });
        const auto ping = std::find_if(gEvents.begin(), gEvents.end(), [](auto& s) { return s.find(":ping") != s.npos; });
        ASSERT_NE(waited, gEvents.end());
        ASSERT_NE(ping, gEvents.end());
        // Compares the text before the colon, which is the frame number.
        EXPECT_EQ(waited->substr(0, waited->find(':')), ping->substr(0, ping->find(':'))) << "due in the same frame";
        // Iterator order is the order in which the events were logged.
        EXPECT_LT(waited, ping) << "the routine first";
    }
}

TEST_F(TimeTest, RepeatingCallsGoOnWhileInactiveAndEndWithTheObject) {
    GameObject* o = scene("TmWaiter");
    auto* w = o->script<TmWaiter>();
    w->invokeRepeating("Tick", 1.0f / 64, 1.0f / 64);
    // Switched off before its first frame, so set-up has not run and no "start" event joins the
    // ticks.
    o->setActive(false);
    gEvents.clear();
    engine.runFrame(1.0f / 64);
    engine.runFrame(1.0f / 64);
    EXPECT_EQ(gEvents, (std::vector<std::string>{"1:tick", "2:tick"}));
    engine.destroy(o);
    engine.runFrame(1.0f / 64);  // still its frame
    engine.runFrame(1.0f / 64);
    // Destruction lets the next frame finish, which gives the third tick; the frame after it adds
    // none.
    EXPECT_EQ(gEvents.size(), 3u);

    testing::internal::CaptureStderr();
    Engine other{EngineConfig{}};
    GameObject* p = other.createObject("P");
    // No frame runs on this engine, so the unknown name has to be reported by invoke itself, not
    // when the call falls due.
    p->addScript("TmWaiter")->invoke("NoSuchMethod", 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("NoSuchMethod"), std::string::npos);
}

}  // namespace
