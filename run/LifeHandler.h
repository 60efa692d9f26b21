#pragma once
// Keeps the count of lives and shows it as "x N" beside the heart icon.
#include "core/SharedState.h"
#include "platform/engine/Engine.h"

class LifeHandler : public eng::Script, public LifeHandlerState {
public:
    static constexpr const char* kClassName = "LifeHandler";
    void onSetUp() override;
    void UpdateLifeText();

private:
    void MakeInstance();
    eng::Text* lifeText = nullptr;
};
