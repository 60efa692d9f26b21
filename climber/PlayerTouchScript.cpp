/*
 * Turns the first touch, or the left mouse button, into animator triggers. Each frame one step
 * measures the gesture into the tap and swipe flags, and a second step fires the matching trigger,
 * so the order of the two matters. The flags last one frame, while the drag state carries over
 * between frames. CheckSwipeOrTap works apart from this path: it judges a touch only at its end
 * and fires triggers itself.
 */
#include "climber/PlayerTouchScript.h"

#include "platform/animation/Animator.h"
#include "platform/input/Input.h"
#include "platform/core/Registry.h"

namespace {

eng::Animator& need(eng::Animator* a) {
    if (!a) throw eng::MissingReference("PlayerTouchScript: no state machine on its object");
    return *a;
}

constexpr float kSwipePixels = 5;     // a drag longer than this is a swipe
constexpr float kReleasePixels = 1;   // CheckSwipeOrTap: a release moved further than this is a swipe

}  // namespace

ZUNDO_SCRIPT(PlayerTouchScript) {
    r.needsOwn(eng::kNeedAnimator);
    r.method("CheckSwipeOrTap", &PlayerTouchScript::CheckSwipeOrTap);
}

void PlayerTouchScript::onSetUp() { anim = gameObject().animator(); }

void PlayerTouchScript::onPhysicsStep() { xZundoPos = ZundoState::xZundoPos; }

void PlayerTouchScript::onFrame() {
    CheckPlayerTouch();
    HandlingPlayerTouch();
}

void PlayerTouchScript::reset() {
    swipeDelta = eng::Vec2{};
    startTouch = eng::Vec2{};
    isDragging = false;
}

void PlayerTouchScript::CheckPlayerTouch() {
    tap = swipeLeft = swipeRight = false;

    if (eng::Input::mouseButtonDown(0)) {
        tapRequested = true;
        isDragging = true;
        startTouch = eng::Input::mousePosition();
    } else if (eng::Input::mouseButtonUp(0)) {
        // A drag that already became a swipe has cleared tapRequested, so its release is no tap.
        if (tapRequested) tap = true;
        isDragging = false;
        reset();
    }

    if (eng::Input::touchCount() > 0) {
        const eng::Touch& t = eng::Input::touch(0);
        if (t.phase == eng::TouchPhase::Began) {
            tapRequested = true;
            isDragging = true;
            startTouch = t.position;
        } else if (t.phase == eng::TouchPhase::Ended || t.phase == eng::TouchPhase::Canceled) {
            if (tapRequested) tap = true;
            isDragging = false;
            reset();
        }
    }

    // Measured afresh each frame from the start point; a touch takes precedence over the mouse.
    swipeDelta = eng::Vec2{};
    if (isDragging) {
        if (eng::Input::touchCount() > 0)
            swipeDelta = eng::Input::touch(0).position - startTouch;
        else if (eng::Input::mouseButton(0))
            swipeDelta = eng::Input::mousePosition() - startTouch;
    }

    // A drag of (-6, 0) has length 6, above 5, so it sets swipeLeft. The reset ends the drag, so
    // one press gives at most one swipe. A purely vertical drag uses up the tap but sets neither
    // direction.
    if (swipeDelta.length() > kSwipePixels) {
        tapRequested = false;
        if (swipeDelta.x < 0) swipeLeft = true;
        if (swipeDelta.x > 0) swipeRight = true;
        reset();
    }
}

void PlayerTouchScript::HandlingPlayerTouch() {
    // Position 0 counts as left here, whereas CheckSwipeOrTap fires nothing for it.
    if (tap) need(anim).setTrigger(ZundoState::xZundoPos > 0 ? "smallJumpRight" : "smallJumpLeft");
    if (swipeLeft)
        need(anim).setTrigger("jumpLeft");
    else if (swipeRight)
        need(anim).setTrigger("jumpRight");
}

void PlayerTouchScript::CheckSwipeOrTap() {
    for (int i = 0; i < eng::Input::touchCount(); ++i) {
        const eng::Touch& t = eng::Input::touch(i);
        if (t.phase == eng::TouchPhase::Began) {
            startTouchPos = t.position;
        } else if (t.phase == eng::TouchPhase::Ended || t.phase == eng::TouchPhase::Canceled) {
            swipeDelta = t.position - startTouchPos;
            // A movement of exactly 1 pixel still counts as a tap.
            if (swipeDelta.length() > kReleasePixels) {
                if (swipeDelta.x > 0) need(anim).setTrigger("jumpRight");
                else if (swipeDelta.x < 0) need(anim).setTrigger("jumpLeft");
            } else {
                if (xZundoPos > 0) need(anim).setTrigger("smallJumpRight");
                else if (xZundoPos < 0) need(anim).setTrigger("smallJumpLeft");
            }
        }
    }
}
