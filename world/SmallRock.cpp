#include "world/SmallRock.h"

#include "core/Tags.h"
#include "platform/core/Object.h"
#include "platform/physics/Physics.h"

namespace {
constexpr float kPushedSpeed = 15.0f;
}  // namespace

void SmallRock::disableCollider(bool& disabled) {
    if (circleColl && circleColl->enabled()) {
        circleColl->setEnabled(false);
        disabled = true;
    }
}

void SmallRock::onContactBegin(const eng::Contact& c) {
    // Both push colliders of the hero can begin touching the rock in the same physics step, and
    // the second begin still arrives after the first switched the collider off. A rock whose
    // collider is off has had its contact: ignore the rest, so a push counts once.
    if (circleColl && !circleColl->enabled()) return;
    bool disabled = false;
    if (is(c, tags::ObstacleCollider) && streak_.smallJumping) {
        // A push: counts once, because the collider is off from now on.
        disableCollider(disabled);
        streak_.touchobst += 1;
        streak_.overcomed = true;
        pushed();
        kind_.speed = kPushedSpeed;
        fall(kind_.speed);
    } else if (is(c, tags::ObstacleCollider) && !streak_.smallJumping) {
        disableCollider(disabled);
        fall(kind_.speed);
    } else if (is(c, tags::Zundo)) {
        fall(kind_.speed);
        disableCollider(disabled);
    } else if (destroyer_) {
        putAwayOnDestroyer(c);
    }
    // Switching the collider off is what ends this contact, and the physics layer drops a
    // disabled collider's contacts silently; run the end of the contact here, so a push still
    // raises the orb flag as the contact's end is meant to.
    if (disabled) onContactEnd(c);
}

void SmallRock::onContactContinue(const eng::Contact& c) {
    if (destroyer_) putAwayOnDestroyer(c);
}

void SmallRock::onContactEnd(const eng::Contact& c) {
    if (is(c, tags::ObstacleCollider) && streak_.smallJumping) streak_.giveXP = true;
    else if (destroyer_) putAwayOnDestroyer(c);
}
