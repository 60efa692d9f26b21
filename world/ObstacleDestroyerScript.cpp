/*
 * Polls spawnAfterPowerJump every frame and keeps the box collider's trigger flag its opposite;
 * set-up must have cached the collider first.
 */
#include "world/ObstacleDestroyerScript.h"

#include "platform/core/Registry.h"

ZUNDO_SCRIPT(ObstacleDestroyerScript) {
    r.needsOwn(eng::kNeedBoxCollider);
    r.method("TriggerObstacleDestroyer", &ObstacleDestroyerScript::TriggerObstacleDestroyer);
}

void ObstacleDestroyerScript::onSetUp() { boxColl = gameObject().collider(eng::Collider::Box); }

void ObstacleDestroyerScript::onFrame() { TriggerObstacleDestroyer(); }

void ObstacleDestroyerScript::TriggerObstacleDestroyer() {
    if (!boxColl) throw eng::MissingReference("ObstacleDestroyerScript: no box collider");
    bool trigger = !ZundoState::spawnAfterPowerJump;
    // Written only on a change, so frames without one leave the collider alone.
    if (boxColl->isTrigger() != trigger) boxColl->setTrigger(trigger);
}
