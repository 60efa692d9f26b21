#pragma once
// A back-mountain layer; sinks at ThirdBackMountainState::speed (-0.025 units per second at the start).
#include "backdrop/BackMountainLayer.h"
#include "core/SharedState.h"

class ThirdBackMountain : public BackMountainLayer<&ThirdBackMountainState::speed, -25>, public ThirdBackMountainState {
public:
    static constexpr const char* kClassName = "ThirdBackMountain";
};
