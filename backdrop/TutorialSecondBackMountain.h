#pragma once
// A back-mountain layer; sinks at TutorialSecondBackMountainState::tutorialSpeed (-0.03 units per second at the start).
#include "backdrop/BackMountainLayer.h"
#include "core/SharedState.h"

class TutorialSecondBackMountain : public BackMountainLayer<&TutorialSecondBackMountainState::tutorialSpeed, -30>, public TutorialSecondBackMountainState {
public:
    static constexpr const char* kClassName = "TutorialSecondBackMountain";
};
