/*
 * Sets a rock's downward velocity from kind_.speed, which is a reference shared by the whole rock
 * class. Activation and set-up each fetch the components again, so neither relies on the other
 * having run. Leaving the view or touching the destroyer ends the fall by deactivating the object.
 */
#include "world/Rock.h"

#include <string>

#include "core/SharedState.h"
#include "core/Tags.h"
#include "platform/engine/Random.h"
#include "platform/engine/World.h"
#include "platform/graphics/Renderer.h"
#include "platform/physics/Physics.h"

namespace {
constexpr float kRushSpeed = 15.0f;
}  // namespace

bool Rock::is(const eng::Contact& c, const char* tag) { return c.other && c.other->tag() == tag; }

void Rock::takeComponents() {
    rb = gameObject().body();
    circleColl = gameObject().collider(eng::Collider::Circle);
    rend = gameObject().renderer();
}

void Rock::fall(float v) {
    if (rb) rb->setVelocity({0, -v});
}

// Runs inside SpawnFromPool, before the rock is placed. A body made kinematic by an earlier hit
// stays kinematic.
void Rock::onActivate() {
    takeComponents();
    if (circleColl) circleColl->setEnabled(true);
    // bandMin is tested first because it is null for a kind without a band. The drawn speed goes
    // into the class-wide value, so other rocks of the class read it too.
    kind_.speed = kind_.bandMin && MountainsMoverState::obstacleRandomSpeed
                      ? eng::Random::range(*kind_.bandMin, *kind_.bandMax)
                      : kind_.normalSpeed;
    fall(kind_.speed);
}

void Rock::onSetUp() {
    scaler = eng::World::findWithTag(tags::Scaler);
    if (!scaler) throw eng::MissingReference(std::string(who_) + ": no object tagged \"Scaler\"");
    gameObject().setParent(scaler, true);
    if (kind_.bandMin) {
        *kind_.bandMax = kind_.bandMaxStart;
        *kind_.bandMin = kind_.bandMinStart;
    }
    // Set-up makes no random draw: it puts the class back at its normal speed.
    kind_.speed = kind_.normalSpeed;
    takeComponents();
    fall(kind_.speed);
}

void Rock::onPhysicsStep() { CheckSpeedOnPowerJump(); }

void Rock::CheckSpeedOnPowerJump() {
    // The rush speed remains in the class-wide value after the flag clears, until something writes
    // it again.
    if (kind_.worldSpedUp && rend && rend->isVisible()) {
        kind_.speed = kRushSpeed;
        fall(kind_.speed);
    }
}

void Rock::putAwayOnDestroyer(const eng::Contact& c) {
    if (is(c, tags::ObstacleDestroyer)) gameObject().setActive(false);
}

void Rock::onBecameHidden() { gameObject().setActive(false); }
