#pragma once
// One falling heart: falls at the shared speed, is caught by the hero, adds a life.
#include "core/SharedState.h"
#include "platform/engine/Engine.h"

class HeartScript : public eng::Script, public HeartScriptState {
public:
    static constexpr const char* kClassName = "HeartScript";
    void onSetUp() override;
    void onPhysicsStep() override;
    void onContactBegin(const eng::Contact& c) override;
    void onTriggerBegin(const eng::Contact& c) override;
    void onBecameHidden() override;
    void ChatchedSound();
    void Catched();

    eng::SoundClip catchedHeartSound;  // set in the scene file

private:
    void touched(const eng::Contact& c);
    eng::Body* rb = nullptr;
    eng::Animator* anim = nullptr;
    eng::AudioPlayer* sound = nullptr;
    eng::GameObject* scaler = nullptr;
};
