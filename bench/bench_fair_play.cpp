// Does the game play the same at every frame rate? The built-in player (app/Autoplayer, skill 3)
// makes the first climb on a fresh save at eight seeds, at steady 1/120, 1/60, 1/30 and 1/20 s
// frames, at a jittery mix of 7 to 40 ms and at steps drawn from 8 to 60 ms (a jittery phone).
// Reported per frame-step setting: the mean height and the first eight seeds', height per game
// minute, taps, pushes per tap, lives lost and hearts caught per game minute, power jumps, climbs
// ended by a big rock, and game minutes climbed. Constant 1/30 and 1/20 s against 8-60 ms tells
// frame length from unevenness.
//
//   build/zundo_bench --benchmark_filter=FirstClimbs --benchmark_counters_tabular=true
//   FAIR_SEEDS=24 build/zundo_bench ...   (more seeds, steadier figures)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <string>
#include <vector>

#include "app/Autoplayer.h"
#include "app/FrameSteps.h"
#include "core/SharedState.h"
#include "core/Tags.h"
#include "platform/animation/Animator.h"
#include "platform/audio/Audio.h"
#include "platform/content/Content.h"
#include "platform/engine/Engine.h"
#include "platform/engine/World.h"

namespace {

struct Steps {
    const char* name;
    double min, max;            // FrameSteps' range (max <= min: steady)
    std::vector<float> cycle;   // or a fixed cycle of steps
};
const Steps kSteps[] = {
    {"1/120", 1.0 / 120, 0, {}},
    {"1/60", 1.0 / 60, 0, {}},
    {"1/30", 1.0 / 30, 0, {}},
    {"1/20", 1.0 / 20, 0, {}},
    {"mix", 0, 0, {1 / 60.f, 1 / 45.f, 1 / 144.f, 1 / 30.f, 1 / 90.f, 0.04f, 1 / 120.f}},
    {"8-60ms", 0.008, 0.060, {}},
};

const int kSeeds = std::getenv("FAIR_SEEDS") ? std::atoi(std::getenv("FAIR_SEEDS")) : 8;

struct Climb {
    int height = 0;
    long taps = 0, pushes = 0, hits = 0, powerJumps = 0, hearts = 0, doubles = 0;
    bool bigRock = false, ended = false;
    double seconds = 0;
};

// The first climb of a fresh player at `seed`, from the gameplay scene (no tutorial).
Climb firstClimb(const Steps& s, uint64_t seed) {
    eng::EngineConfig cfg;
    cfg.contentDir = ZUNDO_SOURCE_DIR "/content";
    cfg.seed = seed;
    eng::Engine e(cfg);  // the store stays in memory
    std::vector<std::string> errs;
    eng::loadContent(e, cfg.contentDir, errs);
    e.loadScene("GamePlay");
    Autoplayer player(Autoplayer::kDefaultSkill, seed);
    FrameSteps random(s.min, s.max, seed);
    Climb c;
    int lastPushes = 0, lastHealth = -1;
    bool wasJumping = false;
    constexpr double kLongest = 1800;  // game seconds
    for (long f = 0; e.gameTime() < kLongest; ++f) {
        const float dt = s.cycle.empty() ? random.next() : s.cycle[size_t(f) % s.cycle.size()];
        player.beforeFrame(e, dt);
        const int healthBefore = LifeHandlerState::health;
        e.runFrame(dt);
        e.audio().clearRecorded();
        if (e.sceneName() != "GamePlay") break;
        const int pushes = ZundoState::touchobst;
        if (pushes > lastPushes) c.pushes += pushes - lastPushes;
        if (pushes > lastPushes + 1) ++c.doubles;
        lastPushes = pushes;
        eng::GameObject* hero = eng::World::findWithTag(tags::Zundo);
        const bool jumping = hero && hero->animator() && hero->animator()->currentStateName().rfind("PowerJump", 0) == 0;
        if (jumping && !wasJumping) ++c.powerJumps;
        wasJumping = jumping;
        const int health = LifeHandlerState::health;
        if (lastHealth >= 0 && health > healthBefore) c.hearts += health - healthBefore;
        if (lastHealth >= 0 && health < healthBefore) {
            if (health > 0) ++c.hits;
            else if (!c.ended) {
                // The last life: a big rock sets it to 0 from any count, a small rock takes one.
                c.ended = true;
                bool big = healthBefore > 1;
                if (eng::GameObject* h = hero) {
                    std::vector<eng::GameObject*> rocks;
                    eng::World::findAllWithTag(tags::BigObstacle, rocks);
                    for (eng::GameObject* r : rocks) {
                        const eng::Vec3 a = r->worldPosition(), b = h->worldPosition();
                        if (std::fabs(a.x - b.x) < 1.0f && std::fabs(a.y - b.y) < 1.3f) big = true;
                    }
                }
                c.bigRock = big;
            }
        }
        lastHealth = health;
        c.height = std::max(c.height, GamePlayControllerState::score);
        if (!c.ended) c.seconds = e.gameTime();
        eng::GameObject* panel = eng::World::find("/Canvas/EndPanel");
        if (panel && panel->activeInHierarchy()) break;
    }
    c.taps = player.counts().taps;
    return c;
}

void BM_FirstClimbs(benchmark::State& state) {
    const Steps& s = kSteps[state.range(0)];
    state.SetLabel(s.name);
    for (auto _ : state) {
        Climb sum;
        long big = 0, ended = 0;
        for (int seed = 1; seed <= kSeeds; ++seed) {
            const Climb c = firstClimb(s, uint64_t(seed));
            if (seed <= 8) state.counters["h" + std::to_string(seed)] = c.height;
            sum.height += c.height;
            sum.taps += c.taps;
            sum.pushes += c.pushes;
            sum.hits += c.hits;
            sum.powerJumps += c.powerJumps;
            sum.seconds += c.seconds;
            sum.hearts += c.hearts;
            sum.doubles += c.doubles;
            big += c.bigRock;
            ended += c.ended;
        }
        state.counters["mean_height"] = sum.height / double(kSeeds);
        state.counters["taps"] = double(sum.taps);
        state.counters["pushes_per_tap"] = sum.taps ? double(sum.pushes) / double(sum.taps) : 0.0;
        // Every life a rock took, the last one included (the hearts make up the rest).
        state.counters["lives_lost_per_min"] = sum.seconds > 0 ? double(sum.hits + ended) / (sum.seconds / 60) : 0.0;
        state.counters["power_jumps"] = double(sum.powerJumps);
        state.counters["frames_with_two_pushes"] = double(sum.doubles);
        state.counters["big_rock_ends"] = double(big);
        state.counters["minutes"] = sum.seconds / 60;
        state.counters["hearts_per_min"] = sum.seconds > 0 ? double(sum.hearts) / (sum.seconds / 60) : 0.0;
        state.counters["height_per_min"] = sum.seconds > 0 ? double(sum.height) / (sum.seconds / 60) : 0.0;
    }
}
BENCHMARK(BM_FirstClimbs)->ArgName("steps")->DenseRange(0, 5)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
