#pragma once
// Stretches its own object to the screen's extent in world units, once before its first frame
// (width, height: the gameplay root tagged "Scaler").
#include "platform/engine/Engine.h"

class Scaler : public eng::Script {
public:
    static constexpr const char* kClassName = "Scaler";
    void onSetUp() override;
};
