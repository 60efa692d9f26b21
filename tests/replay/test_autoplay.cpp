// The built-in player: it reacts only to what is on screen and only after a human reaction
// time, acts through finger touches alone (so its sessions record and replay like any other),
// plays every scene, and climbs past 6,000 on most seeds at the default skill.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/Autoplayer.h"
#include "core/SharedState.h"
#include "platform/animation/Animator.h"
#include "platform/content/Content.h"
#include "platform/graphics/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/engine/World.h"
#include "platform/input/InputState.h"
#include "platform/graphics/Renderer.h"
#include "world/ObjectPooler.h"
#include "tests/replay/RunnerFixture.h"

namespace {

using testsupport::readFile;
using testsupport::splitLines;
using testsupport::writeFile;

// A bare world: the camera, the hero on the right wall, one big rock that the test moves.
struct RockWorld {
    eng::Engine engine{eng::EngineConfig{}};
    eng::GameObject* rock = nullptr;
    RockWorld(float rockX, float rockY) {
        eng::GameObject* cam = engine.createObject("Main Camera");
        cam->setTag("MainCamera");
        cam->addCamera().orthographicSize = 5;
        eng::GameObject* hero = engine.createObject("Hero");
        hero->setTag("Zundo");
        hero->setLocalPosition({1.3f, -2.5f, 0});
        hero->addRenderer().size = {1, 1};
        rock = engine.createObject("BigRock");
        rock->setTag("bigObstacle");
        rock->setLocalPosition({rockX, rockY, 0});
        rock->addRenderer().size = {1, 1};
        for (eng::GameObject* o : {cam, hero, rock}) engine.startTree(o);
    }
};

struct Reaction {
    double seenAt = -1;     // real time after the first frame that showed the rock
    double touchedAt = -1;  // real time at which the frame that read the player's finger down began
    float downX = 0, moveX = 0;
};

// Plays `seconds` of the bare world with the rock falling at `speed`, frame steps from `steps`.
Reaction play(int skill, float rockX, float rockY, float speed, const std::vector<float>& steps, double seconds) {
    RockWorld w(rockX, rockY);
    Autoplayer player(skill, 7);
    Reaction r;
    double t = 0;
    for (size_t i = 0; t < seconds; ++i) {
        const float dt = steps[i % steps.size()];
        const double start = w.engine.unscaledTime() + dt;  // real time as this frame begins
        player.beforeFrame(w.engine, dt);
        w.engine.runFrame(dt);
        t += dt;
        const eng::Vec3 p = w.rock->worldPosition();
        w.rock->setWorldPosition({p.x, p.y - speed * dt, 0});
        if (r.seenAt < 0 && w.rock->renderer()->isVisible()) r.seenAt = w.engine.unscaledTime();
        for (const eng::Touch& touch : w.engine.input().touches) {
            if (touch.fingerId != 1) continue;
            if (touch.phase == eng::TouchPhase::Began && r.touchedAt < 0) {
                r.touchedAt = start;
                r.downX = touch.position.x;
            }
            if (touch.phase == eng::TouchPhase::Moved && r.moveX == 0) r.moveX = touch.position.x;
        }
    }
    return r;
}

TEST(Autoplayer, ReactsToWhatComesIntoViewOnlyAfterAHumanReactionTime) {
    const std::vector<std::pair<const char*, std::vector<float>>> rates = {
        {"1/30", {1.0f / 30}},
        {"1/60", {1.0f / 60}},
        {"1/120", {1.0f / 120}},
        {"jittery", {0.016f, 0.041f, 0.0083f, 0.06f, 0.012f, 0.033f, 0.0091f, 0.05f}},
    };
    struct Skill {
        int skill;
        double shortest;  // seconds
    };
    const Skill skills[] = {{1, 0.34}, {3, 0.18}, {5, 0.15}};
    for (const auto& [name, steps] : rates)
        for (const Skill& s : skills) {
            SCOPED_TRACE(testing::Message() << name << ", skill " << s.skill);
            // A big rock drops into the hero's column from above the view: it is seen once its
            // edge shows, and the player leaps away (to the left) a reaction time later.
            const Reaction r = play(s.skill, 1.3f, 8, 6, steps, 3);
            ASSERT_GT(r.seenAt, 0);
            ASSERT_GT(r.touchedAt, 0) << "the player never moved";
            EXPECT_GE(r.touchedAt - r.seenAt, s.shortest) << "reacted faster than a person can";
            EXPECT_LE(r.touchedAt - r.seenAt, s.shortest + 0.25) << "reacted far too late";
            EXPECT_LT(r.moveX, r.downX) << "the swipe goes toward the other wall";
        }
}

TEST(Autoplayer, WhatIsNotOnScreenIsNotThere) {
    struct Case {
        const char* what;
        float x, y, speed;
    };
    const Case cases[] = {
        {"a rock waiting just above the view, in the hero's column", 1.3f, 5.6f, 0},
        {"a rock falling far above the view (it stays above for the whole run)", 1.3f, 40, 6},
        {"a rock falling down the other wall", -1.3f, 8, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Reaction r = play(3, c.x, c.y, c.speed, {1.0f / 60}, 3);
        EXPECT_LT(r.touchedAt, 0) << "the player moved at " << r.touchedAt;
    }
}

// The player times its tap by the rock, not by the frames: at skill 5 (no misjudged speeds, a
// 10 ms thumb) the finger lifts with a lone rock at the same height above the hero at 30, 60
// and 120 Hz and with jittery frames, give or take what waiting for the frame that reads the
// lift costs. (A tap that only lifted the frame after the thumb came down, as the planning did
// not expect, lifted a whole frame late: 33 ms at 30 Hz, 8 ms at 120.)
TEST(Autoplayer, ItTimesATapByTheRockWhateverTheFrames) {
    const std::vector<std::pair<const char*, std::vector<float>>> rates = {
        {"30 Hz", {1.0f / 30}},
        {"60 Hz", {1.0f / 60}},
        {"120 Hz", {1.0f / 120}},
        {"jittery", {0.016f, 0.041f, 0.0083f, 0.06f, 0.012f, 0.033f, 0.0091f, 0.05f}},
    };
    std::vector<float> medians, longest;
    float speed = 0;
    for (const auto& [name, steps] : rates) {
        SCOPED_TRACE(name);
        ZundoState::addEnvironmentSpeed = false;
        ZundoState::spawnAfterPowerJump = false;
        ZundoState::smallJumping = false;
        MountainsMoverState::obstacleRandomSpeed = false;
        eng::EngineConfig cfg;
        cfg.contentDir = ZUNDO_SOURCE_DIR "/content";
        eng::Engine e(cfg);
        std::vector<std::string> errs;
        eng::loadContent(e, cfg.contentDir, errs);
        e.loadScene("GamePlay");
        e.runFrame(1.0f / 60);
        std::vector<eng::GameObject*> walls;
        eng::World::findAllWithTag("SideBound", walls);
        for (eng::GameObject* w : walls) w->setActive(false);  // no rock patterns: one rock at a time
        LifeHandlerState::health = 100;
        eng::GameObject* hero = eng::World::find("/Hero");
        ASSERT_NE(hero, nullptr);
        Autoplayer player(5, 9);
        size_t f = 0;
        auto frame = [&] {
            const float dt = steps[f++ % steps.size()];
            player.beforeFrame(e, dt);
            e.runFrame(dt);
        };
        std::vector<float> heights;  // of each rock above the hero as the lifted finger is read
        for (int rock = 0; rock < 20; ++rock) {
            ZundoState::obstToTouch = 1000;  // no power jump between the rocks
            const std::string climbing = ZundoState::xZundoPos > 0 ? "ClimbRight" : "ClimbLeft";
            for (int i = 0; i < 2000 && hero->animator()->currentStateName() != climbing; ++i) frame();
            const double settle = e.gameTime() + 0.3 + 0.035 * rock;
            while (e.gameTime() < settle) frame();
            eng::GameObject* r = ObjectPoolerState::Istance->SpawnFromPool(
                "smallObstacle", {1.3f * (ZundoState::xZundoPos > 0 ? 1 : -1), 6.5f, 0}, 0);
            ASSERT_NE(r, nullptr);
            speed = -r->body()->velocity().y;
            const int taps = int(player.counts().taps);
            for (int i = 0; i < 3000 && r->activeInHierarchy(); ++i) {
                frame();
                if (player.counts().taps > taps && heights.size() < size_t(rock + 1))
                    heights.push_back(r->worldPosition().y - hero->worldPosition().y);
            }
        }
        ASSERT_GE(heights.size(), 18u) << "the player let lone rocks by";
        std::sort(heights.begin(), heights.end());
        medians.push_back(heights[heights.size() / 2]);
        longest.push_back(*std::max_element(steps.begin(), steps.end()));
    }
    // Waiting for the frame that reads the lift costs half a frame on average; a thumb lands
    // within 10 ms.
    for (size_t i = 1; i < medians.size(); ++i)
        EXPECT_NEAR(medians[i], medians[0], speed * (0.5f * std::max(longest[i], longest[0]) + 0.01f))
            << rates[i].first << " against " << rates[0].first;
}

class AutoplaySessions : public testsupport::RunnerTest {};

TEST_F(AutoplaySessions, AnAutoplayedSessionIsFingerTouchesOnlyAndReplaysWithoutThePlayer) {
    for (const char* steps : {"0.016666668", "0.008:0.06"}) {
        SCOPED_TRACE(steps);
        const std::vector<std::string> session = {"--headless", "--autoplay", "--frames", "2500", "--frame-dt", steps,
                                                  "--seed", "4", "--scene", "GamePlay", "--dump-every", "50"};
        auto live = session;
        live.insert(live.end(), {"--record", path("rec.txt"), "--dump", path("live.jsonl"), "--save", path("a.json")});
        auto r = run(live);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // The same session again: the player is as deterministic as the game.
        auto twice = session;
        twice.insert(twice.end(), {"--record", path("rec2.txt"), "--dump", path("twice.jsonl"), "--save", path("b.json")});
        r = run(twice);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(readFile(path("rec2.txt")), readFile(path("rec.txt")));

        int touches = 0;
        for (const std::string& l : splitLines(readFile(path("rec.txt")))) {
            if (l.empty() || l[0] == '#' || l.find(" dt ") != std::string::npos) continue;
            EXPECT_NE(l.find(" touch 1 "), std::string::npos) << "not a finger touch: " << l;
            ++touches;
        }
        EXPECT_GT(touches, 20) << "the player hardly played";

        r = run({"--headless", "--input", path("rec.txt"), "--dump-every", "50", "--dump", path("replay.jsonl")});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(readFile(path("replay.jsonl")), readFile(path("live.jsonl")));
        std::filesystem::remove(path("a.json"));
        std::filesystem::remove(path("b.json"));
    }
}

TEST_F(AutoplaySessions, ItPlaysEverySceneFromTheMenuOn) {
    // A weak player on a fresh save: the tutorial, then climbs, play again, back to the menu.
    auto r = run({"--headless", "--autoplay", "1", "--frames", "72000", "--seed", "2", "--save", path("save.json"),
                  "--dump-every", "20", "--dump", path("d.jsonl")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<std::string> scenes;
    int climbs = 0;
    bool endPanel = false;
    for (const std::string& l : splitLines(readFile(path("d.jsonl")))) {
        const auto d = nlohmann::json::parse(l);
        const std::string scene = d["scene"];
        // The loading scenes last a few frames: the dumps need not catch them.
        if (scene.rfind("LevelLoader", 0) != 0 && (scenes.empty() || scenes.back() != scene)) scenes.push_back(scene);
        const bool shown = scene == "GamePlay" && d["objects"]["/Canvas/EndPanel"]["active"].get<bool>();
        if (shown && !endPanel) ++climbs;
        endPanel = shown;
    }
    std::string road;
    for (const auto& s : scenes) road += s + " ";
    SCOPED_TRACE(road);
    ASSERT_GE(scenes.size(), 4u);
    EXPECT_EQ(scenes[0], "Menu");
    EXPECT_EQ(scenes[1], "Tutorial") << "PLAY leads to the tutorial first";
    EXPECT_NE(road.find("Tutorial Menu GamePlay "), std::string::npos) << "the tutorial was not completed";
    EXPECT_NE(road.find("GamePlay Menu GamePlay "), std::string::npos) << "never went back to the menu";
    EXPECT_GE(climbs, 6);
    const auto save = nlohmann::json::parse(readFile(path("save.json")));
    EXPECT_EQ(save["int"]["tutorialDone"], 1);
    EXPECT_GT(save["int"]["HighScore"].get<int>(), 0);
}

// The first climb's height, from a run's dumps (the score just before the end panel shows).
int firstClimb(const std::string& dumps) {
    int best = 0;
    for (const std::string& l : splitLines(dumps)) {
        const auto d = nlohmann::json::parse(l);
        if (d["scene"] != "GamePlay") continue;
        if (d["objects"]["/Canvas/EndPanel"]["active"].get<bool>()) return best;
        best = std::max(best, d["state"]["GamePlayController.score"].get<int>());
    }
    return best;  // still climbing at the end
}

// At 1/60 s frames and on a jittery phone (steps drawn from 8 to 60 ms) alike: the height counts
// by game time and the player's thumb by real time, so uneven frames cost it no more than
// their wait for the frame that reads the finger.
TEST_F(AutoplaySessions, AtTheDefaultSkillItClimbsPast6000OnMostSeedsAtSteadyAndJitteryFrames) {
    for (const char* steps : {"0.016666668", "0.008:0.06"}) {
        SCOPED_TRACE(steps);
        // Eight first climbs on a fresh save, side by side.
        std::vector<pid_t> games;
        for (int seed = 1; seed <= 8; ++seed) {
            const std::string n = std::to_string(seed);
            games.push_back(spawn({"--headless", "--autoplay", "--scene", "GamePlay", "--frames", "50000", "--seed", n,
                                   "--frame-dt", steps, "--save", path("save" + n + ".json"), "--dump-every", "30",
                                   "--dump", path("climb" + n + ".jsonl")},
                                  "", path("climb" + n + ".log")));
        }
        for (pid_t g : games) {
            int status = 0;
            ASSERT_EQ(waitpid(g, &status, 0), g);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        int past = 0;
        std::string table;
        for (int seed = 1; seed <= 8; ++seed) {
            const std::string n = std::to_string(seed);
            EXPECT_EQ(readFile(path("climb" + n + ".log")), "") << "seed " << seed;
            const int h = firstClimb(readFile(path("climb" + n + ".jsonl")));
            table += "seed " + n + ": " + std::to_string(h) + "\n";
            if (h >= 6000) ++past;
            std::filesystem::remove(path("save" + n + ".json"));
        }
        std::printf("frame steps %s\n%s", steps, table.c_str());
        EXPECT_GE(past, 5) << table;
    }
}

}  // namespace
