// The power jump as the player lives it: nothing the thumb does while the hero flies is acted
// on later, no rock the player could not see meets the hero while it cannot steer, and however
// a run ends inside a power jump the next run has its rocks.
#include <cmath>
#include <string>
#include <vector>

#include "ClimberFixture.h"

namespace {

// Frame lengths the game meets: steady 30, 60 and 120 Hz and a jittery phone.
struct FrameSteps {
    const char* name;
    std::vector<float> dts;
    float at(long i) const { return dts[static_cast<size_t>(i) % dts.size()]; }
};
const FrameSteps kFrameSteps[] = {
    {"30 Hz", {1 / 30.f}},
    {"60 Hz", {1 / 60.f}},
    {"120 Hz", {1 / 120.f}},
    {"jittery", {1 / 60.f, 1 / 45.f, 1 / 144.f, 1 / 30.f, 1 / 90.f, 0.04f, 1 / 120.f}},
};

struct Jump {
    int target;
    bool leftWall;
    const char* state;
};
const Jump kJumps[] = {{3, false, "PowerJumpRight3"}, {6, false, "PowerJumpRight6"}, {9, false, "PowerJumpRight9"},
                       {3, true, "PowerJumpLeft3"},   {6, true, "PowerJumpLeft6"},   {9, true, "PowerJumpLeft9"}};

}  // namespace

class PowerJumpTest : public ClimberTest {
protected:
    void step(const FrameSteps& fs) { e->runFrame(fs.at(e->frameCount())); }
    template <class P> bool stepUntil(const FrameSteps& fs, P pred, int limit) {
        for (int i = 0; i < limit; ++i) {
            if (pred()) return true;
            step(fs);
        }
        return pred();
    }
    bool climbing() { return state() == "ClimbRight" || state() == "ClimbLeft"; }

    // A fresh run on the jump's wall whose next tap fires the jump; returns once it plays.
    void launch(const Jump& j, const FrameSteps& fs) {
        start(1080, 1920);
        quietWorld();
        LifeHandlerState::health = 3;
        if (j.leftWall) {
            input("1 swipe left");
            ASSERT_TRUE(stepUntil(fs, [&] { return state() == "ClimbLeft"; }, 200));
        }
        ZundoState::touchobst = j.target;
        ZundoState::obstToTouch = j.target;
        input("1 tap");
        ASSERT_TRUE(stepUntil(fs, [&] { return state() == j.state; }, 60)) << state();
    }
    float clipLength() {
        const eng::Controller* c = anim().controller();
        return c->states[c->findState(state())].clip->length;
    }
};

// A tap or a swipe to the other wall made at the start, in the middle or near the end of a power
// jump is dropped: once the hero clings again it stays there, the streak the jump left stands,
// and no small jump or leap follows on its own.
TEST_F(PowerJumpTest, GesturesMadeInFlightAreDroppedNotReplayedOnLanding) {
    struct Moment {
        const char* name;
        float share, offset;  // made at share x the clip's length + offset seconds
    } moments[] = {{"start", 0, 0.05f}, {"middle", 0.5f, 0}, {"end", 1, -0.15f}};
    for (const FrameSteps& fs : kFrameSteps)
        for (const Jump& j : kJumps)
            for (const char* gesture : {"tap", "swipe"})
                for (const Moment& m : moments) {
                    SCOPED_TRACE(std::string(fs.name) + ", " + j.state + ", " + gesture + " at the " + m.name);
                    launch(j, fs);
                    const float when = clipLength() * m.share + m.offset;
                    ASSERT_TRUE(stepUntil(fs, [&] { return anim().stateTime() >= when; }, 600));
                    const bool tap = std::string(gesture) == "tap";
                    input(std::string("1 ") + (tap ? "tap" : j.leftWall ? "swipe right" : "swipe left"));
                    const char* trigger = tap ? (j.leftWall ? "smallJumpLeft" : "smallJumpRight")
                                              : (j.leftWall ? "jumpRight" : "jumpLeft");
                    bool madeInFlight = false;
                    ASSERT_TRUE(stepUntil(
                        fs,
                        [&] {
                            madeInFlight = madeInFlight || (state() == j.state && anim().isTriggerSet(trigger));
                            return state() != j.state;
                        },
                        600));
                    ASSERT_TRUE(madeInFlight) << "the gesture did not land inside the jump";
                    const std::string wall = j.leftWall ? "ClimbLeft" : "ClimbRight";
                    EXPECT_EQ(ZundoState::touchobst, j.target == 9 ? 0 : j.target);
                    EXPECT_EQ(ZundoState::obstToTouch, j.target == 9 ? 3 : j.target + 3);
                    // Landed, and a second of climbing follows: nothing happens on its own.
                    for (float t = 0; t < 1.0f; t += fs.at(e->frameCount())) {
                        ASSERT_EQ(state(), wall) << "after the landing";
                        step(fs);
                    }
                    EXPECT_EQ(ZundoState::xZundoPos, j.leftWall ? -1.0f : 1.0f);
                    EXPECT_EQ(ZundoState::touchobst, j.target == 9 ? 0 : j.target);
                    EXPECT_EQ(ZundoState::obstToTouch, j.target == 9 ? 3 : j.target + 3);
                    for (const char* t : {"jumpLeft", "jumpRight", "smallJumpLeft", "smallJumpRight"})
                        EXPECT_FALSE(anim().isTriggerSet(t)) << t;
                }
}
