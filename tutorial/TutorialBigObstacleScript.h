#pragma once
// A big rock of the tutorial: falls at a fixed speed and cannot be pushed; on the hero it sinks
// slowly through him (the hero ends the attempt).
#include "core/SharedState.h"
#include "platform/engine/Engine.h"

class TutorialBigObstacleScript : public eng::Script, public TutorialBigObstacleScriptState {
public:
    static constexpr const char* kClassName = "TutorialBigObstacleScript";

    void onActivate() override;
    void onSetUp() override;
    void onPhysicsStep() override;
    void onContactBegin(const eng::Contact& c) override;
    void onContactContinue(const eng::Contact& c) override;
    void onContactEnd(const eng::Contact& c) override;
    void onBecameHidden() override;

    void CheckSpeedOnPowerJump();

    eng::Body* rb = nullptr;
    eng::Collider* circleColl = nullptr;
    eng::SpriteRenderer* rend = nullptr;
    eng::GameObject* scaler = nullptr;

private:
    void keepFalling(const eng::Contact& c);
};
