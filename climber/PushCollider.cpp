/*
 * Keeps big rocks falling while they touch this object, by setting their velocity again on each
 * contact callback.
 */
#include "climber/PushCollider.h"

#include "core/SharedState.h"
#include "core/Tags.h"
#include "platform/physics/Physics.h"
#include "platform/core/Registry.h"

ZUNDO_SCRIPT(PushCollider) {}

void PushCollider::onContactBegin(const eng::Contact& c) { keepBigRockFalling(c); }
void PushCollider::onContactContinue(const eng::Contact& c) { keepBigRockFalling(c); }

void PushCollider::keepBigRockFalling(const eng::Contact& c) {
    if (c.tag() != tags::BigObstacle) return;
    eng::Body* b = c.other->body();
    if (!b || b->isKinematic()) return;  // a rock that already hit the hero sinks on its own
    // Speeds are positive downwards, hence the minus: 15 becomes (0, -15). The zero also cancels
    // sideways motion.
    const float fall = ZundoState::addEnvironmentSpeed ? 15.0f : BigObstacleScriptState::speed;
    b->setVelocity({0, -fall});
}
