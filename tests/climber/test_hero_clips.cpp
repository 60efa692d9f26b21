// The hero's state machine as the climber needs it: the order of each sequence's events in
// every clip (both walls, every target).
#include <algorithm>

#include "ClimberFixture.h"

namespace {

struct Events {
    const eng::Clip* clip = nullptr;
    int count(const char* m) const {
        return int(std::count_if(clip->events.begin(), clip->events.end(), [&](auto& e) { return e.method == m; }));
    }
    // Position in firing order (time, then file order); -1 when absent.
    int at(const char* m) const {
        for (size_t i = 0; i < clip->events.size(); ++i)
            if (clip->events[i].method == m) return int(i);
        return -1;
    }
    bool last(const char* m) const { return !clip->events.empty() && clip->events.back().method == m; }
};

Events eventsOf(const eng::Controller& c, const char* state) {
    const int s = c.findState(state);
    EXPECT_GE(s, 0) << state;
    Events ev;
    if (s >= 0) ev.clip = c.states[s].clip.get();
    EXPECT_NE(ev.clip, nullptr) << state;
    return ev;
}

}  // namespace

TEST_F(ClimberTest, EveryMoveCallsItsEventsInTheOrderTheClimberNeeds) {
    auto ctrl = e->findController("hero");
    ASSERT_TRUE(ctrl);
    const eng::Controller& c = *ctrl;

    for (const char* leap : {"LeapLeft", "LeapRight"}) {
        SCOPED_TRACE(leap);
        Events ev = eventsOf(c, leap);
        if (!ev.clip) continue;
        const int mark = std::max(ev.at("SwipeSoundPlay"), ev.at("TrueChangingWall"));
        EXPECT_GE(mark, 0);
        EXPECT_EQ(ev.count("LandingSound") + ev.count("ChangeXZundoPos"), 1);  // the side flips once
        EXPECT_LT(mark, ev.at("LandingSound"));
        EXPECT_LT(ev.at("LandingSound"), ev.at("CheckWhereZundoIs"));
        EXPECT_LT(ev.at("ResetTriggersDuringSwipe"), ev.at("CheckWhereZundoIs"));
        // The hero is mirrored as it lands; nothing after that may move the side again, and a
        // tap made in the air is still dropped at the very end.
        EXPECT_TRUE(ev.last("CheckWhereZundoIs") || ev.last("ResetTriggersDuringSwipe"));
    }

    for (const char* jump : {"SmallJumpRight", "SmallJumpLeft"}) {
        SCOPED_TRACE(jump);
        Events ev = eventsOf(c, jump);
        if (!ev.clip) continue;
        // The streak breaks on a jump that pushes nothing: cleared before the window opens,
        // checked after it closes.
        EXPECT_LE(ev.at("FalseOvercomed"), ev.at("SmallJumpSoundPlay"));
        EXPECT_GE(ev.at("FalseOvercomed"), 0);
        EXPECT_LT(ev.at("SmallJumpSoundPlay"), ev.at("SmallJumpingFalse"));
        EXPECT_LT(ev.at("SmallJumpingFalse"), ev.at("CheckIfHasOvercomed"));
        EXPECT_TRUE(ev.last("CheckWhereZundoIs"));
    }

    struct Jump {
        const char* state;
        int target;
    } jumps[] = {{"PowerJumpRight3", 3}, {"PowerJumpRight6", 6}, {"PowerJumpRight9", 9},
                 {"PowerJumpLeft3", 3},  {"PowerJumpLeft6", 6},  {"PowerJumpLeft9", 9}};
    for (const Jump& j : jumps) {
        SCOPED_TRACE(j.state);
        Events ev = eventsOf(c, j.state);
        if (!ev.clip) continue;
        EXPECT_EQ(ev.count("ResetPowerJump"), 1);
        EXPECT_EQ(ev.count("IncreaseObstToTouch"), 1);
        EXPECT_LT(ev.at("IncreaseObstToTouch"), ev.at("ResetPowerJump"));  // clears what the firing left set
        EXPECT_LT(ev.at("FalseSpawnAfterPowerJump"), ev.at("TrueSpawnAfterPowerJump"));
        EXPECT_GE(ev.at("FalseSpawnAfterPowerJump"), 0);
        EXPECT_GE(ev.at("TrueEnvironmentSpeed"), 0);
        EXPECT_LT(ev.at("TrueEnvironmentSpeed"), ev.at("FalseEnvironmentSpeed"));
        EXPECT_LT(ev.at("FalseEnvironmentSpeed"), ev.at("ContinueNormalMoveSpeedMountains"));
        EXPECT_EQ(ev.count("PowerJump3Sound"), j.target == 3 ? 1 : 0);
        EXPECT_EQ(ev.count("PowerJump6Sound"), j.target == 6 ? 1 : 0);
        for (const char* nine : {"PrePowerJumpSound9", "PowerJumpSound9", "PostPowerJumpSound9"})
            EXPECT_EQ(ev.count(nine), j.target == 9 ? 1 : 0) << nine;
        if (j.target == 9) {
            EXPECT_LT(ev.at("PrePowerJumpSound9"), ev.at("PowerJumpSound9"));
            EXPECT_LT(ev.at("PowerJumpSound9"), ev.at("PostPowerJumpSound9"));
        }
        EXPECT_EQ(ev.count("PowerJumpBounce"), 1);
        EXPECT_GE(ev.at("CheckWhereZundoIs"), 0);  // back to climbing on the same wall
        EXPECT_TRUE(ev.last("ResetPowerJumpTextColor"));
    }

    {
        Events ev = eventsOf(c, "Hit");
        if (ev.clip) {
            EXPECT_EQ(ev.count("HurtSound"), 1);
            EXPECT_LT(ev.at("ResetTriggersAfterHitted"), ev.at("CheckWhereZundoIs"));
        }
    }
    for (const char* fall : {"GameOverRight", "GameOverLeft"}) {
        SCOPED_TRACE(fall);
        Events ev = eventsOf(c, fall);
        if (!ev.clip) continue;
        for (const char* m : {"HurtSound", "GameOverAudioSound", "GameOverDisableKinematic",
                              "StopEnvironmentAfterGameOver", "InstantiateFader", "GameOver"})
            EXPECT_EQ(ev.count(m), 1) << m;
        EXPECT_TRUE(ev.last("GameOver"));  // it destroys the hero
    }
}
