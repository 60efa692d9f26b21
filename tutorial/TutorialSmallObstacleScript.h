#pragma once
// A small rock of the tutorial: the gameplay's small rock with statics of its own, falling at a
// fixed speed; a push counts in the tutorial hero's streak and may raise the phase to 4, and
// leaving the view in phase 2 raises it to 3. There is no destroyer in its way.
#include "core/SharedState.h"
#include "world/SmallRock.h"

class TutorialSmallObstacleScript : public SmallRock, public TutorialSmallObstacleScriptState {
public:
    static constexpr const char* kClassName = "TutorialSmallObstacleScript";
    TutorialSmallObstacleScript();
    void onBecameHidden() override;

private:
    void pushed() override;
};
