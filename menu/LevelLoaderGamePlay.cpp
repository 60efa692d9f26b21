/*
 * Loads scene 2 as soon as it is set up and keeps the loading screen up from a routine that waits,
 * a frame at a time, for the load to finish.
 */
#include "menu/LevelLoaderGamePlay.h"

#include "platform/core/Registry.h"
#include "platform/engine/Scenes.h"

void LevelLoaderGamePlay::onSetUp() { LoadLevel(2); }

void LevelLoaderGamePlay::LoadLevel(int sceneIndex) { startRoutine(LoadAsynchronously(sceneIndex)); }

eng::Routine LevelLoaderGamePlay::LoadAsynchronously(int sceneIndex) {
    operation = eng::Scenes::loadAsync(sceneIndex);  // activation is not held back
    loadingScreen->setActive(true);
    while (operation && !operation->isDone) co_await eng::nextFrame();
}

ZUNDO_SCRIPT(LevelLoaderGamePlay) {
    // Declared as needed because the routine uses it without a check.
    r.needsField("loadingScreen");
    r.field("loadingScreen", &LevelLoaderGamePlay::loadingScreen); }
