#include "tutorial/TutorialSmallObstacleScript.h"

#include "core/Tags.h"
#include "platform/core/Registry.h"
#include "platform/graphics/Renderer.h"
#include "platform/engine/World.h"
#include "tutorial/TutorialController.h"

ZUNDO_SCRIPT(TutorialSmallObstacleScript) {
    r.method("CheckSpeedOnPowerJump", &TutorialSmallObstacleScript::CheckSpeedOnPowerJump);
}

namespace {
constexpr float kNormalSpeed = 5.55f;
constexpr float kFastSpeed = 15.0f;
bool is(const eng::Contact& c, const char* tag) { return c.other && c.other->tag() == tag; }
}  // namespace

void TutorialSmallObstacleScript::takeComponents() {
    rb = gameObject().body();
    circleColl = gameObject().collider(eng::Collider::Circle);
    rend = gameObject().renderer();
}

void TutorialSmallObstacleScript::onActivate() {
    takeComponents();
    if (circleColl) circleColl->setEnabled(true);
    tutorialSpeed = kNormalSpeed;
    if (rb) rb->setVelocity({0, -kNormalSpeed});
}

void TutorialSmallObstacleScript::onSetUp() {
    scaler = eng::World::findWithTag(tags::Scaler);
    if (!scaler) throw eng::MissingReference("TutorialSmallObstacleScript: no object tagged \"Scaler\"");
    gameObject().setParent(scaler, true);
    tutorialSpeed = kNormalSpeed;
    takeComponents();
    if (rb) rb->setVelocity({0, -kNormalSpeed});
}

void TutorialSmallObstacleScript::onPhysicsStep() { CheckSpeedOnPowerJump(); }

void TutorialSmallObstacleScript::CheckSpeedOnPowerJump() {
    if (TutorialZundoState::tutorialAddEnvironmentSpeed && rend && rend->isVisible()) {
        tutorialSpeed = kFastSpeed;
        if (rb) rb->setVelocity({0, -kFastSpeed});
    }
}

void TutorialSmallObstacleScript::onContactBegin(const eng::Contact& c) {
    // Both push colliders can meet the rock in the same physics step, before switching its
    // collider off takes effect; a rock whose collider is already off has had its contact, so a
    // push counts once.
    if (circleColl && !circleColl->enabled()) return;
    bool disabled = false;
    auto disable = [&] {
        if (circleColl && circleColl->enabled()) {
            circleColl->setEnabled(false);
            disabled = true;
        }
    };
    if (is(c, tags::ObstacleCollider) && TutorialZundoState::tutorialSmallJumping) {
        // A push: counts once, because the collider is off from now on.
        disable();
        TutorialZundoState::tutorialTouchobst += 1;
        TutorialZundoState::tutorialOvercomed = true;
        if (TutorialControllerState::phase <= 3) {
            TutorialControllerState::phase = 4;
            TutorialControllerState::istance->PhaseReached();
        }
        tutorialSpeed = kFastSpeed;
        if (rb) rb->setVelocity({0, -kFastSpeed});
    } else if (is(c, tags::ObstacleCollider)) {
        disable();
        if (rb) rb->setVelocity({0, -tutorialSpeed});
    } else if (is(c, tags::Zundo)) {
        if (rb) rb->setVelocity({0, -tutorialSpeed});
        disable();
    }
    // Switching the collider off is what ends this contact, and the physics layer drops a
    // disabled collider's contacts without an end callback; run the end here, so a push still
    // raises tutorialGiveXP (the hero's orb).
    if (disabled) onContactEnd(c);
}

void TutorialSmallObstacleScript::onContactEnd(const eng::Contact& c) {
    if (is(c, tags::ObstacleCollider) && TutorialZundoState::tutorialSmallJumping) tutorialGiveXP = true;
}

void TutorialSmallObstacleScript::onBecameHidden() {
    gameObject().setActive(false);
    if (TutorialControllerState::phase <= 2) {
        TutorialControllerState::phase = 3;
        TutorialControllerState::istance->PhaseReached();
    }
}
