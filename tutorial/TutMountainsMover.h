#pragma once
// A wall scroller of the tutorial: moves down by tutorialMoveSpeed every physics step and, once
// five screen heights below the camera, is lifted one screen height above the highest wall
// segment. Each recycle sends what the tutorial's phase asks for (one big rock in phase 1, two
// small rocks in phases 2 to 4), unless a power jump is under way or has sounded.
#include "core/SharedState.h"
#include "world/WallScroller.h"

class TutMountainsMover : public WallScroller, public TutMountainsMoverState {
public:
    static constexpr const char* kClassName = "TutMountainsMover";
    TutMountainsMover() : WallScroller(kClassName, tutorialMoveSpeed) {}

    // Spawn points: element 0 of spawnPositionBig, elements 0 and 1 of spawnPositionSmall.

    void onSetUp() override;
    void SpawnObstacles();

private:
    void recycled() override;
};
