/*
 * Binds the shared small-rock behaviour to the gameplay hero's statics and this rock's speeds.
 */
#include "world/SmallObstacleScript.h"

#include "platform/core/Registry.h"

ZUNDO_SCRIPT(SmallObstacleScript) {
    r.method("CheckSpeedOnPowerJump", &SmallObstacleScript::CheckSpeedOnPowerJump).needsTag("Scaler");
}

// Both braced lists fill Kind and Streak by position; swapping overcomed and giveXP would still
// compile.
SmallObstacleScript::SmallObstacleScript()
    : SmallRock(kClassName,
                {speed, ZundoState::addEnvironmentSpeed, 5.55f, &obstacleRandomSpeedMin, &obstacleRandomSpeedMax, 6.45f,
                 6.65f},
                {ZundoState::smallJumping, ZundoState::touchobst, ZundoState::overcomed, giveXP}, true) {}
