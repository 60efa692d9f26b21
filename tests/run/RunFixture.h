#pragma once
// Shared set-up for the run tests: one engine over the real content, a fresh in-memory store,
// helpers to step frames, find objects and read labels and recorded audio.
#include <gtest/gtest.h>

#include "tests/support/RelativeInput.h"

#include <memory>
#include <string>
#include <vector>

#include "core/SharedState.h"
#include "platform/audio/Audio.h"
#include "platform/content/Content.h"
#include "platform/engine/Engine.h"
#include "platform/input/InputState.h"
#include "platform/store/PersistentStore.h"
#include "platform/ui/UI.h"
#include "platform/engine/World.h"
#include "run/LevelSystem.h"

// Frame lengths the game meets: steady 30, 60 and 120 Hz and a jittery phone.
struct FrameSteps {
    const char* name;
    std::vector<float> dts;  // cycled
};
inline const FrameSteps kFrameSteps[] = {
    {"30 Hz", {1 / 30.f}},
    {"60 Hz", {1 / 60.f}},
    {"120 Hz", {1 / 120.f}},
    {"jittery", {1 / 60.f, 1 / 45.f, 1 / 144.f, 1 / 30.f, 0.04f}},
};

class RunFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Shared statics outlive scenes (and tests): put back the ones these tests depend on.
        GamePlayLoaderState::startFromMenu = false;
        GamePlayControllerState::playAgainFadeOut = false;
        GamePlayControllerState::keepPlaying = false;
        LevelSystem::storeWriteObserver = nullptr;
        makeEngine(1080, 1920);
    }
    void TearDown() override {
        LevelSystem::storeWriteObserver = nullptr;
        e.reset();
    }

    // An empty savePath keeps the store in memory.
    void makeEngine(int w, int h, const std::string& savePath = "") {
        e.reset();
        eng::EngineConfig cfg;
        cfg.savePath = savePath;
        cfg.contentDir = ZUNDO_SOURCE_DIR "/content";
        cfg.screenWidth = w;
        cfg.screenHeight = h;
        e = std::make_unique<eng::Engine>(cfg);
        std::vector<std::string> errs;
        eng::loadContent(*e, cfg.contentDir, errs);
        for (const auto& l : errs)
            if (l.find("run_") != std::string::npos || l.find("ui_") != std::string::npos ||
                l.find("GamePlay.run.json") != std::string::npos || l.find("LevelLoader") != std::string::npos ||
                l.find("Heart.json") != std::string::npos)
                ADD_FAILURE() << "content error in a run file: " << l;
    }

    void frames(int n, float dt = 1.0f / 60) {
        for (int i = 0; i < n; ++i) e->runFrame(dt);
    }
    // Runs frames until pred holds (at most `limit`); returns whether it did.
    template <class P> bool until(P pred, int limit, float dt = 1.0f / 60) {
        for (int i = 0; i < limit; ++i) {
            if (pred()) return true;
            e->runFrame(dt);
        }
        return pred();
    }

    // Frames of the frame steps `fs`, cycled from their first (useSteps), and such frames until
    // pred holds (at most `limit`; returns whether it did).
    void useSteps(const FrameSteps& fs) {
        steps_ = &fs;
        stepAt_ = 0;
    }
    void step(int n = 1) {
        for (int i = 0; i < n; ++i) e->runFrame(steps_->dts[stepAt_++ % steps_->dts.size()]);
    }
    template <class P> bool stepUntil(P pred, int limit) {
        for (int i = 0; i < limit && !pred(); ++i) step();
        return pred();
    }

    eng::GameObject* obj(const char* path) {
        eng::GameObject* o = eng::World::find(path);
        EXPECT_NE(o, nullptr) << path;
        return o;
    }
    std::string text(const char* path) {
        eng::GameObject* o = obj(path);
        return o && o->text() ? o->text()->text : std::string("<no label>");
    }
    bool active(const char* path) {
        eng::GameObject* o = obj(path);
        return o && o->activeInHierarchy();
    }

    // Queues an input script, its frames counted from the next frame (1 = the next one).
    void input(const std::string& relative) {
        testsupport::queueRelativeInput(*e, relative);
    }

    const std::vector<eng::AudioEvent>& audio() {
        static const std::vector<eng::AudioEvent> none;
        const auto* r = e->audio().recorded();
        return r ? *r : none;
    }
    int countAudio(const std::string& player, const std::string& clip, eng::AudioEvent::Kind kind) {
        int n = 0;
        for (const auto& a : audio())
            if (a.player == player && a.clip == clip && a.kind == kind) ++n;
        return n;
    }

    std::unique_ptr<eng::Engine> e;
    const FrameSteps* steps_ = &kFrameSteps[1];
    size_t stepAt_ = 0;
};
