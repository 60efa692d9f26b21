#pragma once
// A cloud on a UI canvas: drifts right and slightly down, and jumps back ten units once its world
// x has passed the screen width.
#include "platform/engine/Engine.h"

class CanvasCloudScript : public eng::Script {
public:
    static constexpr const char* kClassName = "CanvasCloudScript";
    void onFrame() override;
};
