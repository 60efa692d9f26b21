#pragma once
// Shared set-up for the tutorial tests: the real engine over the real content with the tutorial
// scene loaded, helpers to step frames, feed input scripts, find rocks and read labels.
#include <gtest/gtest.h>

#include "tests/support/RelativeInput.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/SharedState.h"
#include "core/StoreKeys.h"
#include "core/Tags.h"
#include "platform/animation/Animator.h"
#include "platform/content/Content.h"
#include "platform/engine/Engine.h"
#include "platform/input/InputState.h"
#include "platform/store/PersistentStore.h"
#include "platform/physics/Physics.h"
#include "platform/engine/Time.h"
#include "platform/ui/UI.h"
#include "platform/engine/World.h"
#include "tutorial/TutorialController.h"
#include "tutorial/TutorialZundo.h"
#include "world/ObjectPooler.h"

class TutorialTest : public ::testing::Test {
protected:
    static constexpr float kDt = 1.0f / 60;

    void SetUp() override { start(); }
    void TearDown() override { e.reset(); }

    // A fresh engine with the tutorial scene, after its first frame (every set-up has run).
    void start(int w = 1080, int h = 1920) {
        e.reset();
        // Shared statics outlive scenes and tests; these have no start value of their own.
        TutorialZundoState::tutorialSmallJumping = false;
        TutorialZundoState::tutorialOvercomed = false;
        TutorialZundoState::tutorialTapRequested = false;
        TutorialZundoState::tutorialIsDragging = false;
        TutorialZundoState::tutorialAddEnvironmentSpeed = false;
        TutorialSmallObstacleScriptState::tutorialGiveXP = false;
        TutorialControllerState::playAgainFadeOut = false;
        eng::EngineConfig cfg;
        cfg.contentDir = ZUNDO_SOURCE_DIR "/content";
        cfg.screenWidth = w;
        cfg.screenHeight = h;
        e = std::make_unique<eng::Engine>(cfg);
        std::vector<std::string> errs;
        eng::loadContent(*e, cfg.contentDir, errs);
        for (const auto& l : errs)
            if (l.find("utorial") != std::string::npos) ADD_FAILURE() << "content error in a tutorial file: " << l;
        e->loadScene("Tutorial");
        e->runFrame(kDt);
        ASSERT_NE(hero(), nullptr);
    }

    void frames(int n, float dt = kDt) {
        for (int i = 0; i < n; ++i) e->runFrame(dt);
    }
    template <class P> bool until(P pred, int limit) {
        for (int i = 0; i < limit; ++i) {
            if (pred()) return true;
            e->runFrame(kDt);
        }
        return pred();
    }

    // Queues an input script whose frames count from the next frame (1 = the next one).
    void input(const std::string& relative) {
        testsupport::queueRelativeInput(*e, relative);
    }

    eng::GameObject* hero() { return eng::World::find("/Hero"); }
    std::string heroState() { return hero() ? hero()->animator()->currentStateName() : std::string("<no hero>"); }
    eng::Animator& cursorAnim() { return *eng::World::find("/Canvas/Cursor")->animator(); }
    std::string label(const char* path) { return eng::World::find(path)->text()->text; }
    std::string command() { return label("/Canvas/Commands/CommandText"); }
    bool shown(const char* path) {
        eng::GameObject* o = eng::World::find(path);
        return o && o->activeInHierarchy();
    }
    int phase() { return TutorialControllerState::phase; }

    // Swipes left and waits until the hero climbs the left wall (phase 1 done).
    void swipeToLeftWall() {
        input("1 swipe left");
        ASSERT_TRUE(until([&] { return heroState() == "Climbing Left"; }, 120)) << heroState();
        frames(2);
    }

    // Active tutorial rocks of a template (pooled copies keep their template's name).
    std::vector<eng::GameObject*> active(const std::string& name) {
        std::vector<eng::GameObject*> out;
        for (auto& o : e->objects())
            if (!o->destroyed() && o->name() == name && o->activeInHierarchy()) out.push_back(o.get());
        return out;
    }

    // The active small rock falling in the hero's column, or null.
    eng::GameObject* rockAboveHero() {
        if (!hero()) return nullptr;
        float hx = hero()->worldPosition().x;
        for (eng::GameObject* r : active("TutorialSmallRock"))
            if (std::abs(r->worldPosition().x - hx) < 0.3f && r->worldPosition().y > hero()->worldPosition().y &&
                r->collider(eng::Collider::Circle)->enabled())  // not pushed yet
                return r;
        return nullptr;
    }

    // Waits for the next small rock above the hero and taps so that the small jump meets it.
    bool tapIntoNextRock(int limit = 400, float lead = kTapLead) {
        bool near = until([&] {
            eng::GameObject* r = rockAboveHero();
            return r && r->worldPosition().y < hero()->worldPosition().y + lead;
        }, limit);
        if (!near) return false;
        input("1 tap");
        return true;
    }
    static constexpr float kTapLead = 2.0f;  // world units above the hero at which the tap goes in

    std::unique_ptr<eng::Engine> e;
};
