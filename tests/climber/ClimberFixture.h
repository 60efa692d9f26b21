#pragma once
// Shared set-up for the climber tests: the real engine over the real content with the gameplay
// scene loaded, helpers to step frames, feed input scripts, drop rocks through the pool and
// read the hero's state machine and recorded audio.
#include <gtest/gtest.h>

#include "tests/support/RelativeInput.h"

#include <memory>
#include <string>
#include <vector>

#include "climber/Zundo.h"
#include "core/SharedState.h"
#include "core/Tags.h"
#include "platform/animation/Animator.h"
#include "platform/audio/Audio.h"
#include "platform/content/Content.h"
#include "platform/engine/Engine.h"
#include "platform/input/InputState.h"
#include "platform/physics/Physics.h"
#include "platform/core/Registry.h"
#include "platform/ui/UI.h"
#include "platform/engine/World.h"
#include "world/ObjectPooler.h"

// Frame lengths the game meets: steady 30, 60 and 120 Hz and a jittery phone.
struct FrameSteps {
    const char* name;
    std::vector<float> dts;
    float at(long i) const { return dts[static_cast<size_t>(i) % dts.size()]; }
};
inline const FrameSteps kFrameSteps[] = {
    {"30 Hz", {1 / 30.f}},
    {"60 Hz", {1 / 60.f}},
    {"120 Hz", {1 / 120.f}},
    {"jittery", {1 / 60.f, 1 / 45.f, 1 / 144.f, 1 / 30.f, 1 / 90.f, 0.04f, 1 / 120.f}},
};

class ClimberTest : public ::testing::Test {
protected:
    static constexpr float kDt = 1.0f / 60;

    void SetUp() override { start(1080, 1920); }
    void TearDown() override { e.reset(); }

    // A fresh engine with the gameplay scene, after its first frame (every set-up has run).
    void start(int w, int h) {
        e.reset();
        // Shared statics outlive scenes and tests; these have no start value of their own.
        ZundoState::smallJumping = false;
        ZundoState::overcomed = false;
        ZundoState::tapRequested = false;
        ZundoState::isDragging = false;
        ZundoState::addEnvironmentSpeed = false;
        ZundoState::spawnAfterPowerJump = false;
        SmallObstacleScriptState::giveXP = false;
        GamePlayControllerState::playAgainFadeOut = false;
        MountainsMoverState::obstacleRandomSpeed = false;
        eng::EngineConfig cfg;
        cfg.contentDir = ZUNDO_SOURCE_DIR "/content";
        cfg.screenWidth = w;
        cfg.screenHeight = h;
        e = std::make_unique<eng::Engine>(cfg);
        std::vector<std::string> errs;
        eng::loadContent(*e, cfg.contentDir, errs);
        // Only the climber's own files must be clean here; the rest of the tree is others' work.
        for (const auto& l : errs)
            for (const char* mine : {"hero", "Orb", "orb", "Fader", "fader"})
                if (l.find(mine) != std::string::npos) {
                    ADD_FAILURE() << "content error in a climber file: " << l;
                    break;
                }
        e->loadScene("GamePlay");
        e->runFrame(kDt);
        ASSERT_NE(heroObj(), nullptr);
    }

    // Stops the walls from recycling (so no rock patterns arrive) while leaving the shared wall
    // speed as the scroller set it; the tests then drop their own rocks.
    void quietWorld() {
        std::vector<eng::GameObject*> walls;
        eng::World::findAllWithTag(tags::SideBound, walls);
        ASSERT_FALSE(walls.empty());
        for (eng::GameObject* w : walls) w->setActive(false);
    }

    void frames(int n, float dt = kDt) {
        for (int i = 0; i < n; ++i) e->runFrame(dt);
    }
    template <class P> bool until(P pred, int limit, float dt = kDt) {
        for (int i = 0; i < limit; ++i) {
            if (pred()) return true;
            e->runFrame(dt);
        }
        return pred();
    }

    // One frame of the given frame steps, and frames of them until pred holds (at most limit).
    void step(const FrameSteps& fs) { e->runFrame(fs.at(e->frameCount())); }
    template <class P> bool stepUntil(const FrameSteps& fs, P pred, int limit) {
        for (int i = 0; i < limit; ++i) {
            if (pred()) return true;
            step(fs);
        }
        return pred();
    }

    // Queues an input script whose frames count from the next frame (1 = the next one).
    void input(const std::string& relative) {
        testsupport::queueRelativeInput(*e, relative);
    }

    eng::GameObject* heroObj() { return eng::World::find("/Hero"); }
    Zundo& zundo() { return *heroObj()->script<Zundo>(); }
    eng::Animator& anim() { return *heroObj()->animator(); }
    std::string state() { return heroObj() ? anim().currentStateName() : std::string("<no hero>"); }
    float heroX() { return heroObj()->worldPosition().x; }
    float heroY() { return heroObj()->worldPosition().y; }

    // Runs until the hero climbs again (after a leap, jump or hit).
    bool untilClimbing(int limit = 400) {
        return until([&] { return state() == "ClimbRight" || state() == "ClimbLeft"; }, limit);
    }

    // Takes a rock from the pool at a world position (it falls from there).
    eng::GameObject* drop(const char* key, eng::Vec3 at) {
        return ObjectPoolerState::Istance->SpawnFromPool(key, at, 0);
    }

    // Active objects whose name is `name` (pooled copies keep their template's name).
    int activeNamed(const std::string& name) {
        int n = 0;
        for (auto& o : e->objects())
            if (!o->destroyed() && o->name() == name && o->activeInHierarchy()) ++n;
        return n;
    }
    eng::GameObject* firstActiveNamed(const std::string& name) {
        for (auto& o : e->objects())
            if (!o->destroyed() && o->name() == name && o->activeInHierarchy()) return o.get();
        return nullptr;
    }

    // The first active object carrying a script of the class (scene order).
    eng::GameObject* withScript(const std::string& className) {
        for (auto& o : e->objects())
            if (!o->destroyed() && o->activeInHierarchy())
                for (auto& sc : o->scripts())
                    if (sc->classInfo().name == className) return o.get();
        return nullptr;
    }
    std::string livesLabel() { return LifeHandlerState::istance.object()->text()->text; }

    eng::Color labelColor(const char* path) { return eng::World::find(path)->text()->color; }
    std::string label(const char* path) { return eng::World::find(path)->text()->text; }

    int heroPlays(const std::string& clip, eng::AudioEvent::Kind kind = eng::AudioEvent::Play) {
        int n = 0;
        if (const auto* r = e->audio().recorded())
            for (const auto& a : *r)
                if (a.player == "/Hero" && a.clip == clip && a.kind == kind) ++n;
        return n;
    }

    std::unique_ptr<eng::Engine> e;
};
