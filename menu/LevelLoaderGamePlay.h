#pragma once
// A loading scene that leads to the gameplay scene: loads it in the background and shows the
// loading screen meanwhile.
#include "platform/engine/Engine.h"

class LevelLoaderGamePlay : public eng::Script {
public:
    static constexpr const char* kClassName = "LevelLoaderGamePlay";
    void onSetUp() override;
    void LoadLevel(int sceneIndex);

    eng::ObjRef loadingScreen;  // set in the scene file
    eng::AsyncLoad* operation = nullptr;  // the load under way (engine-owned)

private:
    eng::Routine LoadAsynchronously(int sceneIndex);
};
