#pragma once
// Shared set-up for the world tests: an engine over the real content, small scenes built in
// code, and a reset of the shared statics the world reads (they live for the whole process, so
// one test would otherwise see what the last one left).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/SharedState.h"
#include "platform/graphics/Camera.h"
#include "platform/content/Content.h"
#include "platform/engine/Engine.h"
#include "platform/physics/Physics.h"
#include "platform/graphics/Renderer.h"
#include "platform/engine/World.h"

namespace wt {

inline eng::EngineConfig config(int w = 1080, int h = 1920, uint64_t seed = 1) {
    eng::EngineConfig c;
    c.contentDir = ZUNDO_SOURCE_DIR "/content";
    c.screenWidth = w;
    c.screenHeight = h;
    c.seed = seed;
    return c;
}

inline void resetStatics() {
    ZundoState::spawnAfterPowerJump = false;
    ZundoState::addEnvironmentSpeed = false;
    ZundoState::smallJumping = false;
    ZundoState::touchobst = 0;
    ZundoState::overcomed = false;
    GamePlayLoaderState::menu = false;
    GamePlayControllerState::score = 0;
    MountainsMoverState::obstacleRandomSpeed = false;
    SmallObstacleScriptState::giveXP = false;
    SmallObstacleScriptState::obstacleRandomSpeedMin = 6.45f;
    SmallObstacleScriptState::obstacleRandomSpeedMax = 6.65f;
    BigObstacleScriptState::obstacleRandomSpeedMin = 5.6f;
    BigObstacleScriptState::obstacleRandomSpeedMax = 6.0f;
}

// An engine with every content file loaded (templates, scenes, art names, anims).
inline std::unique_ptr<eng::Engine> contentEngine(int w = 1080, int h = 1920, uint64_t seed = 1) {
    resetStatics();
    auto e = std::make_unique<eng::Engine>(config(w, h, seed));
    std::vector<std::string> errors;
    bool ok = eng::loadContent(*e, ZUNDO_SOURCE_DIR "/content", errors);
    std::string all;
    for (auto& s : errors) all += s + "\n";
    EXPECT_TRUE(ok) << all;
    return e;
}

inline eng::GameObject* addCamera(eng::Engine& e, eng::Vec3 at = {0, 0, 0}) {
    eng::GameObject* cam = e.createObject("Main Camera");
    cam->setTag("MainCamera");
    cam->addCamera().orthographicSize = 5;
    cam->setLocalPosition(at);
    return cam;
}

template <class T> T* scriptAt(std::string_view path) {
    eng::GameObject* o = eng::World::find(path);
    return o ? o->script<T>() : nullptr;
}

// The active objects carrying a tag, in scene order.
inline std::vector<eng::GameObject*> active(std::string_view tag) {
    std::vector<eng::GameObject*> out;
    eng::World::findAllWithTag(tag, out);
    return out;
}

}  // namespace wt
