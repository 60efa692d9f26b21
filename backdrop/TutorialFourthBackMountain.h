#pragma once
// A back-mountain layer; sinks at TutorialFourthBackMountainState::tutorialSpeed (-0.02 units per second at the start).
#include "backdrop/BackMountainLayer.h"
#include "core/SharedState.h"

class TutorialFourthBackMountain : public BackMountainLayer<&TutorialFourthBackMountainState::tutorialSpeed, -20>, public TutorialFourthBackMountainState {
public:
    static constexpr const char* kClassName = "TutorialFourthBackMountain";
};
