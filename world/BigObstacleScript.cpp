#include "world/BigObstacleScript.h"

#include "core/Tags.h"
#include "platform/engine/Random.h"
#include "platform/core/Registry.h"
#include "platform/engine/World.h"

ZUNDO_SCRIPT(BigObstacleScript) {
    r.method("CheckSpeedOnPowerJump", &BigObstacleScript::CheckSpeedOnPowerJump);
}

namespace {
constexpr float kNormalSpeed = 5.45f;
bool is(const eng::Contact& c, const char* tag) { return c.other && c.other->tag() == tag; }
}  // namespace

void BigObstacleScript::onActivate() {
    // Runs inside SpawnFromPool, before the rock is placed. A body made kinematic by an earlier
    // hit stays kinematic.
    circleColl = gameObject().collider(eng::Collider::Circle);
    rb = gameObject().body();
    rend = gameObject().renderer();
    if (circleColl) circleColl->setEnabled(true);
    speed = MountainsMoverState::obstacleRandomSpeed ? eng::Random::range(obstacleRandomSpeedMin, obstacleRandomSpeedMax)
                                                      : kNormalSpeed;
    if (rb) rb->setVelocity({0, -speed});
}

void BigObstacleScript::onSetUp() {
    scaler = eng::World::findWithTag(tags::Scaler);
    if (!scaler) throw eng::MissingReference("BigObstacleScript: no object tagged \"Scaler\"");
    gameObject().setParent(scaler, true);
    rb = gameObject().body();
    rend = gameObject().renderer();
    obstacleRandomSpeedMax = 6.0f;
    obstacleRandomSpeedMin = 5.6f;
    speed = kNormalSpeed;
    if (rb) rb->setVelocity({0, -kNormalSpeed});
}

void BigObstacleScript::onPhysicsStep() { CheckSpeedOnPowerJump(); }

void BigObstacleScript::CheckSpeedOnPowerJump() {
    if (ZundoState::addEnvironmentSpeed && rend && rend->isVisible()) {
        speed = 15.0f;
        if (rb) rb->setVelocity({0, -speed});
    }
}

void BigObstacleScript::onContactBegin(const eng::Contact& c) {
    if (is(c, tags::ObstacleDestroyer)) gameObject().setActive(false);
    if (is(c, tags::Zundo)) {
        // Sinks slowly through the hero from now on.
        if (rb) {
            rb->setVelocity({0, -3.0f});
            rb->setKinematic(true);
        }
        if (circleColl) circleColl->setEnabled(false);
    }
}

void BigObstacleScript::onContactContinue(const eng::Contact& c) {
    if (is(c, tags::ObstacleDestroyer)) gameObject().setActive(false);
}

void BigObstacleScript::onContactEnd(const eng::Contact& c) {
    if (is(c, tags::ObstacleDestroyer)) gameObject().setActive(false);
}

void BigObstacleScript::onBecameHidden() { gameObject().setActive(false); }
