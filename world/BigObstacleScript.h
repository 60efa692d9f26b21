#pragma once
// A big rock of the gameplay scene: falls along a wall at its normal speed or a random one from
// its band and cannot be pushed; touching the hero ends the run, after which it sinks slowly
// (kinematic) through the hero. Pool object, tag "bigObstacle".
#include "core/SharedState.h"
#include "world/BigRock.h"

class BigObstacleScript : public BigRock, public BigObstacleScriptState {
public:
    static constexpr const char* kClassName = "BigObstacleScript";
    BigObstacleScript();
    // The destroyer below the screen also puts it away while they touch. (The hero's push
    // colliders keep it falling past them: see PushCollider.)
    void onContactContinue(const eng::Contact& c) override;
};
