/*
 * Loads scene 1 as soon as it is set up: a routine starts the background load, shows the loading
 * screen and then looks at the load once a frame until it is done.
 */
#include "menu/LevelLoader.h"

#include <algorithm>

#include "platform/core/Registry.h"
#include "platform/engine/Scenes.h"
#include "platform/ui/UI.h"

void LevelLoader::onSetUp() { LoadLevel(1); }

void LevelLoader::LoadLevel(int sceneIndex) { startRoutine(LoadAsynchronously(sceneIndex)); }

// 0.45 gives 0.5; 0.9 and above give 1.
float LevelLoader::SliderValue(float progress) { return std::clamp(progress / 0.9f, 0.0f, 1.0f); }

eng::Routine LevelLoader::LoadAsynchronously(int sceneIndex) {
    operation = eng::Scenes::loadAsync(sceneIndex);  // activation is not held back
    loadingScreen->setActive(true);
    // The slider is optional, unlike loadingScreen: without one the load runs with no bar.
    eng::Slider* bar = slider ? slider->slider() : nullptr;
    while (operation && !operation->isDone) {
        // Full once the loading proper is over (the load waits at 0.9 to switch).
        if (bar) bar->value = SliderValue(operation->progress);
        co_await eng::nextFrame();
    }
}

ZUNDO_SCRIPT(LevelLoader) {
    r.needsField("loadingScreen");
    r.field("loadingScreen", &LevelLoader::loadingScreen).field("slider", &LevelLoader::slider);
}
