#pragma once
// A wall scroller: moves down by moveSpeed every physics step and, once far below the camera, is
// lifted one screen height above the highest wall segment. Each recycle ramps the time scale and
// the rocks' random speed bands, and (unless a power jump suspends it) spawns a rock pattern.
#include <vector>

#include "core/SharedState.h"
#include "platform/engine/Engine.h"

class MountainsMover : public eng::Script, public MountainsMoverState {
public:
    static constexpr const char* kClassName = "MountainsMover";

    // Editor fields.
    std::vector<eng::ObjRef> spawnPositionBig;     // big-rock spawn points, mirrored pairs 0/1, 2/3
    std::vector<eng::ObjRef> spawnPositionSmall;   // small-rock spawn points, pairs 0/1, 2/3, 4/5

    // Set at set-up / by the spawner.
    std::vector<eng::ObjRef> sideBounds;           // every "SideBound" segment at set-up
    float cameraY = 0;                             // recycle line (world y)
    float boundHeight = 0;                         // screen height in world units
    int obstacleRandom = 0;
    int obstacleRandomMin = 0, obstacleRandomMax = 0;
    int onePartTwoRandom = 0;
    int onePartTwoRandomMin = 0, onePartTwoRandomMax = 0;
    int score = 0;

    void onCreate() override;
    void onSetUp() override;
    void onPhysicsStep() override;

    void MakeIstance();
    void Move();
    void Reposition();
    void AddTimeScale();
    void UpdateObstacleRandomSpeed();
    void SpawnObstaclesLevelling();
    void SpawnObstacles();

private:
    std::vector<eng::GameObject*> scratch_;        // reused by the set-up's tag lookup
    void spawnStep(bool big, int point);
};
