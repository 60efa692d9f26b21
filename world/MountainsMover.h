#pragma once
// A wall scroller: moves down by moveSpeed every physics step and, once far below the camera, is
// lifted one screen height above the highest wall segment. Each recycle ramps the time scale and
// the rocks' random speed bands, and (unless a power jump suspends it) spawns a rock pattern.
#include "core/SharedState.h"
#include "world/WallScroller.h"

class MountainsMover : public WallScroller, public MountainsMoverState {
public:
    static constexpr const char* kClassName = "MountainsMover";
    MountainsMover() : WallScroller(kClassName, moveSpeed) {}

    // Set by the spawner (the spawn points are mirrored pairs: big 0/1, 2/3; small 0/1, 2/3, 4/5).
    int obstacleRandom = 0;
    int obstacleRandomMin = 0, obstacleRandomMax = 0;
    int onePartTwoRandom = 0;
    int onePartTwoRandomMin = 0, onePartTwoRandomMax = 0;
    int score = 0;

    void onCreate() override;
    void onSetUp() override;

    void MakeIstance();
    void AddTimeScale();
    void UpdateObstacleRandomSpeed();
    void SpawnObstaclesLevelling();
    void SpawnObstacles();

private:
    void recycled() override;
    void spawnStep(bool big, int point);
};
