#pragma once
// Shared set-up for the menu tests: one engine over the real content with an in-memory store,
// the menu scene loaded, helpers to press the start button, step frames and read what the
// headless audio recorded.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/SharedState.h"
#include "menu/GamePlayLoader.h"
#include "menu/ZundoMenuScript.h"
#include "platform/animation/Animator.h"
#include "platform/audio/Audio.h"
#include "platform/graphics/Camera.h"
#include "platform/content/Content.h"
#include "platform/engine/Engine.h"
#include "platform/input/InputState.h"
#include "platform/store/PersistentStore.h"
#include "platform/ui/UI.h"
#include "platform/engine/World.h"

class MenuFixture : public ::testing::Test {
protected:
    void SetUp() override { makeEngine(1080, 1920); }
    void TearDown() override { e.reset(); }

    void makeEngine(int w, int h) {
        e.reset();
        eng::EngineConfig cfg;
        cfg.contentDir = ZUNDO_SOURCE_DIR "/content";
        cfg.screenWidth = w;
        cfg.screenHeight = h;
        e = std::make_unique<eng::Engine>(cfg);
        std::vector<std::string> errs;
        const bool ok = eng::loadContent(*e, cfg.contentDir, errs);
        std::string all;
        for (const auto& l : errs) all += l + "\n";
        ASSERT_TRUE(ok) << all;
        // The tutorial is written elsewhere; until its scene exists a bare one stands in, so
        // that the start button's load of it can be followed to the switch.
        if (!e->hasScene("Tutorial"))
            e->registerScene("Tutorial", [](eng::Engine& en) {
                eng::GameObject* cam = en.createObject("Main Camera");
                cam->setTag("MainCamera");
                cam->addCamera();
            });
    }

    // Loads the menu; its set-ups run in the first frame.
    void loadMenu() {
        e->loadScene("Menu");
        loader = eng::World::find("/MenuController")->script<GamePlayLoader>();
        hero = eng::World::find("/Zundo")->script<ZundoMenuScript>();
        ASSERT_TRUE(loader);
        ASSERT_TRUE(hero);
    }

    void frames(int n) {
        for (int i = 0; i < n; ++i) e->runFrame(1.0f / 60);
    }
    // Runs frames until pred holds (at most `limit`); returns whether it did.
    template <class P> bool until(P pred, int limit) {
        for (int i = 0; i < limit; ++i) {
            if (pred()) return true;
            e->runFrame(1.0f / 60);
        }
        return pred();
    }

    // A finger presses and releases the start button through the input path; the click lands
    // in the frame after the next.
    void pressStart() {
        eng::ScriptEvent ev;
        ev.frame = e->frameCount() + 1;
        ev.verb = eng::ScriptEvent::Press;
        ev.name = "StartButton";
        e->input().setScript({ev});
        frames(2);
    }

    eng::Button* startButton() { return eng::World::find("/Canvas/StartButton")->button(); }
    eng::Animator* animatorAt(std::string_view path) { return eng::World::find(path)->animator(); }

    const std::vector<eng::AudioEvent>& audio() { return *e->audio().recorded(); }

    std::unique_ptr<eng::Engine> e;
    eng::ScriptRef<GamePlayLoader> loader;
    eng::ScriptRef<ZundoMenuScript> hero;
};
