#pragma once
// A small rock of the tutorial: falls at a fixed speed, can be pushed away during a small jump
// (which counts the push and may raise the phase to 4), and raises the phase to 3 when it leaves
// the view in phase 2.
#include "core/SharedState.h"
#include "platform/engine/Engine.h"

class TutorialSmallObstacleScript : public eng::Script, public TutorialSmallObstacleScriptState {
public:
    static constexpr const char* kClassName = "TutorialSmallObstacleScript";

    void onActivate() override;
    void onSetUp() override;
    void onPhysicsStep() override;
    void onContactBegin(const eng::Contact& c) override;
    void onContactEnd(const eng::Contact& c) override;
    void onBecameHidden() override;

    void CheckSpeedOnPowerJump();

    eng::Body* rb = nullptr;
    eng::Collider* circleColl = nullptr;
    eng::SpriteRenderer* rend = nullptr;
    eng::GameObject* scaler = nullptr;

private:
    void takeComponents();
};
