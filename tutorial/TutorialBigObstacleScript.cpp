#include "tutorial/TutorialBigObstacleScript.h"

#include "core/Tags.h"
#include "platform/core/Registry.h"
#include "platform/physics/Physics.h"

ZUNDO_SCRIPT(TutorialBigObstacleScript) {
    r.method("CheckSpeedOnPowerJump", &TutorialBigObstacleScript::CheckSpeedOnPowerJump).needsTag("Scaler");
}

// No random speed: always 5.45.
TutorialBigObstacleScript::TutorialBigObstacleScript()
    : BigRock(kClassName, {tutorialSpeed, TutorialZundoState::tutorialAddEnvironmentSpeed, 5.45f}) {}

void TutorialBigObstacleScript::onContactBegin(const eng::Contact& c) {
    BigRock::onContactBegin(c);
    keepFalling(c);
}

// A big rock does not react to the hero's push colliders; the physics world would bounce it off
// them, so its fall is restored while they touch (a rock that hit the hero sinks on its own).
// Nothing else is handled while a contact goes on.
void TutorialBigObstacleScript::keepFalling(const eng::Contact& c) {
    if (!is(c, tags::ObstacleCollider) || !rb || rb->isKinematic()) return;
    rb->setVelocity({0, -tutorialSpeed});
}

void TutorialBigObstacleScript::onContactContinue(const eng::Contact& c) { keepFalling(c); }
