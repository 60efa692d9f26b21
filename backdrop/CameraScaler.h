#pragma once
// Stretches its own object to the screen's extent in world units, once before its first frame
// (width, height / 1.8).
#include "platform/engine/Engine.h"

class CameraScaler : public eng::Script {
public:
    static constexpr const char* kClassName = "CameraScaler";
    void onSetUp() override;
};
