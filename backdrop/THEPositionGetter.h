#pragma once
// Publishes once a world point taken from its UI element (the menu hero's anchor).
#include "core/SharedState.h"
#include "platform/engine/Engine.h"

class THEPositionGetter : public eng::Script, public THEPositionGetterState {
public:
    static constexpr const char* kClassName = "THEPositionGetter";
    void onSetUp() override;

private:
    eng::RectTransform* rect = nullptr;
};
