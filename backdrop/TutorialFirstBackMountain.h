#pragma once
// A back-mountain layer; sinks at TutorialFirstBackMountainState::tutorialSpeed (-0.035 units per second at the start).
#include "backdrop/BackMountainLayer.h"
#include "core/SharedState.h"

class TutorialFirstBackMountain : public BackMountainLayer<&TutorialFirstBackMountainState::tutorialSpeed, -35>, public TutorialFirstBackMountainState {
public:
    static constexpr const char* kClassName = "TutorialFirstBackMountain";
};
