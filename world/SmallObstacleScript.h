#pragma once
// A small rock: falls along a wall; pushed away by the climber's small jump, or falls through the
// hero after hitting it. Pool object, tag "smallObstacle".
#include "core/SharedState.h"
#include "platform/engine/Engine.h"
#include "platform/physics/Physics.h"
#include "platform/graphics/Renderer.h"

class SmallObstacleScript : public eng::Script, public SmallObstacleScriptState {
public:
    static constexpr const char* kClassName = "SmallObstacleScript";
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
    eng::Collider* circleColl = nullptr;
    eng::SpriteRenderer* rend = nullptr;
    eng::GameObject* scaler = nullptr;
    void takeComponents();
    void disableCollider(bool& disabled);  // sets `disabled` when it switched the collider off
};
