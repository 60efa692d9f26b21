#pragma once
// A back-mountain layer; sinks at SecondBackMountainState::speed (-0.03 units per second at the start).
#include "backdrop/BackMountainLayer.h"
#include "core/SharedState.h"

class SecondBackMountain : public BackMountainLayer<&SecondBackMountainState::speed, -30>, public SecondBackMountainState {
public:
    static constexpr const char* kClassName = "SecondBackMountain";
};
