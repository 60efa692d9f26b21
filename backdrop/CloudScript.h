#pragma once
// A cloud in the world: starts at a random place in the lower half of the view, drifts right and
// comes back from the left of the view, at a new height, once it has left the view.
#include "platform/engine/Engine.h"

class CloudScript : public eng::Script {
public:
    static constexpr const char* kClassName = "CloudScript";
    void onSetUp() override;
    void onFrame() override;
    void onBecameHidden() override;

private:
    eng::Vec2 screenSize{};
    float posRandomX = 0;
    float posRandomY = 0;
};
