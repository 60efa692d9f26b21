#pragma once
// A self-contained reader of the two gestures (touch and the left mouse button) that fires the
// hero's leap and small-jump triggers on the state machine of the object it sits on. The
// gameplay hero uses Zundo's own reader; this one is kept for scenes that want it.
#include "core/SharedState.h"
#include "platform/core/Math.h"
#include "platform/core/Script.h"

namespace eng {
class Animator;
}

class PlayerTouchScript : public eng::Script, public PlayerTouchScriptState {
public:
    static constexpr const char* kClassName = "PlayerTouchScript";

    void onSetUp() override;
    void onFrame() override;
    void onPhysicsStep() override;

    void CheckPlayerTouch();
    void HandlingPlayerTouch();
    void CheckSwipeOrTap();   // walks every touch; nothing calls it

    bool tap = false, swipeLeft = false, swipeRight = false;
    bool tapRequested = false, isDragging = false;
    eng::Vec2 startTouch{}, startTouchPos{};
    eng::Vec2 swipeDelta{};
    eng::Animator* anim = nullptr;

private:
    void reset();
};
