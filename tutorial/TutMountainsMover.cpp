#include "tutorial/TutMountainsMover.h"

#include <string>

#include "backdrop/ScreenSize.h"
#include "core/Tags.h"
#include "platform/graphics/Camera.h"
#include "platform/core/Registry.h"
#include "platform/engine/World.h"
#include "world/ObjectPooler.h"
#include "world/SideBounds.h"

ZUNDO_SCRIPT(TutMountainsMover) {
    r.order(100)
        .field("spawnPositionBig", &TutMountainsMover::spawnPositionBig)
        .field("spawnPositionSmall", &TutMountainsMover::spawnPositionSmall)
        .method("SpawnObstacles", &TutMountainsMover::SpawnObstacles);
}

void TutMountainsMover::onSetUp() {
    tutorialMoveSpeed = 0.1f;
    scratch_.clear();
    eng::World::findAllWithTag(tags::SideBound, scratch_);
    sideBounds.clear();
    sideBounds.reserve(scratch_.size());
    for (eng::GameObject* o : scratch_) sideBounds.emplace_back(o);
    boundHeight = ScreenSize::GetScreenToWorldHeight();
    eng::Camera* cam = eng::Camera::main();
    if (!cam || !cam->owner) throw eng::MissingReference("TutMountainsMover: no main camera");
    // Five screen heights below the camera's start position.
    cameraY = cam->owner->worldPosition().y - 5.0f * boundHeight;
}

void TutMountainsMover::onPhysicsStep() {
    Move();
    Reposition();
}

void TutMountainsMover::Move() { gameObject().translate({0, -tutorialMoveSpeed, 0}); }

void TutMountainsMover::Reposition() {
    eng::Vec3 p = gameObject().worldPosition();
    if (!(p.y < cameraY)) return;
    const float top = HighestSideBoundY(sideBounds, "TutMountainsMover");
    gameObject().setWorldPosition({p.x, top + boundHeight, p.z});
    // The tutorial's world never gets harder: no time-scale or rock-speed ramp.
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
