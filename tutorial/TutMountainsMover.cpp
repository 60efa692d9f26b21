#include "tutorial/TutMountainsMover.h"

#include <string>

#include "core/Tags.h"
#include "platform/core/Registry.h"
#include "platform/engine/World.h"
#include "world/ObjectPooler.h"

// Phase 1 drops a big rock at the first big spawn point, phases 2 to 4 small ones at the first two.
ZUNDO_SCRIPT(TutMountainsMover) {
    WallScroller::describe(r);
    r.needsPoints({"spawnPositionBig", [] { return 1; }, false, tags::TutorialBigObstacle, "phase 1's rock"})
        .needsPoints({"spawnPositionSmall", [] { return 2; }, false, tags::TutorialSmallObstacle, "phases 2 to 4's rocks"});
}

// Five screen heights below the camera's start position (eleven in gameplay).
void TutMountainsMover::onSetUp() {
    tutorialMoveSpeed = 0.1f;
    collectSegments(5);
}

// The tutorial's world never gets harder: no time-scale or rock-speed ramp. Nothing falls while
// the power jump is under way or once it has sounded.
void TutMountainsMover::recycled() {
    if (!TutorialZundoState::tutorialAddEnvironmentSpeed && !TutorialZundoState::readyToPlay) SpawnObstacles();
}

void TutMountainsMover::SpawnObstacles() {
    static const std::string kSmall = tags::TutorialSmallObstacle, kBig = tags::TutorialBigObstacle;
    switch (TutorialControllerState::phase) {
        case 1:
            if (spawnPositionBig.empty()) throw eng::MissingReference("TutMountainsMover: no big spawn point");
            ObjectPoolerState::Istance->SpawnFromPool(kBig, spawnPositionBig[0]->worldPosition(), 0);
            break;
        case 2:
        case 3:
        case 4:
            if (spawnPositionSmall.size() < 2) throw eng::MissingReference("TutMountainsMover: needs two small spawn points");
            ObjectPoolerState::Istance->SpawnFromPool(kSmall, spawnPositionSmall[1]->worldPosition(), 0);
            ObjectPoolerState::Istance->SpawnFromPool(kSmall, spawnPositionSmall[0]->worldPosition(), 0);
            break;
        default:
            break;
    }
}
