#include "world/SmallObstacleScript.h"

#include "core/Tags.h"
#include "platform/engine/Random.h"
#include "platform/core/Registry.h"
#include "platform/engine/World.h"

ZUNDO_SCRIPT(SmallObstacleScript) {
    r.method("CheckSpeedOnPowerJump", &SmallObstacleScript::CheckSpeedOnPowerJump);
}

namespace {
constexpr float kNormalSpeed = 5.55f;
constexpr float kPushedSpeed = 15.0f;
bool is(const eng::Contact& c, const char* tag) { return c.other && c.other->tag() == tag; }
}  // namespace

void SmallObstacleScript::takeComponents() {
    rb = gameObject().body();
    circleColl = gameObject().collider(eng::Collider::Circle);
    rend = gameObject().renderer();
}

void SmallObstacleScript::onActivate() {
    // Runs inside SpawnFromPool, before the rock is placed.
    takeComponents();
    if (circleColl) circleColl->setEnabled(true);
    speed = MountainsMoverState::obstacleRandomSpeed ? eng::Random::range(obstacleRandomSpeedMin, obstacleRandomSpeedMax)
                                                      : kNormalSpeed;
    if (rb) rb->setVelocity({0, -speed});
}

void SmallObstacleScript::onSetUp() {
    scaler = eng::World::findWithTag(tags::Scaler);
    if (!scaler) throw eng::MissingReference("SmallObstacleScript: no object tagged \"Scaler\"");
    gameObject().setParent(scaler, true);
    obstacleRandomSpeedMax = 6.65f;
    obstacleRandomSpeedMin = 6.45f;
    speed = kNormalSpeed;
    takeComponents();
    if (rb) rb->setVelocity({0, -speed});
}

void SmallObstacleScript::disableCollider(bool& disabled) {
    if (circleColl && circleColl->enabled()) {
        circleColl->setEnabled(false);
        disabled = true;
    }
}

void SmallObstacleScript::onPhysicsStep() { CheckSpeedOnPowerJump(); }

void SmallObstacleScript::CheckSpeedOnPowerJump() {
    if (ZundoState::addEnvironmentSpeed && rend && rend->isVisible()) {
        speed = kPushedSpeed;
        if (rb) rb->setVelocity({0, -speed});
    }
}

void SmallObstacleScript::onContactBegin(const eng::Contact& c) {
    // Both push colliders of the hero can begin touching the rock in the same physics step, and
    // the second begin still arrives after the first switched the collider off. A rock whose
    // collider is off has had its contact: ignore the rest, so a push counts once.
    if (circleColl && !circleColl->enabled()) return;
    bool disabled = false;
    if (is(c, tags::ObstacleCollider) && ZundoState::smallJumping) {
        // A push: counts once, because the collider is off from now on.
        disableCollider(disabled);
        ZundoState::touchobst += 1;
        ZundoState::overcomed = true;
        speed = kPushedSpeed;
        if (rb) rb->setVelocity({0, -speed});
    } else if (is(c, tags::ObstacleCollider) && !ZundoState::smallJumping) {
        disableCollider(disabled);
        if (rb) rb->setVelocity({0, -speed});
    } else if (is(c, tags::Zundo)) {
        if (rb) rb->setVelocity({0, -speed});
        disableCollider(disabled);
    } else if (is(c, tags::ObstacleDestroyer)) {
        gameObject().setActive(false);
    }
    // Switching the collider off is what ends this contact, and the physics layer drops a
    // disabled collider's contacts silently; run the end of the contact here, so a push still
    // raises giveXP (the climber's orb) as the contact's end is meant to.
    if (disabled) onContactEnd(c);
}

void SmallObstacleScript::onContactContinue(const eng::Contact& c) {
    if (is(c, tags::ObstacleDestroyer)) gameObject().setActive(false);
}

void SmallObstacleScript::onContactEnd(const eng::Contact& c) {
    if (is(c, tags::ObstacleCollider) && ZundoState::smallJumping) giveXP = true;
    else if (is(c, tags::ObstacleDestroyer)) gameObject().setActive(false);
}

void SmallObstacleScript::onBecameHidden() { gameObject().setActive(false); }
