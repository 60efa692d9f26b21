#pragma once
// A back-mountain layer; sinks at FourthBackMountainState::speed (-0.02 units per second at the start).
#include "backdrop/BackMountainLayer.h"
#include "core/SharedState.h"

class FourthBackMountain : public BackMountainLayer<&FourthBackMountainState::speed, -20>, public FourthBackMountainState {
public:
    static constexpr const char* kClassName = "FourthBackMountain";
};
