#pragma once
// A small rock of the gameplay scene: falls along a wall at its normal speed or, in patterns that
// ask for it, a random one from its band; pushed away by the climber's small jump, or falls
// through the hero after hitting it; put away by the destroyer below the screen. Pool object,
// tag "smallObstacle".
#include "core/SharedState.h"
#include "world/SmallRock.h"

class SmallObstacleScript : public SmallRock, public SmallObstacleScriptState {
public:
    static constexpr const char* kClassName = "SmallObstacleScript";
    SmallObstacleScript();
};
