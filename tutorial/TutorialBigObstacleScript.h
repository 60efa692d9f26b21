#pragma once
// A big rock of the tutorial: the gameplay's big rock with a static of its own, falling at a
// fixed speed; it keeps falling past the hero's push colliders by itself (the tutorial hero's
// colliders do not do that for it).
#include "core/SharedState.h"
#include "world/BigRock.h"

class TutorialBigObstacleScript : public BigRock, public TutorialBigObstacleScriptState {
public:
    static constexpr const char* kClassName = "TutorialBigObstacleScript";
    TutorialBigObstacleScript();

private:
    void onContactBegin(const eng::Contact& c) override;
    void onContactContinue(const eng::Contact& c) override;
    void keepFalling(const eng::Contact& c);
};
