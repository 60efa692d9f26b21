#include "tutorial/TutorialZundo.h"

#include "core/Tags.h"
#include "platform/animation/Animator.h"
#include "platform/core/Registry.h"
#include "platform/engine/World.h"
#include "tutorial/TutorialController.h"

namespace {

// State names of the tutorial hero's state machine (content/anims/tutorial_hero.json).
constexpr const char* kStateClimbingRight = "Climbing Right";
constexpr const char* kStateClimbingLeft = "Climbing Left";
constexpr const char* kStateEnd = "ZundoEndTutorial";
constexpr const char* kStatePause = "ZundoPauseTutorial";

constexpr eng::Color kGreen{0, 1, 0, 1};

// The tutorial's power jump speeds the back mountains up by these fixed factors and the walls
// by 7; the slow-down divides by the same numbers, which restores them exactly.
constexpr float kFirstFactor = 28, kSecondFactor = 24, kThirdFactor = 19, kFourthFactor = 16, kWallFactor = 7;

}  // namespace

// The hero's state lives in TutorialZundoState, apart from the gameplay hero's; the world it
// speeds up and stops is the tutorial's.
TutorialZundo::TutorialZundo()
    : Climber(kClassName, {xZundoPosition, tutorialTouchobst, tutorialObstToTouch, tutorialOvercomed,
                           tutorialSmallJumping, swipeDelta, tutorialTapRequested, tutorialIsDragging, helmetCollider,
                           TutorialSmallObstacleScriptState::tutorialGiveXP,
                           {&TutorialFirstBackMountainState::tutorialSpeed, &TutorialSecondBackMountainState::tutorialSpeed,
                            &TutorialThirdBackMountainState::tutorialSpeed,
                            &TutorialFourthBackMountainState::tutorialSpeed},
                           TutMountainsMoverState::tutorialMoveSpeed, tags::TutorialSmallObstacle,
                           tags::TutorialBigObstacle}) {}

// The tutorial's own entries, then those it shares with the gameplay hero.
ZUNDO_SCRIPT(TutorialZundo) {
    r.method("ZundoEndTutorialPlayAnim", &TutorialZundo::ZundoEndTutorialPlayAnim)
        .method("ZundoPausePlayAnim", &TutorialZundo::ZundoPausePlayAnim)
        .method("TutorialKeepClimbing", &TutorialZundo::TutorialKeepClimbing)
        .method("PhaseTwoReached", &TutorialZundo::PhaseTwoReached)
        .method("FalseAfterPowerJump", &TutorialZundo::FalseAfterPowerJump)
        .method("CheckIfGameIsOver", &TutorialZundo::CheckIfGameIsOver)
        .needsScript("TutorialController")
        .needsMachine("", {}, {kStateClimbingRight, kStateClimbingLeft, kStateEnd, kStatePause});
    Climber::describe(r);
}

// ---- start ----------------------------------------------------------------------------------

void TutorialZundo::MakeIstance() { if (istance.empty()) istance = eng::ScriptRef<TutorialZundo>(this); }

// No saved progress is read: the tutorial has no bonuses.
void TutorialZundo::onSetUp() {
    setUpHero();
    readyToPlay = false;
    canChangeWall = true;
}

// Once the hero has left the view (only the fall takes him out of it) he is gone for good.
void TutorialZundo::onBecameHidden() { eng::World::destroy(&gameObject()); }

// ---- gestures -------------------------------------------------------------------------------

void TutorialZundo::ChooseTheSwipeDelta() { tutorialScreenSwipeDelta = swipeThresholdForScreen(); }

// While the tutorial is paused the touch phases are not looked at at all.
bool TutorialZundo::readsTouches() const { return !TutorialControllerState::pausePressed; }

// A swipe made while the phase locks wall changes is used up without effect.
bool TutorialZundo::swipeLeaps() const { return canChangeWall; }

// ---- wall change ----------------------------------------------------------------------------

// The end of a leap (or of any move back to climbing) plays the climbing state directly.
void TutorialZundo::CheckWhereZundoIs() {
    finishLeap();
    eng::Animator& a = animator();
    a.applyRootMotion = false;
    a.play(xZundoPosition > 0 ? kStateClimbingRight : kStateClimbingLeft);
}

void TutorialZundo::TutorialKeepClimbing() {
    if (xZundoPosition > 0) ClimbingRightStart();
    else ClimbingLeftStart();
}

// The hero starts on the right wall: his first climb on the left one completes phase 1.
void TutorialZundo::ClimbingLeftStart() {
    Climber::ClimbingLeftStart();
    PhaseTwoReached();
}

void TutorialZundo::PhaseTwoReached() {
    if (TutorialControllerState::phase > 1) return;
    TutorialControllerState::phase = 2;
    TutorialControllerState::istance->PhaseReached();
}

void TutorialZundo::ZundoEndTutorialPlayAnim() { animator().play(kStateEnd); }

void TutorialZundo::ZundoPausePlayAnim() {
    eng::Animator& a = animator();
    a.applyRootMotion = true;
    a.play(kStatePause);
}

// ---- power jump and orbs --------------------------------------------------------------------

// No lives to test and no score in the tutorial; no experience is counted for the orbs either.
void TutorialZundo::showPushCounted() { setLabelColors(kGreen); }

// The first power jump of a series also hides the cursor and shows "You are ready!" in the same
// frame: before its trigger on the right wall, after it on the left.
void TutorialZundo::firePowerJumpTrigger(eng::Animator& a, const char* trigger, bool threePushes) {
    if (!threePushes) {
        a.setTrigger(trigger);
        return;
    }
    TutorialController* ctrl = TutorialControllerState::istance.get();
    const bool right = xZundoPosition > 0;
    if (!right) a.setTrigger(trigger);
    if (!ctrl) missing("tutorial controller");
    ctrl->DisableCursor();
    ctrl->ChangeTextAtFive();
    if (right) a.setTrigger(trigger);
}

// Nothing more falls in this scene once the power jump has sounded, and the small rocks on
// screen go.
void TutorialZundo::PowerJump3Sound() {
    Climber::PowerJump3Sound();
    readyToPlay = true;
    destroyAllWithTag(tags::TutorialSmallObstacle);
}

// The end of the power jump closes the tutorial.
void TutorialZundo::ResetPowerJump() {
    Climber::ResetPowerJump();
    if (TutorialControllerState::phase > 4) return;
    TutorialControllerState::phase = 5;
    TutorialControllerState::istance->PhaseReached();
}

// The flag also pauses the tutorial's spawning.
void TutorialZundo::setWorldSpedUp(bool on) { tutorialAddEnvironmentSpeed = on; }

void TutorialZundo::speedUpWorld() { scaleWorld(kFirstFactor, kSecondFactor, kThirdFactor, kFourthFactor, kWallFactor); }
void TutorialZundo::slowDownWorld() { divideWorld(kFirstFactor, kSecondFactor, kThirdFactor, kFourthFactor, kWallFactor); }

// The tutorial pauses spawning on its own flags; these entries exist for the clips only.
void TutorialZundo::FalseSpawnAfterPowerJump() {}
void TutorialZundo::TrueSpawnAfterPowerJump() {}
void TutorialZundo::FalseAfterPowerJump() {}

// ---- rock contacts and the fall -------------------------------------------------------------

// No lives: one rock on the body is enough for the fall. A small rock also breaks the series
// (the panel reads 0 and (3)); a big one leaves the counters as they are.
void TutorialZundo::onContactBegin(const eng::Contact& c) {
    if (!c.other) return;
    if (c.tag() == tags::TutorialSmallObstacle || c.tag() == tags::TutorialBigObstacle) hit_ = true;
    if (c.tag() == tags::TutorialSmallObstacle) {
        tutorialOvercomed = false;
        TutorialSmallObstacleScriptState::tutorialGiveXP = false;
        TutorialControllerState::istance->DisablePauseButton();
        fall();
        CheckIfHasOvercomed();
    }
    if (c.tag() == tags::TutorialBigObstacle) {
        TutorialControllerState::istance->DisablePauseButton();
        fall();
    }
}

// No fader here, and every layer and the walls reverse alike.
void TutorialZundo::EnvironmentGameOver() { scaleWorld(-3, -3, -3, -3, -3); }

// The last event of the fall; the hero goes once he has dropped out of the view.
void TutorialZundo::GameOver() {
    tutorialTouchobst = 0;
    tutorialObstToTouch = 3;
    TutorialControllerState::istance->GameOver();
    tutorialTapRequested = false;
}

// ---- helpers --------------------------------------------------------------------------------

void TutorialZundo::powerJumpHandler() { TutorialControllerState::istance->PowerJumpHandler(); }
