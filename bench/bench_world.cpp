// The gameplay world: cost and heap allocations of a pattern spawn, of the wall scrollers'
// physics steps (recycles included), and of one physics step of the whole world (13 scrollers,
// backdrop, pool, falling rocks), without the hero. Expected allocations: 0; the whole-world
// figure also holds the run's heart spawner, which creates a heart now and then.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/SharedState.h"
#include "platform/content/Content.h"
#include "platform/engine/Engine.h"
#include "platform/engine/World.h"
#include "world/MountainsMover.h"

long long benchMallocCount();  // every malloc of the process (bench_physics.cpp)

namespace {

// The gameplay scene without its hero (so no game over stops the world), score in the top band.
struct WorldScene {
    eng::EngineConfig cfg = [] {
        eng::EngineConfig c;
        c.contentDir = ZUNDO_SOURCE_DIR "/content";
        return c;
    }();
    eng::Engine e{cfg};
    std::vector<MountainsMover*> movers;
    WorldScene() {
        std::vector<std::string> errs;
        eng::loadContent(e, cfg.contentDir, errs);
        GamePlayLoaderState::menu = false;
        ZundoState::spawnAfterPowerJump = false;
        e.loadScene("GamePlay");
        if (eng::GameObject* hero = eng::World::find("/Hero")) hero->setActive(false);
        for (int f = 0; f < 600; ++f) step();  // every pooled rock has been used once
        std::vector<eng::GameObject*> segs;
        eng::World::findAllWithTag("SideBound", segs);
        for (eng::GameObject* s : segs) movers.push_back(s->script<MountainsMover>());
    }
    void step() {
        GamePlayControllerState::score = 13000;
        e.runFrame(0.02f);  // one physics step per frame
    }
};

void BM_SpawnObstacles(benchmark::State& state) {
    WorldScene w;
    MountainsMover* m = w.movers.front();
    for (int i = 0; i < 200; ++i) {
        m->obstacleRandomMin = 267;
        m->obstacleRandomMax = 328;
        m->SpawnObstacles();
    }
    long long allocs = 0, calls = 0;
    for (auto _ : state) {
        m->obstacleRandomMin = 267;
        m->obstacleRandomMax = 328;
        const long long before = benchMallocCount();
        m->SpawnObstacles();
        allocs += benchMallocCount() - before;
        ++calls;
    }
    state.counters["allocs_per_spawn"] = calls ? double(allocs) / double(calls) : 0.0;
}
BENCHMARK(BM_SpawnObstacles);

void BM_ScrollerPhysicsSteps(benchmark::State& state) {
    WorldScene w;
    long long allocs = 0, steps = 0;
    for (auto _ : state) {
        const long long before = benchMallocCount();
        for (MountainsMover* m : w.movers) m->onPhysicsStep();  // Move, Reposition (and spawns)
        allocs += benchMallocCount() - before;
        ++steps;
    }
    state.counters["allocs_per_step_all_scrollers"] = steps ? double(allocs) / double(steps) : 0.0;
}
BENCHMARK(BM_ScrollerPhysicsSteps);

void BM_WorldPhysicsStep(benchmark::State& state) {
    WorldScene w;
    long long allocs = 0, frames = 0;
    for (auto _ : state) {
        const long long before = benchMallocCount();
        w.step();
        allocs += benchMallocCount() - before;
        ++frames;
    }
    state.counters["allocs_per_step"] = frames ? double(allocs) / double(frames) : 0.0;
}
BENCHMARK(BM_WorldPhysicsStep);

}  // namespace
