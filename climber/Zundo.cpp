#include "climber/Zundo.h"

#include <vector>

#include "core/Saturating.h"
#include "core/StoreKeys.h"
#include "core/Tags.h"
#include "platform/animation/Animator.h"
#include "platform/audio/Audio.h"
#include "platform/core/Registry.h"
#include "platform/engine/Time.h"
#include "platform/engine/World.h"
#include "platform/graphics/Renderer.h"
#include "platform/store/Store.h"
#include "run/GamePlayController.h"
#include "run/LifeHandler.h"

namespace {

constexpr const char* kClimbingLeft = "climbingLeft";
constexpr const char* kClimbingRight = "climbingRight";
constexpr const char* kHitRight = "hitRight";
constexpr eng::Color kGreen{0, 1, 0, 1};

}  // namespace

// The hero's state lives in ZundoState; the world it speeds up and stops is the gameplay's.
Zundo::Zundo()
    : Climber(kClassName, {xZundoPos, touchobst, obstToTouch, overcomed, smallJumping, swipeDelta, tapRequested,
                           isDragging, helmetCollider, SmallObstacleScriptState::giveXP,
                           {&FirstBackMountainState::speed, &SecondBackMountainState::speed,
                            &ThirdBackMountainState::speed, &FourthBackMountainState::speed},
                           MountainsMoverState::moveSpeed, tags::SmallObstacle, tags::BigObstacle}) {}

ZUNDO_SCRIPT(Zundo) {
    Climber::describe(r);
    r.needsScript("GamePlayController").needsScript("LifeHandler").needsMachine("", {kHitRight});
    r.method("PowerJump6Sound", &Zundo::PowerJump6Sound)
        .method("PrePowerJumpSound9", &Zundo::PrePowerJumpSound9)
        .method("PowerJumpSound9", &Zundo::PowerJumpSound9)
        .method("PostPowerJumpSound9", &Zundo::PostPowerJumpSound9)
        .method("ContinueNormalMoveSpeedMountains", &Zundo::ContinueNormalMoveSpeedMountains)
        .method("ClearRocksAboveView", &Zundo::ClearRocksAboveView)
        .method("ResetTriggersAfterHitted", &Zundo::ResetTriggersAfterHitted)
        .field("powerJumpSound6", &Zundo::powerJumpSound6)
        .field("powerJumpSound9", &Zundo::powerJumpSound9)
        .field("endPowerJumpSound9", &Zundo::endPowerJumpSound9)
        .field("prePowerJumpSound9", &Zundo::prePowerJumpSound9)
        .field("launchPowerJumpSound", &Zundo::launchPowerJumpSound)
        .field("chargingSoundPowerJump9", &Zundo::chargingSoundPowerJump9);
}

// ---- start ----------------------------------------------------------------------------------

void Zundo::onSetUp() {
    setUpHero();
    powerJumpBonus3 = eng::Store::getFloat(storekeys::PowerJumpBonus3);
    powerJumpBonus6 = eng::Store::getFloat(storekeys::PowerJumpBonus6);
    powerJumpBonus9 = eng::Store::getFloat(storekeys::PowerJumpBonus9);
    xpGainedLevel = 0;
    // A run never starts inside a power jump. A run that ended in one (a fall, or MENU on the
    // pause panel) never reached the clip's TrueSpawnAfterPowerJump or FalseEnvironmentSpeed,
    // and these flags outlive the scene: the next run would spawn no rock at all, or rush every
    // rock on screen down at 15.
    spawnAfterPowerJump = false;
    addEnvironmentSpeed = false;
    TutorialZundoState::tutorialAddEnvironmentSpeed = false;
}

void Zundo::MakeIstance() {
    if (istance.empty()) istance = eng::ScriptRef<Zundo>(this);
}

// ---- gestures -------------------------------------------------------------------------------

void Zundo::ChooseTheSwipeDelta() { screenSwipeDelta = swipeThresholdForScreen(); }

// The pause panel is open: a tap makes no small jump (its drag is still measured).
bool Zundo::tapJumps() const { return !GamePlayControllerState::pausePressed; }

// While time stands still (paused, or stopped by a clip) a drag leaps nowhere.
bool Zundo::swipeCounts() const { return eng::Time::scale() > 0; }

// ---- wall change ----------------------------------------------------------------------------

// The end of a leap (or of any move back to climbing) fires the climbing trigger of the wall.
void Zundo::CheckWhereZundoIs() {
    finishLeap();
    animator().setTrigger(xZundoPos > 0 ? kClimbingRight : kClimbingLeft);
}

// ---- power jump and orbs --------------------------------------------------------------------

// The labels turn green only while a life is left, and every counted push (and every frame of
// a firing power jump) offers the controller its power-jump score.
void Zundo::showPushCounted() {
    if (LifeHandlerState::health >= 1) setLabelColors(kGreen);
    GamePlayControllerState::istance->PowerJumpScore();
}

void Zundo::orbEarned(int xp) { xpGainedLevel = sat::add(xpGainedLevel, xp); }

void Zundo::CheckHighScoreAfterPowerJump() { GamePlayControllerState::istance->CheckHighScoreAfterPowerJump(); }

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

// The tutorial's rocks read the tutorial flag; it goes up and down with the gameplay's own.
void Zundo::setWorldSpedUp(bool on) {
    addEnvironmentSpeed = on;
    TutorialZundoState::tutorialAddEnvironmentSpeed = on;
}

// The factors follow the nine-push bonus. The wall factor needs a bonus above 0: a store
// without bonuses (no level system has written them yet) reads 0, and multiplying by it would
// stop the walls and dividing would blow them up, so with such a bonus the walls keep their
// speed through the whole power jump.
void Zundo::speedUpWorld() {
    const float b = powerJumpBonus9;
    moveMountainsSpeed = MountainsMoverState::moveSpeed;
    scaleWorld(b + 16, b + 12, b + 8, b + 4, b > 0 ? b : 1);
}

// The walls come back to two thirds of their saved speed; ContinueNormalMoveSpeedMountains
// restores the rest later in the clip.
void Zundo::slowDownWorld() {
    const float b = powerJumpBonus9;
    divideWorld(b + 16, b + 12, b + 8, b + 4, b > 0 ? b * 1.5f : 1);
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
    std::vector<eng::GameObject*>& found = scratch();
    for (const char* tag : {tags::SmallObstacle, tags::BigObstacle}) {
        eng::World::findAllWithTag(tag, found);
        for (eng::GameObject* o : found) {
            const eng::SpriteRenderer* r = o->renderer();
            if (r && !r->isVisible()) o->setActive(false);
        }
    }
}

// The landing of a power jump closes the push window and may show a new best height.
void Zundo::ResetPowerJumpTextColor() {
    Climber::ResetPowerJumpTextColor();
    CheckHighScoreAfterPowerJump();
}

// ---- hits and the fall ----------------------------------------------------------------------

void Zundo::onContactBegin(const eng::Contact& c) {
    if (c.tag() == tags::SmallObstacle) {
        overcomed = false;
        SmallObstacleScriptState::giveXP = false;
        InstantiateFaderBlack();
        animator().setTrigger(kHitRight);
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

void Zundo::EnvironmentGameOver() {
    InstantiateFaderBlack();
    scaleWorld(-4, -3.5f, -3, -2.5f, -2);
}

void Zundo::DestroyZundo() { eng::World::destroy(&gameObject()); }

void Zundo::ResetTriggersAfterHitted() {
    eng::Animator& a = animator();
    a.resetTrigger(kClimbingRight);
    a.resetTrigger(kClimbingLeft);
}

// Also takes the run's in-run best-height title and the heart spawner away.
void Zundo::StopEnvironmentAfterGameOver() {
    Climber::StopEnvironmentAfterGameOver();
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

void Zundo::powerJumpHandler() { GamePlayControllerState::istance->PowerJumpHandler(); }
