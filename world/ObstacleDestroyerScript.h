#pragma once
// The box below the view that removes rocks: a trigger (rocks pass) while spawning runs, solid
// (rocks that touch it deactivate) while a power jump suspends spawning.
#include "core/SharedState.h"
#include "platform/engine/Engine.h"
#include "platform/physics/Physics.h"

class ObstacleDestroyerScript : public eng::Script {
public:
    static constexpr const char* kClassName = "ObstacleDestroyerScript";
    void onSetUp() override;
    void onFrame() override;
    void TriggerObstacleDestroyer();

private:
    eng::Collider* boxColl = nullptr;
};
