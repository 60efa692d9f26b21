#pragma once
// A big rock: falls along a wall and cannot be pushed; touching the hero ends the run, after which
// it sinks slowly (kinematic) through the hero. Pool object, tag "bigObstacle".
#include "core/SharedState.h"
#include "platform/engine/Engine.h"
#include "platform/physics/Physics.h"
#include "platform/graphics/Renderer.h"

class BigObstacleScript : public eng::Script, public BigObstacleScriptState {
public:
    static constexpr const char* kClassName = "BigObstacleScript";
    void onActivate() override;
    void onSetUp() override;
    void onPhysicsStep() override;
    void onContactBegin(const eng::Contact& c) override;
    void onContactContinue(const eng::Contact& c) override;
    void onContactEnd(const eng::Contact& c) override;
    void onBecameHidden() override;
    void CheckSpeedOnPowerJump();

private:
    eng::Body* rb = nullptr;
    eng::SpriteRenderer* rend = nullptr;
    eng::Collider* circleColl = nullptr;
    eng::GameObject* scaler = nullptr;
};
