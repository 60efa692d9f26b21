#pragma once
// A back-mountain layer; sinks at FirstBackMountainState::speed (-0.035 units per second at the start).
#include "backdrop/BackMountainLayer.h"
#include "core/SharedState.h"

class FirstBackMountain : public BackMountainLayer<&FirstBackMountainState::speed, -35>, public FirstBackMountainState {
public:
    static constexpr const char* kClassName = "FirstBackMountain";
};
