/*
 * Binds the shared big rock to the gameplay scene's speed statics and random band, and hands every
 * continuing contact to the destroyer check.
 */
#include "world/BigObstacleScript.h"

#include "platform/core/Registry.h"

ZUNDO_SCRIPT(BigObstacleScript) {
    r.method("CheckSpeedOnPowerJump", &BigObstacleScript::CheckSpeedOnPowerJump).needsTag("Scaler");
}

BigObstacleScript::BigObstacleScript()
    : BigRock(kClassName, {speed, ZundoState::addEnvironmentSpeed, 5.45f, &obstacleRandomSpeedMin,
                           &obstacleRandomSpeedMax, 5.6f, 6.0f}) {}

void BigObstacleScript::onContactContinue(const eng::Contact& c) { putAwayOnDestroyer(c); }
