#pragma once
// The lives panel's heart icon: beats when a life is gained.
#include "core/SharedState.h"
#include "platform/engine/Engine.h"

class UiHeartHandler : public eng::Script, public UiHeartHandlerState {
public:
    static constexpr const char* kClassName = "UiHeartHandler";
    void onSetUp() override;
    void HeartBeat();
    void NormalHeart();

private:
    void MakeInstance();
    eng::Animator* anim = nullptr;
};
