#pragma once
// On each of the hero's two push colliders (separate kinematic bodies).
//
// Ending a push: a pushed small rock switches its own collider off at the start of the push,
// and in this engine a collider switched off leaves its contacts without an end callback, so
// the rock never hears the push end and never raises `giveXP`. This script stands in for that
// end: in the physics step after a push began during the small jump, if the window is still
// open, it raises `giveXP` as the rock would have.
//
// Big rocks cannot be pushed and do not react to these colliders, but a solid kinematic box in
// a dynamic rock's way still stops it; left alone the rock would hang in the air above the hero.
// While a big rock touches a push collider its fall is restored every step, so it rests on the
// raised hands for a moment and then falls on (onto the hero, which ends the run).
#include "core/SharedState.h"
#include "platform/Script.h"

class PushCollider : public eng::Script {
public:
    static constexpr const char* kClassName = "PushCollider";
    void onActivate() override;
    void onPhysicsStep() override;
    void onContactBegin(const eng::Contact& c) override;
    void onContactContinue(const eng::Contact& c) override;

private:
    void keepBigRockFalling(const eng::Contact& c);
    bool pushEnding_ = false;   // a push began in the last step; its end is due
};
