#include "tutorial/TutorialZundo.h"

#include <string>
#include <vector>

#include "backdrop/ScreenSize.h"
#include "core/Tags.h"
#include "platform/animation/Animator.h"
#include "platform/audio/Audio.h"
#include "platform/input/Input.h"
#include "platform/physics/Physics.h"
#include "platform/core/Registry.h"
#include "platform/engine/Time.h"
#include "platform/ui/UI.h"
#include "platform/engine/World.h"
#include "run/AudioController.h"
#include "tutorial/TutorialController.h"
#include "world/ObjectPooler.h"

namespace {

// Trigger and state names of the tutorial hero's state machine (content/anims/tutorial_hero.json).
constexpr const char* kJumpLeft = "jumpLeft";
constexpr const char* kJumpRight = "jumpRight";
constexpr const char* kSmallJumpLeft = "smallJumpLeft";
constexpr const char* kSmallJumpRight = "smallJumpRight";
constexpr const char* kClimbingLeft = "climbingLeft";
constexpr const char* kClimbingRight = "climbingRight";
constexpr const char* kPowerJumpTriggers[] = {"leftPowerJump",  "leftPowerJump6",  "leftPowerJump9",
                                              "rightPowerJump", "rightPowerJump6", "rightPowerJump9"};
constexpr const char* kStateClimbingRight = "Climbing Right";
constexpr const char* kStateClimbingLeft = "Climbing Left";
constexpr const char* kStateGameOverRight = "GameOverRight";
constexpr const char* kStateGameOverLeft = "GameOverLeft";
constexpr const char* kStateEnd = "ZundoEndTutorial";
constexpr const char* kStatePause = "ZundoPauseTutorial";

constexpr eng::Color kGreen{0, 1, 0, 1};
constexpr eng::Color kRed{1, 0, 0, 1};
constexpr eng::Color kWhite{1, 1, 1, 1};

// The tutorial's power jump speeds the back mountains up by these fixed factors and the walls
// by 7; the slow-down divides by the same numbers, which restores them exactly.
constexpr float kFirstFactor = 28, kSecondFactor = 24, kThirdFactor = 19, kFourthFactor = 16, kWallFactor = 7;

template <class T>
T& need(T* p, const char* what) {
    if (!p) throw eng::MissingReference(std::string("TutorialZundo: no ") + what);
    return *p;
}

}  // namespace

ZUNDO_SCRIPT(TutorialZundo) {
    r.order(-50)
        .method("Reset", &TutorialZundo::Reset)
        .method("ResetTriggers", &TutorialZundo::ResetTriggers)
        .method("Flip", &TutorialZundo::Flip)
        .method("GameOver", &TutorialZundo::GameOver)
        .method("StopEnvironmentAfterGameOver", &TutorialZundo::StopEnvironmentAfterGameOver)
        .method("ZundoEndTutorialPlayAnim", &TutorialZundo::ZundoEndTutorialPlayAnim)
        .method("ZundoPausePlayAnim", &TutorialZundo::ZundoPausePlayAnim)
        .method("ChooseTheSwipeDelta", &TutorialZundo::ChooseTheSwipeDelta)
        .method("SwipeSoundPlay", &TutorialZundo::SwipeSoundPlay)
        .method("TrueChangingWall", &TutorialZundo::TrueChangingWall)
        .method("ResetChangingWall", &TutorialZundo::ResetChangingWall)
        .method("LandingSound", &TutorialZundo::LandingSound)
        .method("ChangeXZundoPos", &TutorialZundo::ChangeXZundoPos)
        .method("CheckWhereZundoIs", &TutorialZundo::CheckWhereZundoIs)
        .method("TutorialKeepClimbing", &TutorialZundo::TutorialKeepClimbing)
        .method("ClimbingSound", &TutorialZundo::ClimbingSound)
        .method("ClimbingLeftStart", &TutorialZundo::ClimbingLeftStart)
        .method("ClimbingRightStart", &TutorialZundo::ClimbingRightStart)
        .method("PhaseTwoReached", &TutorialZundo::PhaseTwoReached)
        .method("ResetSwipeToLeft", &TutorialZundo::ResetSwipeToLeft)
        .method("ResetSwipeToRight", &TutorialZundo::ResetSwipeToRight)
        .method("ResetTriggersDuringSwipe", &TutorialZundo::ResetTriggersDuringSwipe)
        .method("DeacitvateRootMotion", &TutorialZundo::DeacitvateRootMotion)
        .method("ActivateRootPosition", &TutorialZundo::ActivateRootPosition)
        .method("CloseEyes", &TutorialZundo::CloseEyes)
        .method("OpenEyes", &TutorialZundo::OpenEyes)
        .method("OpenMouth", &TutorialZundo::OpenMouth)
        .method("CloseMouth", &TutorialZundo::CloseMouth)
        .method("CheckIfHasOvercomed", &TutorialZundo::CheckIfHasOvercomed)
        .method("SmallJumpingTrue", &TutorialZundo::SmallJumpingTrue)
        .method("SmallJumpingFalse", &TutorialZundo::SmallJumpingFalse)
        .method("SmallJumpSoundPlay", &TutorialZundo::SmallJumpSoundPlay)
        .method("FalseOvercomed", &TutorialZundo::FalseOvercomed)
        .method("ResetXP", &TutorialZundo::ResetXP)
        .method("HalveBackgroundVolume", &TutorialZundo::HalveBackgroundVolume)
        .method("NormalizeBackgroundVolume", &TutorialZundo::NormalizeBackgroundVolume)
        .method("PowerJump3Sound", &TutorialZundo::PowerJump3Sound)
        .method("PowerJumpBounce", &TutorialZundo::PowerJumpBounce)
        .method("ResetPowerJump", &TutorialZundo::ResetPowerJump)
        .method("IncreaseObstToTouch", &TutorialZundo::IncreaseObstToTouch)
        .method("TrueEnvironmentSpeed", &TutorialZundo::TrueEnvironmentSpeed)
        .method("FalseEnvironmentSpeed", &TutorialZundo::FalseEnvironmentSpeed)
        .method("FalseSpawnAfterPowerJump", &TutorialZundo::FalseSpawnAfterPowerJump)
        .method("TrueSpawnAfterPowerJump", &TutorialZundo::TrueSpawnAfterPowerJump)
        .method("FalseAfterPowerJump", &TutorialZundo::FalseAfterPowerJump)
        .method("ResetPowerJumpTextColor", &TutorialZundo::ResetPowerJumpTextColor)
        .method("CheckIfGameIsOver", &TutorialZundo::CheckIfGameIsOver)
        .method("InstantiateFaderBlack", &TutorialZundo::InstantiateFaderBlack)
        .method("InstantiateFader", &TutorialZundo::InstantiateFader)
        .method("HurtSound", &TutorialZundo::HurtSound)
        .method("GameOverAudioSound", &TutorialZundo::GameOverAudioSound)
        .method("GameOverDisableKinematic", &TutorialZundo::GameOverDisableKinematic)
        .field("obstacleCollider1", &TutorialZundo::obstacleCollider1)
        .field("obstacleCollider2", &TutorialZundo::obstacleCollider2)
        .field("mouth", &TutorialZundo::mouth)
        .field("eyes", &TutorialZundo::eyes)
        .field("powerJumpText1", &TutorialZundo::powerJumpText1)
        .field("powerJumpText2", &TutorialZundo::powerJumpText2)
        .field("hurtSound", &TutorialZundo::hurtSound)
        .field("powerJumpSound3", &TutorialZundo::powerJumpSound3)
        .field("obstacleOvercomedSound", &TutorialZundo::obstacleOvercomedSound)
        .field("smallJumpSound", &TutorialZundo::smallJumpSound)
        .field("swipeSound", &TutorialZundo::swipeSound)
        .field("climbing", &TutorialZundo::climbing)
        .field("landing", &TutorialZundo::landing)
        .field("powerJumpBounce", &TutorialZundo::powerJumpBounce)
        .field("gameOverAudioSound", &TutorialZundo::gameOverAudioSound);
}

// ---- start and the frame ------------------------------------------------------------------

void TutorialZundo::MakeIstance() {
    if (istance.empty()) istance = eng::ScriptRef<TutorialZundo>(this);
}

void TutorialZundo::onSetUp() {
    MakeIstance();
    ChooseTheSwipeDelta();
    helmetCollider = gameObject().collider(eng::Collider::Box);
    sounds = gameObject().audio();
    anim = gameObject().animator();
    rb = gameObject().body();
    eng::Time::setScale(1);
    tutorialTouchobst = 0;
    tutorialObstToTouch = 3;
    xZundoPosition = 1.0f;
    faderPos = eng::Vec3(0, ScreenSize::GetScreenToWorldWidth() * 0.5f, 0);
    readyToPlay = false;
    canChangeWall = true;
    found_.reserve(32);
}

// The hit box goes with the hero; the shared reference must not outlive it.
void TutorialZundo::onDestroy() {
    if (helmetCollider && helmetCollider == gameObject().collider(eng::Collider::Box)) helmetCollider = nullptr;
}

void TutorialZundo::onFrame() {
    CheckPlayerControls();
    CheckIfIsSmallJumping();
}

// Once the hero has left the view (only the fall takes him out of it) he is gone for good.
void TutorialZundo::onBecameHidden() { eng::World::destroy(&gameObject()); }

// ---- gestures -------------------------------------------------------------------------------

void TutorialZundo::ChooseTheSwipeDelta() {
    tutorialScreenSwipeDelta = ScreenSize::GetScreenToWorldHeight() / ScreenSize::GetScreenToWorldWidth() * 4;
}

void TutorialZundo::CheckPlayerControls() {
    eng::Animator& a = need(anim, "state machine");
    // While the tutorial is paused the touch phases are not looked at at all.
    if (eng::Input::touchCount() > 0 && !TutorialControllerState::pausePressed) {
        const eng::Touch& t = eng::Input::touch(0);
        if (t.phase == eng::TouchPhase::Began) {
            tutorialTapRequested = true;
            tutorialIsDragging = true;
            startTouch = t.position;
        } else if (t.phase == eng::TouchPhase::Ended || t.phase == eng::TouchPhase::Canceled) {
            if (tutorialTapRequested) {
                if (xZundoPosition > 0) a.setTrigger(kSmallJumpRight);
                if (xZundoPosition < 0) a.setTrigger(kSmallJumpLeft);
            }
            tutorialIsDragging = false;
            Reset();
        }
    }
    swipeDelta = eng::Vec2{};
    if (tutorialIsDragging && eng::Input::touchCount() > 0) swipeDelta = eng::Input::touch(0).position - startTouch;
    if (swipeDelta.length() > tutorialScreenSwipeDelta) {
        tutorialTapRequested = false;
        // A swipe made while wall changes are locked is used up without effect.
        if (canChangeWall) a.setTrigger(swipeDelta.x > 0 ? kJumpRight : kJumpLeft);
        Reset();
    }
}

void TutorialZundo::Reset() {
    swipeDelta = eng::Vec2{};
    startTouch = eng::Vec2{};
    tutorialIsDragging = false;
}

void TutorialZundo::ResetTriggers() {
    powerJumpHandler();
    eng::Animator& a = need(anim, "state machine");
    a.resetTrigger(kJumpLeft);
    a.resetTrigger(kJumpRight);
    a.resetTrigger(kSmallJumpLeft);
    a.resetTrigger(kSmallJumpRight);
}

// ---- wall change ----------------------------------------------------------------------------

void TutorialZundo::Flip() {
    eng::Vec3 s = gameObject().localScale();
    s.x = -s.x;
    gameObject().setLocalScale(s);
}

void TutorialZundo::SwipeSoundPlay() {
    changingWall = true;
    playSet(swipeSound);
}

void TutorialZundo::TrueChangingWall() { changingWall = true; }
void TutorialZundo::ResetChangingWall() { changingWall = false; }

void TutorialZundo::LandingSound() {
    playSet(landing);
    ChangeXZundoPos();
}

void TutorialZundo::ChangeXZundoPos() { xZundoPosition = -xZundoPosition; }

// The end of a leap (or of any move back to climbing) plays the climbing state directly.
void TutorialZundo::CheckWhereZundoIs() {
    eng::Animator& a = need(anim, "state machine");
    if (changingWall) {
        changingWall = false;
        a.resetTrigger(kJumpLeft);
        a.resetTrigger(kJumpRight);
        if (xZundoPosition > 0) {
            a.applyRootMotion = false;
            Flip();
            a.play(kStateClimbingRight);
        } else {
            Flip();
            a.applyRootMotion = false;
            a.play(kStateClimbingLeft);
        }
        return;
    }
    a.applyRootMotion = false;
    a.play(xZundoPosition > 0 ? kStateClimbingRight : kStateClimbingLeft);
}

void TutorialZundo::TutorialKeepClimbing() {
    if (xZundoPosition > 0) ClimbingRightStart();
    else ClimbingLeftStart();
}

void TutorialZundo::ClimbingSound() { playSet(climbing); }

void TutorialZundo::ClimbingLeftStart() {
    need(anim, "state machine").setTrigger(kClimbingLeft);
    PhaseTwoReached();
}

void TutorialZundo::ClimbingRightStart() { need(anim, "state machine").setTrigger(kClimbingRight); }

void TutorialZundo::PhaseTwoReached() {
    if (TutorialControllerState::phase > 1) return;
    TutorialControllerState::phase = 2;
    TutorialControllerState::istance->PhaseReached();
}

void TutorialZundo::ResetSwipeToLeft() { need(anim, "state machine").resetTrigger(kJumpLeft); }
void TutorialZundo::ResetSwipeToRight() { need(anim, "state machine").resetTrigger(kJumpRight); }

void TutorialZundo::ResetTriggersDuringSwipe() {
    eng::Animator& a = need(anim, "state machine");
    a.resetTrigger(kSmallJumpRight);
    a.resetTrigger(kSmallJumpLeft);
}

void TutorialZundo::DeacitvateRootMotion() { need(anim, "state machine").applyRootMotion = false; }
void TutorialZundo::ActivateRootPosition() { need(anim, "state machine").applyRootMotion = true; }
void TutorialZundo::CloseEyes() { eyes->setActive(false); }
void TutorialZundo::OpenEyes() { eyes->setActive(true); }
void TutorialZundo::OpenMouth() { mouth->setActive(true); }
void TutorialZundo::CloseMouth() { mouth->setActive(false); }

void TutorialZundo::ZundoEndTutorialPlayAnim() { need(anim, "state machine").play(kStateEnd); }

void TutorialZundo::ZundoPausePlayAnim() {
    eng::Animator& a = need(anim, "state machine");
    a.applyRootMotion = true;
    a.play(kStatePause);
}

// ---- small jump and pushes ------------------------------------------------------------------

void TutorialZundo::CheckIfIsSmallJumping() {
    if (!tutorialSmallJumping) return;
    DrawXP();
    if (tutorialTouchobst == tutorialObstToTouch) FirePowerJump();
    powerJumpHandler();
}

// A broken series shows at once: red labels reading 0 and (3), also when the small-jump clip
// runs this after its window has closed (nothing else refreshes the panel until the next jump).
void TutorialZundo::CheckIfHasOvercomed() {
    if (tutorialOvercomed) return;
    setLabelColors(kRed);
    tutorialTouchobst = 0;
    tutorialObstToTouch = 3;
    powerJumpHandler();
}

void TutorialZundo::SmallJumpingTrue() { tutorialSmallJumping = true; }
void TutorialZundo::SmallJumpingFalse() { tutorialSmallJumping = false; }

void TutorialZundo::SmallJumpSoundPlay() {
    SmallJumpingTrue();
    playSet(smallJumpSound);
}

void TutorialZundo::FalseOvercomed() { tutorialOvercomed = false; }
void TutorialZundo::ResetXP() { TutorialSmallObstacleScriptState::tutorialGiveXP = false; }

// ---- power jump and orbs --------------------------------------------------------------------

void TutorialZundo::DrawXP() {
    if (!TutorialSmallObstacleScriptState::tutorialGiveXP) return;
    ObstacleOvercomedSoundPlay();
    OpenMouth();
    setLabelColors(kGreen);
    TutorialSmallObstacleScriptState::tutorialGiveXP = false;
    const float x = xZundoPosition > 0 ? xZundoPosition - 0.5f : xZundoPosition + 0.5f;
    xpPosition = eng::Vec3(x, gameObject().worldPosition().y + 0.5f, 0);
    // Push number -> orb: 1-3 "3xp", 4-6 "6xp", 7-9 "9xp"; nothing otherwise. The tutorial
    // counts no experience.
    static const std::string keys[3] = {poolkeys::Xp3, poolkeys::Xp6, poolkeys::Xp9};
    if (tutorialTouchobst < 1 || tutorialTouchobst > 9) return;
    ObjectPoolerState::Istance->SpawnFromPool(keys[(tutorialTouchobst - 1) / 3], xpPosition, 0);
}

// Repeats every frame from the push that reached the target until the clip raises the target.
void TutorialZundo::FirePowerJump() {
    setLabelColors(kGreen);  // no lives to test in the tutorial
    eng::Animator& a = need(anim, "state machine");
    TutorialController* ctrl = TutorialControllerState::istance.get();
    if (xZundoPosition > 0) {
        if (tutorialTouchobst == 9) a.setTrigger("rightPowerJump9");
        else if (tutorialTouchobst == 6) a.setTrigger("rightPowerJump6");
        else if (tutorialTouchobst == 3) {
            if (!ctrl) throw eng::MissingReference("TutorialZundo: no tutorial controller");
            ctrl->DisableCursor();
            ctrl->ChangeTextAtFive();
            a.setTrigger("rightPowerJump");
        }
    } else {
        if (tutorialTouchobst == 9) a.setTrigger("leftPowerJump9");
        else if (tutorialTouchobst == 6) a.setTrigger("leftPowerJump6");
        else if (tutorialTouchobst == 3) {
            a.setTrigger("leftPowerJump");
            if (!ctrl) throw eng::MissingReference("TutorialZundo: no tutorial controller");
            ctrl->DisableCursor();
            ctrl->ChangeTextAtFive();
        }
    }
}

void TutorialZundo::ObstacleOvercomedSoundPlay() {
    if (tutorialTouchobst % 3 > 0) playSet(obstacleOvercomedSound);
}

void TutorialZundo::HalveBackgroundVolume() { AudioControllerState::istance->HalveVolume(); }
void TutorialZundo::NormalizeBackgroundVolume() { AudioControllerState::istance->NormalizeVolume(); }

void TutorialZundo::PowerJump3Sound() {
    oneShot(powerJumpSound3, 0.5f);
    oneShot(powerJumpBounce, 0.5f);
    readyToPlay = true;  // nothing more falls in this scene
    destroyAllWithTag(tags::TutorialSmallObstacle);
}

void TutorialZundo::PowerJumpBounce() { playSet(powerJumpBounce); }

void TutorialZundo::ResetPowerJump() {
    eng::Animator& a = need(anim, "state machine");
    for (const char* t : kPowerJumpTriggers) a.resetTrigger(t);
    FalseOvercomed();
    if (TutorialControllerState::phase > 4) return;
    TutorialControllerState::phase = 5;
    TutorialControllerState::istance->PhaseReached();
}

void TutorialZundo::IncreaseObstToTouch() {
    tutorialObstToTouch += 3;
    if (tutorialTouchobst == 9 && tutorialObstToTouch == 12) {
        tutorialTouchobst = 0;
        tutorialObstToTouch = 3;
    }
    powerJumpHandler();
    NormalizeBackgroundVolume();
}

void TutorialZundo::TrueEnvironmentSpeed() {
    tutorialAddEnvironmentSpeed = true;
    HalveBackgroundVolume();
    TutorialFirstBackMountainState::tutorialSpeed *= kFirstFactor;
    TutorialSecondBackMountainState::tutorialSpeed *= kSecondFactor;
    TutorialThirdBackMountainState::tutorialSpeed *= kThirdFactor;
    TutorialFourthBackMountainState::tutorialSpeed *= kFourthFactor;
    TutMountainsMoverState::tutorialMoveSpeed *= kWallFactor;
    HeartScriptState::speed = -8;
}

void TutorialZundo::FalseEnvironmentSpeed() {
    TutorialFirstBackMountainState::tutorialSpeed /= kFirstFactor;
    TutorialSecondBackMountainState::tutorialSpeed /= kSecondFactor;
    TutorialThirdBackMountainState::tutorialSpeed /= kThirdFactor;
    TutorialFourthBackMountainState::tutorialSpeed /= kFourthFactor;
    TutMountainsMoverState::tutorialMoveSpeed /= kWallFactor;
    HeartScriptState::speed = -1.2f;
    tutorialAddEnvironmentSpeed = false;
}

// The tutorial pauses spawning on its own flags; these entries exist for the clips only.
void TutorialZundo::FalseSpawnAfterPowerJump() {}
void TutorialZundo::TrueSpawnAfterPowerJump() {}
void TutorialZundo::FalseAfterPowerJump() {}

void TutorialZundo::ResetPowerJumpTextColor() {
    SmallJumpingFalse();
    setLabelColors(kWhite);
}

// ---- rock contacts and the fall -------------------------------------------------------------

void TutorialZundo::onContactBegin(const eng::Contact& c) {
    if (!c.other) return;
    const char* side = xZundoPosition > 0 ? kStateGameOverRight : kStateGameOverLeft;
    if (c.tag() == tags::TutorialSmallObstacle || c.tag() == tags::TutorialBigObstacle) hit_ = true;
    if (c.tag() == tags::TutorialSmallObstacle) {
        tutorialOvercomed = false;
        TutorialSmallObstacleScriptState::tutorialGiveXP = false;
        TutorialControllerState::istance->DisablePauseButton();
        eng::Animator& a = need(anim, "state machine");
        a.applyRootMotion = true;
        a.play(side);
        EnvironmentGameOver();
        CheckIfHasOvercomed();  // the series breaks; the panel reads 0 and (3)
    }
    if (c.tag() == tags::TutorialBigObstacle) {
        eng::Animator& a = need(anim, "state machine");
        a.applyRootMotion = true;
        TutorialControllerState::istance->DisablePauseButton();
        a.play(side);
        EnvironmentGameOver();
    }
}

// Kept for the clips with the gameplay behaviour (lives); no tutorial step calls it.
void TutorialZundo::CheckIfGameIsOver() {
    if (LifeHandlerState::health > 0) return;
    eng::Animator& a = need(anim, "state machine");
    a.applyRootMotion = true;
    a.play(xZundoPosition > 0 ? kStateGameOverRight : kStateGameOverLeft);
    EnvironmentGameOver();
}

void TutorialZundo::EnvironmentGameOver() {
    TutorialFirstBackMountainState::tutorialSpeed *= -3;
    TutorialSecondBackMountainState::tutorialSpeed *= -3;
    TutorialThirdBackMountainState::tutorialSpeed *= -3;
    TutorialFourthBackMountainState::tutorialSpeed *= -3;
    TutMountainsMoverState::tutorialMoveSpeed *= -3;
}

void TutorialZundo::StopEnvironmentAfterGameOver() {
    TutorialFirstBackMountainState::tutorialSpeed *= 0;
    TutorialSecondBackMountainState::tutorialSpeed *= 0;
    TutorialThirdBackMountainState::tutorialSpeed *= 0;
    TutorialFourthBackMountainState::tutorialSpeed *= 0;
    TutMountainsMoverState::tutorialMoveSpeed *= 0;
    destroyAllWithTag(tags::TutorialSmallObstacle);
    destroyAllWithTag(tags::TutorialBigObstacle);
}

void TutorialZundo::InstantiateFaderBlack() {
    static const std::string key = poolkeys::FaderBlack;
    ObjectPoolerState::Istance->SpawnFromPool(key, faderPos, 0);
}

void TutorialZundo::InstantiateFader() {
    static const std::string key = poolkeys::Fader;
    ObjectPoolerState::Istance->SpawnFromPool(key, faderPos, 0);
}

void TutorialZundo::HurtSound() { oneShot(hurtSound, 1); }
void TutorialZundo::GameOverAudioSound() { playSet(gameOverAudioSound); }

void TutorialZundo::GameOverDisableKinematic() {
    need(helmetCollider, "hit box").setEnabled(false);
    obstacleCollider1->setActive(false);
    obstacleCollider2->setActive(false);
    eng::Body& b = need(rb, "body");
    b.setKinematic(false);
    b.setFreezeX(true);
    b.setGravityScale(20);
}

// The last event of the fall; the hero goes once he has dropped out of the view.
void TutorialZundo::GameOver() {
    tutorialTouchobst = 0;
    tutorialObstToTouch = 3;
    TutorialControllerState::istance->GameOver();
    tutorialTapRequested = false;
}

// ---- helpers --------------------------------------------------------------------------------

void TutorialZundo::setLabelColors(eng::Color c) {
    need(powerJumpText1->text(), "text on powerJumpText1").color = c;
    need(powerJumpText2->text(), "text on powerJumpText2").color = c;
}

void TutorialZundo::playSet(const eng::SoundClip& c) {
    eng::AudioPlayer& p = need(sounds, "audio player");
    p.clip = c;
    p.play();
}

void TutorialZundo::oneShot(const eng::SoundClip& c, float volume) {
    need(sounds, "audio player").playOneShot(c, volume);
}

void TutorialZundo::powerJumpHandler() { TutorialControllerState::istance->PowerJumpHandler(); }

void TutorialZundo::destroyAllWithTag(const char* tag) {
    eng::World::findAllWithTag(tag, found_);
    for (eng::GameObject* o : found_) eng::World::destroy(o);
}
