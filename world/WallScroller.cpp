/*
 * Moves a wall down on each physics step, then lifts it once it has sunk below the recycle line.
 * collectSegments has to run first, because it fills the segment list, height and line that
 * Reposition reads. After a lift, control passes to the derived class through recycled().
 */
#include "world/WallScroller.h"

#include <string>

#include "backdrop/ScreenSize.h"
#include "core/Tags.h"
#include "platform/engine/World.h"
#include "platform/graphics/Camera.h"
#include "world/SideBounds.h"

void WallScroller::collectSegments(float screensBelow) {
    scratch_.clear();
    eng::World::findAllWithTag(tags::SideBound, scratch_);
    sideBounds.clear();
    sideBounds.reserve(scratch_.size());
    for (eng::GameObject* o : scratch_) sideBounds.emplace_back(o);
    boundHeight = ScreenSize::GetScreenToWorldHeight();
    eng::Camera* cam = eng::Camera::main();
    if (!cam || !cam->owner) throw eng::MissingReference(std::string(who_) + ": no main camera");
    // With the camera at y 0, a height of 10 and screensBelow 1.5, the line is -15. It is not
    // updated as the camera moves.
    cameraY = cam->owner->worldPosition().y - screensBelow * boundHeight;
}

void WallScroller::onPhysicsStep() {
    Move();
    Reposition();
}

void WallScroller::Move() { gameObject().translate({0, -speed_, 0}); }

void WallScroller::Reposition() {
    eng::Vec3 p = gameObject().worldPosition();
    if (!(p.y < cameraY)) return;
    // A destroyed or missing segment stops the recycle here; it is tried again next step.
    const float top = HighestSideBoundY(sideBounds, who_);
    // Measured from the highest segment rather than from p.y, so overshooting the line does not
    // shift the spacing.
    gameObject().setWorldPosition({p.x, top + boundHeight, p.z});
    recycled();
}
