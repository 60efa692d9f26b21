#pragma once
// A back-mountain layer; sinks at TutorialThirdBackMountainState::tutorialSpeed (-0.025 units per second at the start).
#include "backdrop/BackMountainLayer.h"
#include "core/SharedState.h"

class TutorialThirdBackMountain : public BackMountainLayer<&TutorialThirdBackMountainState::tutorialSpeed, -25>, public TutorialThirdBackMountainState {
public:
    static constexpr const char* kClassName = "TutorialThirdBackMountain";
};
