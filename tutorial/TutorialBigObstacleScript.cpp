#include "tutorial/TutorialBigObstacleScript.h"

#include "core/Tags.h"
#include "platform/core/Registry.h"
#include "platform/graphics/Renderer.h"
#include "platform/engine/World.h"

ZUNDO_SCRIPT(TutorialBigObstacleScript) {
    r.method("CheckSpeedOnPowerJump", &TutorialBigObstacleScript::CheckSpeedOnPowerJump);
}

namespace {
constexpr float kNormalSpeed = 5.45f;
constexpr float kFastSpeed = 15.0f;
bool is(const eng::Contact& c, const char* tag) { return c.other && c.other->tag() == tag; }
}  // namespace

void TutorialBigObstacleScript::onActivate() {
    circleColl = gameObject().collider(eng::Collider::Circle);
    rb = gameObject().body();
    rend = gameObject().renderer();
    tutorialSpeed = kNormalSpeed;
    if (circleColl) circleColl->setEnabled(true);
    if (rb) rb->setVelocity({0, -kNormalSpeed});
}

void TutorialBigObstacleScript::onSetUp() {
    scaler = eng::World::findWithTag(tags::Scaler);
    if (!scaler) throw eng::MissingReference("TutorialBigObstacleScript: no object tagged \"Scaler\"");
    gameObject().setParent(scaler, true);
    rb = gameObject().body();
    rend = gameObject().renderer();
    tutorialSpeed = kNormalSpeed;
    if (rb) rb->setVelocity({0, -kNormalSpeed});
}

void TutorialBigObstacleScript::onPhysicsStep() { CheckSpeedOnPowerJump(); }

void TutorialBigObstacleScript::CheckSpeedOnPowerJump() {
    if (TutorialZundoState::tutorialAddEnvironmentSpeed && rend && rend->isVisible()) {
        tutorialSpeed = kFastSpeed;
        if (rb) rb->setVelocity({0, -kFastSpeed});
    }
}

void TutorialBigObstacleScript::onContactBegin(const eng::Contact& c) {
    if (is(c, tags::ObstacleDestroyer)) gameObject().setActive(false);
    keepFalling(c);
    if (is(c, tags::Zundo)) {
        // Sinks slowly through the hero from now on.
        if (rb) {
            rb->setVelocity({0, -3.0f});
            rb->setKinematic(true);
        }
        if (circleColl) circleColl->setEnabled(false);
    }
}

// A big rock does not react to the hero's push colliders; the physics world would bounce it off
// them, so its fall is restored while they touch (a rock that hit the hero sinks on its own).
void TutorialBigObstacleScript::keepFalling(const eng::Contact& c) {
    if (!is(c, tags::ObstacleCollider) || !rb || rb->isKinematic()) return;
    rb->setVelocity({0, -tutorialSpeed});
}

void TutorialBigObstacleScript::onContactContinue(const eng::Contact& c) { keepFalling(c); }

void TutorialBigObstacleScript::onContactEnd(const eng::Contact& c) {
    if (is(c, tags::ObstacleDestroyer)) gameObject().setActive(false);
}

// Leaving the view puts the rock away; it never touches the tutorial's phase.
void TutorialBigObstacleScript::onBecameHidden() { gameObject().setActive(false); }
