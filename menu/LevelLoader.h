#pragma once
// A loading scene: loads another scene in the background, shows the loading screen and moves
// the progress slider.
#include "platform/engine/Engine.h"

class LevelLoader : public eng::Script {
public:
    static constexpr const char* kClassName = "LevelLoader";
    void onSetUp() override;
    void LoadLevel(int sceneIndex);
    static float SliderValue(float progress);  // progress / 0.9, clamped to 0..1

    eng::ObjRef loadingScreen;  // set in the scene file
    eng::ObjRef slider;         // the object carrying the slider
    eng::AsyncLoad* operation = nullptr;  // the load under way (engine-owned)

private:
    eng::Routine LoadAsynchronously(int sceneIndex);
};
