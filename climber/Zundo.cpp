#include "climber/Zundo.h"

#include <string>
#include <vector>

#include "backdrop/ScreenSize.h"
#include "core/Saturating.h"
#include "core/StoreKeys.h"
#include "core/Tags.h"
#include "platform/animation/Animator.h"
#include "platform/audio/Audio.h"
#include "platform/input/Input.h"
#include "platform/physics/Physics.h"
#include "platform/core/Registry.h"
#include "platform/graphics/Renderer.h"
#include "platform/store/Store.h"
#include "platform/engine/Time.h"
#include "platform/ui/UI.h"
#include "platform/engine/World.h"
#include "run/AudioController.h"
#include "run/GamePlayController.h"
#include "run/LifeHandler.h"
#include "world/ObjectPooler.h"

namespace {

// Trigger and state names of the hero's state machine (content/anims/hero.json).
constexpr const char* kJumpLeft = "jumpLeft";
constexpr const char* kJumpRight = "jumpRight";
constexpr const char* kSmallJumpLeft = "smallJumpLeft";
constexpr const char* kSmallJumpRight = "smallJumpRight";
constexpr const char* kClimbingLeft = "climbingLeft";
constexpr const char* kClimbingRight = "climbingRight";
constexpr const char* kHitRight = "hitRight";
constexpr const char* kPowerJumpTriggers[] = {"leftPowerJump",  "leftPowerJump6",  "leftPowerJump9",
                                              "rightPowerJump", "rightPowerJump6", "rightPowerJump9"};

constexpr eng::Color kGreen{0, 1, 0, 1};
constexpr eng::Color kRed{1, 0, 0, 1};
constexpr eng::Color kWhite{1, 1, 1, 1};

template <class T>
T& need(T* p, const char* what) {
    if (!p) throw eng::MissingReference(std::string("Zundo: no ") + what);
    return *p;
}

// Reused by StopEnvironmentAfterGameOver (no allocation once it has grown).
std::vector<eng::GameObject*>& tagBuffer() {
    static std::vector<eng::GameObject*> buf;
    return buf;
}

}  // namespace

ZUNDO_SCRIPT(Zundo) {
    r.order(-50)
        .method("Reset", &Zundo::Reset)
        .method("ResetTriggers", &Zundo::ResetTriggers)
        .method("GameOver", &Zundo::GameOver)
        .method("Flip", &Zundo::Flip)
        .method("ChooseTheSwipeDelta", &Zundo::ChooseTheSwipeDelta)
        .method("SwipeSoundPlay", &Zundo::SwipeSoundPlay)
        .method("TrueChangingWall", &Zundo::TrueChangingWall)
        .method("ResetChangingWall", &Zundo::ResetChangingWall)
        .method("LandingSound", &Zundo::LandingSound)
        .method("ChangeXZundoPos", &Zundo::ChangeXZundoPos)
        .method("CheckWhereZundoIs", &Zundo::CheckWhereZundoIs)
        .method("ClimbingSound", &Zundo::ClimbingSound)
        .method("ClimbingLeftStart", &Zundo::ClimbingLeftStart)
        .method("ClimbingRightStart", &Zundo::ClimbingRightStart)
        .method("ResetSwipeToLeft", &Zundo::ResetSwipeToLeft)
        .method("ResetSwipeToRight", &Zundo::ResetSwipeToRight)
        .method("ResetTriggersDuringSwipe", &Zundo::ResetTriggersDuringSwipe)
        .method("DeacitvateRootMotion", &Zundo::DeacitvateRootMotion)
        .method("ActivateRootPosition", &Zundo::ActivateRootPosition)
        .method("CloseEyes", &Zundo::CloseEyes)
        .method("OpenEyes", &Zundo::OpenEyes)
        .method("OpenMouth", &Zundo::OpenMouth)
        .method("CloseMouth", &Zundo::CloseMouth)
        .method("CheckIfHasOvercomed", &Zundo::CheckIfHasOvercomed)
        .method("SmallJumpingTrue", &Zundo::SmallJumpingTrue)
        .method("SmallJumpingFalse", &Zundo::SmallJumpingFalse)
        .method("SmallJumpSoundPlay", &Zundo::SmallJumpSoundPlay)
        .method("FalseOvercomed", &Zundo::FalseOvercomed)
        .method("ResetXP", &Zundo::ResetXP)
        .method("HalveBackgroundVolume", &Zundo::HalveBackgroundVolume)
        .method("NormalizeBackgroundVolume", &Zundo::NormalizeBackgroundVolume)
        .method("PowerJump3Sound", &Zundo::PowerJump3Sound)
        .method("PowerJump6Sound", &Zundo::PowerJump6Sound)
        .method("PrePowerJumpSound9", &Zundo::PrePowerJumpSound9)
        .method("PowerJumpSound9", &Zundo::PowerJumpSound9)
        .method("PostPowerJumpSound9", &Zundo::PostPowerJumpSound9)
        .method("PowerJumpBounce", &Zundo::PowerJumpBounce)
        .method("ResetPowerJump", &Zundo::ResetPowerJump)
        .method("IncreaseObstToTouch", &Zundo::IncreaseObstToTouch)
        .method("TrueEnvironmentSpeed", &Zundo::TrueEnvironmentSpeed)
        .method("FalseEnvironmentSpeed", &Zundo::FalseEnvironmentSpeed)
        .method("ContinueNormalMoveSpeedMountains", &Zundo::ContinueNormalMoveSpeedMountains)
        .method("FalseSpawnAfterPowerJump", &Zundo::FalseSpawnAfterPowerJump)
        .method("TrueSpawnAfterPowerJump", &Zundo::TrueSpawnAfterPowerJump)
        .method("ClearRocksAboveView", &Zundo::ClearRocksAboveView)
        .method("ResetPowerJumpTextColor", &Zundo::ResetPowerJumpTextColor)
        .method("InstantiateFaderBlack", &Zundo::InstantiateFaderBlack)
        .method("InstantiateFader", &Zundo::InstantiateFader)
        .method("HurtSound", &Zundo::HurtSound)
        .method("ResetTriggersAfterHitted", &Zundo::ResetTriggersAfterHitted)
        .method("GameOverAudioSound", &Zundo::GameOverAudioSound)
        .method("GameOverDisableKinematic", &Zundo::GameOverDisableKinematic)
        .method("StopEnvironmentAfterGameOver", &Zundo::StopEnvironmentAfterGameOver)
        .field("obstacleCollider1", &Zundo::obstacleCollider1)
        .field("obstacleCollider2", &Zundo::obstacleCollider2)
        .field("mouth", &Zundo::mouth)
        .field("eyes", &Zundo::eyes)
        .field("powerJumpText1", &Zundo::powerJumpText1)
        .field("powerJumpText2", &Zundo::powerJumpText2)
        .field("hurtSound", &Zundo::hurtSound)
        .field("powerJumpSound3", &Zundo::powerJumpSound3)
        .field("powerJumpSound6", &Zundo::powerJumpSound6)
        .field("powerJumpSound9", &Zundo::powerJumpSound9)
        .field("endPowerJumpSound9", &Zundo::endPowerJumpSound9)
        .field("prePowerJumpSound9", &Zundo::prePowerJumpSound9)
        .field("launchPowerJumpSound", &Zundo::launchPowerJumpSound)
        .field("gameOverAudioSound", &Zundo::gameOverAudioSound)
        .field("obstacleOvercomedSound", &Zundo::obstacleOvercomedSound)
        .field("smallJumpSound", &Zundo::smallJumpSound)
        .field("swipeSound", &Zundo::swipeSound)
        .field("chargingSoundPowerJump9", &Zundo::chargingSoundPowerJump9)
        .field("climbing", &Zundo::climbing)
        .field("landing", &Zundo::landing)
        .field("powerJumpBounce", &Zundo::powerJumpBounce);
}

// ---- start and the frame ------------------------------------------------------------------

void Zundo::MakeIstance() {
    if (istance.empty()) istance = eng::ScriptRef<Zundo>(this);
}

void Zundo::onSetUp() {
    MakeIstance();
    ChooseTheSwipeDelta();
    powerJumpBonus3 = eng::Store::getFloat(storekeys::PowerJumpBonus3);
    powerJumpBonus6 = eng::Store::getFloat(storekeys::PowerJumpBonus6);
    powerJumpBonus9 = eng::Store::getFloat(storekeys::PowerJumpBonus9);
    helmetCollider = gameObject().collider(eng::Collider::Box);
    sounds = gameObject().audio();
    anim = gameObject().animator();
    rb = gameObject().body();
    eng::Time::setScale(1);
    touchobst = 0;
    obstToTouch = 3;
    xZundoPos = 1.0f;
    faderPos = eng::Vec3(0, ScreenSize::GetScreenToWorldWidth() * 0.5f, 0);
    xpGainedLevel = 0;
    // A run never starts inside a power jump. A run that ended in one (a fall, or MENU on the
    // pause panel) never reached the clip's TrueSpawnAfterPowerJump or FalseEnvironmentSpeed,
    // and these flags outlive the scene: the next run would spawn no rock at all, or rush every
    // rock on screen down at 15.
    spawnAfterPowerJump = false;
    addEnvironmentSpeed = false;
    TutorialZundoState::tutorialAddEnvironmentSpeed = false;
}

// The hit box goes with the hero; the shared reference must not outlive it.
void Zundo::onDestroy() {
    if (helmetCollider && helmetCollider == gameObject().collider(eng::Collider::Box)) helmetCollider = nullptr;
}

void Zundo::onFrame() {
    CheckPlayerControls();
    CheckIfIsSmallJumping();
}

// ---- gestures -------------------------------------------------------------------------------

void Zundo::ChooseTheSwipeDelta() {
    screenSwipeDelta = ScreenSize::GetScreenToWorldHeight() / ScreenSize::GetScreenToWorldWidth() * 4;
}

void Zundo::CheckPlayerControls() {
    eng::Animator& a = need(anim, "state machine");
    if (eng::Input::touchCount() > 0) {
        const eng::Touch& t = eng::Input::touch(0);
        if (t.phase == eng::TouchPhase::Began) {
            tapRequested = true;
            isDragging = true;
            startTouch = t.position;
        } else if (t.phase == eng::TouchPhase::Ended || t.phase == eng::TouchPhase::Canceled) {
            if (tapRequested && !GamePlayControllerState::pausePressed) {
                if (xZundoPos > 0) a.setTrigger(kSmallJumpRight);
                if (xZundoPos < 0) a.setTrigger(kSmallJumpLeft);
            }
            isDragging = false;
            Reset();
        }
    }
    swipeDelta = eng::Vec2{};
    if (isDragging && eng::Input::touchCount() > 0) swipeDelta = eng::Input::touch(0).position - startTouch;
    if (swipeDelta.length() > screenSwipeDelta && eng::Time::scale() > 0) {
        tapRequested = false;
        a.setTrigger(swipeDelta.x > 0 ? kJumpRight : kJumpLeft);
        Reset();
    }
}

void Zundo::Reset() {
    swipeDelta = eng::Vec2{};
    startTouch = eng::Vec2{};
    isDragging = false;
}

void Zundo::ResetTriggers() {
    powerJumpHandler();
    eng::Animator& a = need(anim, "state machine");
    a.resetTrigger(kJumpLeft);
    a.resetTrigger(kJumpRight);
    a.resetTrigger(kSmallJumpLeft);
    a.resetTrigger(kSmallJumpRight);
}

// ---- wall change ----------------------------------------------------------------------------

void Zundo::Flip() {
    eng::Vec3 s = gameObject().localScale();
    s.x = -s.x;
    gameObject().setLocalScale(s);
}

void Zundo::SwipeSoundPlay() {
    changingWall = true;
    playSet(swipeSound);
}

void Zundo::TrueChangingWall() { changingWall = true; }
void Zundo::ResetChangingWall() { changingWall = false; }

void Zundo::LandingSound() {
    playSet(landing);
    ChangeXZundoPos();
}

void Zundo::ChangeXZundoPos() { xZundoPos = -xZundoPos; }

void Zundo::CheckWhereZundoIs() {
    eng::Animator& a = need(anim, "state machine");
    if (changingWall) {
        changingWall = false;
        a.resetTrigger(kJumpLeft);
        a.resetTrigger(kJumpRight);
        Flip();
    }
    a.setTrigger(xZundoPos > 0 ? kClimbingRight : kClimbingLeft);
}

void Zundo::ClimbingSound() { playSet(climbing); }
void Zundo::ClimbingLeftStart() { need(anim, "state machine").setTrigger(kClimbingLeft); }
void Zundo::ClimbingRightStart() { need(anim, "state machine").setTrigger(kClimbingRight); }
void Zundo::ResetSwipeToLeft() { need(anim, "state machine").resetTrigger(kJumpLeft); }
void Zundo::ResetSwipeToRight() { need(anim, "state machine").resetTrigger(kJumpRight); }

void Zundo::ResetTriggersDuringSwipe() {
    eng::Animator& a = need(anim, "state machine");
    a.resetTrigger(kSmallJumpRight);
    a.resetTrigger(kSmallJumpLeft);
}

void Zundo::DeacitvateRootMotion() { need(anim, "state machine").applyRootMotion = false; }
void Zundo::ActivateRootPosition() { need(anim, "state machine").applyRootMotion = true; }
void Zundo::CloseEyes() { eyes->setActive(false); }
void Zundo::OpenEyes() { eyes->setActive(true); }
void Zundo::OpenMouth() { mouth->setActive(true); }
void Zundo::CloseMouth() { mouth->setActive(false); }

// ---- small jump and pushes ------------------------------------------------------------------

void Zundo::CheckIfIsSmallJumping() {
    if (!smallJumping) return;
    DrawXP();
    if (touchobst == obstToTouch) FirePowerJump();
    powerJumpHandler();
}

void Zundo::CheckIfHasOvercomed() {
    if (overcomed) return;
    setLabelColors(kRed);
    touchobst = 0;
    obstToTouch = 3;
    powerJumpHandler();  // the counter panel follows every change of the streak
}

void Zundo::SmallJumpingTrue() { smallJumping = true; }
void Zundo::SmallJumpingFalse() { smallJumping = false; }

void Zundo::SmallJumpSoundPlay() {
    SmallJumpingTrue();
    playSet(smallJumpSound);
}

void Zundo::FalseOvercomed() { overcomed = false; }
void Zundo::ResetXP() { SmallObstacleScriptState::giveXP = false; }

// ---- power jump and orbs --------------------------------------------------------------------

void Zundo::DrawXP() {
    if (!SmallObstacleScriptState::giveXP) return;
    ObstacleOvercomedSoundPlay();
    OpenMouth();
    if (LifeHandlerState::health >= 1) setLabelColors(kGreen);
    GamePlayControllerState::istance->PowerJumpScore();
    SmallObstacleScriptState::giveXP = false;
    const float x = xZundoPos > 0 ? xZundoPos - 0.5f : xZundoPos + 0.5f;
    const eng::Vec3 at(x, gameObject().worldPosition().y + 0.5f, 0);
    // Push number -> orb: 1-3 "3xp", 4-6 "6xp", 7-9 "9xp", worth 3, 6 and 9; no orb otherwise.
    static const std::string keys[3] = {poolkeys::Xp3, poolkeys::Xp6, poolkeys::Xp9};
    if (touchobst < 1 || touchobst > 9) return;
    const int band = (touchobst - 1) / 3;
    const int xp = 3 * (band + 1);
    ObjectPoolerState::Istance->SpawnFromPool(keys[band], at, 0);
    xpGainedLevel = sat::add(xpGainedLevel, xp);
}

// Fires the power jump of the wall and count, with its bonus; repeats every frame until the
// clip raises the target.
void Zundo::FirePowerJump() {
    if (LifeHandlerState::health >= 1) setLabelColors(kGreen);
    GamePlayControllerState::istance->PowerJumpScore();
    const int side = xZundoPos > 0 ? 3 : 0;
    int which = -1;
    if (touchobst == 3) which = 0;
    else if (touchobst == 6) which = 1;
    else if (touchobst == 9) which = 2;
    if (which >= 0) need(anim, "state machine").setTrigger(kPowerJumpTriggers[side + which]);
}

void Zundo::ObstacleOvercomedSoundPlay() {
    if (touchobst % 3 > 0) playSet(obstacleOvercomedSound);
}

void Zundo::HalveBackgroundVolume() { AudioControllerState::istance->HalveVolume(); }
void Zundo::NormalizeBackgroundVolume() { AudioControllerState::istance->NormalizeVolume(); }
void Zundo::CheckHighScoreAfterPowerJump() { GamePlayControllerState::istance->CheckHighScoreAfterPowerJump(); }

void Zundo::PowerJump3Sound() {
    oneShot(powerJumpSound3, 0.5f);
    oneShot(powerJumpBounce, 0.5f);
}

void Zundo::PowerJump6Sound() {
    oneShot(powerJumpSound6, 0.5f);
    oneShot(powerJumpBounce, 0.5f);
}

void Zundo::PrePowerJumpSound9() {
    oneShot(prePowerJumpSound9, 0.7f);
    oneShot(chargingSoundPowerJump9, 0.3f);
}

void Zundo::PowerJumpSound9() {
    oneShot(powerJumpSound9, 0.7f);
    oneShot(launchPowerJumpSound, 0.3f);
}

void Zundo::PostPowerJumpSound9() { playSet(endPowerJumpSound9); }
void Zundo::PowerJumpBounce() { playSet(powerJumpBounce); }

void Zundo::ResetPowerJump() {
    eng::Animator& a = need(anim, "state machine");
    for (const char* t : kPowerJumpTriggers) a.resetTrigger(t);
    FalseOvercomed();
}

void Zundo::IncreaseObstToTouch() {
    obstToTouch += 3;
    if (touchobst == 9 && obstToTouch == 12) {
        touchobst = 0;
        obstToTouch = 3;
    }
    powerJumpHandler();
    NormalizeBackgroundVolume();
}

// The wall factors need a bonus above 0. A store without bonuses (no level system has written
// them yet) reads 0; multiplying by it would stop the walls and dividing would blow them up, so
// with such a bonus the walls keep their speed through the whole power jump.
void Zundo::TrueEnvironmentSpeed() {
    const float b = powerJumpBonus9;
    addEnvironmentSpeed = true;
    TutorialZundoState::tutorialAddEnvironmentSpeed = true;
    HalveBackgroundVolume();
    FirstBackMountainState::speed *= b + 16;
    SecondBackMountainState::speed *= b + 12;
    ThirdBackMountainState::speed *= b + 8;
    FourthBackMountainState::speed *= b + 4;
    moveMountainsSpeed = MountainsMoverState::moveSpeed;
    if (b > 0) MountainsMoverState::moveSpeed *= b;
    HeartScriptState::speed = -8;
}

void Zundo::FalseEnvironmentSpeed() {
    const float b = powerJumpBonus9;
    FirstBackMountainState::speed /= b + 16;
    SecondBackMountainState::speed /= b + 12;
    ThirdBackMountainState::speed /= b + 8;
    FourthBackMountainState::speed /= b + 4;
    if (b > 0) MountainsMoverState::moveSpeed /= b * 1.5f;  // two thirds of the saved speed
    HeartScriptState::speed = -1.2f;
    addEnvironmentSpeed = false;
    TutorialZundoState::tutorialAddEnvironmentSpeed = false;
}

void Zundo::ContinueNormalMoveSpeedMountains() { MountainsMoverState::moveSpeed = moveMountainsSpeed; }
void Zundo::FalseSpawnAfterPowerJump() { spawnAfterPowerJump = true; }
void Zundo::TrueSpawnAfterPowerJump() { spawnAfterPowerJump = false; }

// Nothing the player does is read during a power jump, and the clip brings the hero back into
// its rock column on the way down. Rocks already on screen rush away at 15 while the world is
// sped up; a rock still above the view when the jump begins could only come down on the
// returning hero unseen, a death nobody could avoid. The power-jump clips call this at their
// start, with FalseSpawnAfterPowerJump: every rock not yet shown goes back to the pool, so the
// wall the hero returns to holds only rocks the player saw coming.
void Zundo::ClearRocksAboveView() {
    std::vector<eng::GameObject*>& found = tagBuffer();
    for (const char* tag : {tags::SmallObstacle, tags::BigObstacle}) {
        eng::World::findAllWithTag(tag, found);
        for (eng::GameObject* o : found) {
            const eng::SpriteRenderer* r = o->renderer();
            if (r && !r->isVisible()) o->setActive(false);
        }
    }
}

void Zundo::ResetPowerJumpTextColor() {
    SmallJumpingFalse();
    setLabelColors(kWhite);
    CheckHighScoreAfterPowerJump();
}

// ---- hits and the fall ----------------------------------------------------------------------

void Zundo::onContactBegin(const eng::Contact& c) {
    if (c.tag() == tags::SmallObstacle) {
        overcomed = false;
        SmallObstacleScriptState::giveXP = false;
        InstantiateFaderBlack();
        need(anim, "state machine").setTrigger(kHitRight);
        LifeHandlerState::health -= 1;
        LifeHandlerState::istance->UpdateLifeText();
        CheckIfGameIsOver();
        CheckIfHasOvercomed();
        powerJumpHandler();
    }
    if (c.tag() == tags::BigObstacle) {
        LifeHandlerState::health = 0;
        LifeHandlerState::istance->UpdateLifeText();
        CheckIfGameIsOver();
    }
}

void Zundo::CheckIfGameIsOver() {
    if (LifeHandlerState::health > 0) return;
    eng::Animator& a = need(anim, "state machine");
    a.applyRootMotion = true;
    a.play(xZundoPos > 0 ? "GameOverRight" : "GameOverLeft");
    EnvironmentGameOver();
}

void Zundo::EnvironmentGameOver() {
    InstantiateFaderBlack();
    FirstBackMountainState::speed *= -4;
    SecondBackMountainState::speed *= -3.5f;
    ThirdBackMountainState::speed *= -3;
    FourthBackMountainState::speed *= -2.5f;
    MountainsMoverState::moveSpeed *= -2;
}

void Zundo::InstantiateFaderBlack() {
    static const std::string key = poolkeys::FaderBlack;
    ObjectPoolerState::Istance->SpawnFromPool(key, faderPos, 0);
}

void Zundo::InstantiateFader() {
    static const std::string key = poolkeys::Fader;
    ObjectPoolerState::Istance->SpawnFromPool(key, faderPos, 0);
}

void Zundo::DestroyZundo() { eng::World::destroy(&gameObject()); }

void Zundo::HurtSound() { oneShot(hurtSound, 1); }

void Zundo::ResetTriggersAfterHitted() {
    eng::Animator& a = need(anim, "state machine");
    a.resetTrigger(kClimbingRight);
    a.resetTrigger(kClimbingLeft);
}

void Zundo::GameOverAudioSound() { playSet(gameOverAudioSound); }

void Zundo::GameOverDisableKinematic() {
    need(helmetCollider, "hit box").setEnabled(false);
    obstacleCollider1->setActive(false);
    obstacleCollider2->setActive(false);
    eng::Body& b = need(rb, "body");
    b.setKinematic(false);
    b.setFreezeX(true);
    b.setGravityScale(20);
}

void Zundo::StopEnvironmentAfterGameOver() {
    FirstBackMountainState::speed *= 0;
    SecondBackMountainState::speed *= 0;
    ThirdBackMountainState::speed *= 0;
    FourthBackMountainState::speed *= 0;
    MountainsMoverState::moveSpeed *= 0;
    std::vector<eng::GameObject*>& found = tagBuffer();
    for (const char* tag : {tags::SmallObstacle, tags::BigObstacle}) {
        eng::World::findAllWithTag(tag, found);
        for (eng::GameObject* o : found) eng::World::destroy(o);
    }
    if (eng::GameObject* o = eng::World::findWithTag(tags::HighScoreTitle)) eng::World::destroy(o);
    if (eng::GameObject* o = eng::World::findWithTag(tags::HeartSpawner)) eng::World::destroy(o);
}

void Zundo::GameOver() {
    GamePlayControllerState::istance->DeactivateScorePanel();
    touchobst = 0;
    obstToTouch = 3;
    GamePlayControllerState::istance->GameOver();
    tapRequested = false;
    DestroyZundo();
}

// ---- helpers --------------------------------------------------------------------------------

void Zundo::setLabelColors(eng::Color c) {
    need(powerJumpText1->text(), "text on powerJumpText1").color = c;
    need(powerJumpText2->text(), "text on powerJumpText2").color = c;
}

void Zundo::playSet(const eng::SoundClip& c) {
    eng::AudioPlayer& p = need(sounds, "audio player");
    p.clip = c;
    p.play();
}

void Zundo::oneShot(const eng::SoundClip& c, float volume) { need(sounds, "audio player").playOneShot(c, volume); }

void Zundo::powerJumpHandler() { GamePlayControllerState::istance->PowerJumpHandler(); }
