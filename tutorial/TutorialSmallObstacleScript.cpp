#include "tutorial/TutorialSmallObstacleScript.h"

#include "platform/core/Registry.h"
#include "tutorial/TutorialController.h"

ZUNDO_SCRIPT(TutorialSmallObstacleScript) {
    r.method("CheckSpeedOnPowerJump", &TutorialSmallObstacleScript::CheckSpeedOnPowerJump)
        .needsTag("Scaler")
        .needsScript("TutorialController");
}

// No random speed: always 5.55.
TutorialSmallObstacleScript::TutorialSmallObstacleScript()
    : SmallRock(kClassName, {tutorialSpeed, TutorialZundoState::tutorialAddEnvironmentSpeed, 5.55f},
                {TutorialZundoState::tutorialSmallJumping, TutorialZundoState::tutorialTouchobst,
                 TutorialZundoState::tutorialOvercomed, tutorialGiveXP},
                false) {}

// A push in phase 2 or 3 moves the tutorial on to phase 4.
void TutorialSmallObstacleScript::pushed() {
    if (TutorialControllerState::phase > 3) return;
    TutorialControllerState::phase = 4;
    TutorialControllerState::istance->PhaseReached();
}

// A rock that leaves the view in phase 2, pushed or not, moves the tutorial on to phase 3.
void TutorialSmallObstacleScript::onBecameHidden() {
    SmallRock::onBecameHidden();
    if (TutorialControllerState::phase > 2) return;
    TutorialControllerState::phase = 3;
    TutorialControllerState::istance->PhaseReached();
}
