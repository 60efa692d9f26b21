#pragma once
// On each of the hero's two push colliders (separate kinematic bodies tagged "Obstacle
// Collider"; the small rocks do the pushing logic themselves).
//
// Big rocks cannot be pushed and do not react to these colliders, but a solid kinematic box in
// a dynamic rock's way still stops it; left alone the rock would hang in the air above the
// hero. While a big rock touches a push collider its fall is restored every step, so it rests
// on the raised hands for a moment and then falls on (onto the hero, which ends the run).
#include "platform/core/Script.h"

class PushCollider : public eng::Script {
public:
    static constexpr const char* kClassName = "PushCollider";
    void onContactBegin(const eng::Contact& c) override;
    void onContactContinue(const eng::Contact& c) override;

private:
    void keepBigRockFalling(const eng::Contact& c);
};
