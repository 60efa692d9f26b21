#pragma once
// A wall scroller of the tutorial: moves down by tutorialMoveSpeed every physics step and, once
// five screen heights below the camera, is lifted one screen height above the highest wall
// segment. Each recycle sends what the tutorial's phase asks for (one big rock in phase 1, two
// small rocks in phases 2 to 4), unless a power jump is under way or has sounded.
#include <vector>

#include "core/SharedState.h"
#include "platform/engine/Engine.h"

class TutMountainsMover : public eng::Script, public TutMountainsMoverState {
public:
    static constexpr const char* kClassName = "TutMountainsMover";

    // Editor fields.
    std::vector<eng::ObjRef> spawnPositionBig;     // element 0: the big rock's spawn point
    std::vector<eng::ObjRef> spawnPositionSmall;   // elements 0 and 1: the small rocks' spawn points

    // Set at set-up.
    std::vector<eng::ObjRef> sideBounds;           // every "SideBound" segment
    float cameraY = 0;                             // recycle line (world y)
    float boundHeight = 0;                         // screen height in world units

    void onSetUp() override;
    void onPhysicsStep() override;

    void Move();
    void Reposition();
    void SpawnObstacles();

private:
    std::vector<eng::GameObject*> scratch_;        // reused by the set-up's tag lookup
};
