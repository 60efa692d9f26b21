// What one more rock costs: the recorded 20-minute climb (bench/data/climb.txt) replayed with K
// times the rocks. Every rock the spawner hands out brings K - 1 more of its kind at its height,
// each in a lane of its own well off the hero's path, on its side (x = ±5, ±7, ... for small
// rocks, ±6, ±8, ... for big ones; a lane holds one kind, falling at one speed, and the spawn
// points of a side are at different heights, so its rocks never meet), and
// the pools are K times larger. The extra rocks fall as the game's do (bodies, scripts,
// visibility) and go back to the pool below the screen, where the obstacle destroyer would take
// them. Counters: the rocks falling on average, and the CPU time per frame; the cost of a rock
// is the slope between two K (bench/rock-cost.sh prints it, beside a Godot peer where one is
// installed, and counts instructions with callgrind).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/Tags.h"
#include "platform/audio/Audio.h"
#include "platform/content/Content.h"
#include "platform/engine/Engine.h"
#include "platform/engine/World.h"
#include "platform/input/InputState.h"
#include "world/ObjectPooler.h"

namespace {

constexpr long kWarmUp = 1200;  // 20 s: the first recycles spawn nothing, then the pools fill

struct RockLanes {
    eng::EngineConfig cfg = [] {
        eng::EngineConfig c;
        c.contentDir = ZUNDO_SOURCE_DIR "/content";
        c.seed = 10;  // the recording's
        return c;
    }();
    eng::Engine e{cfg};
    int k = 1;
    std::vector<eng::GameObject*> rocks, scratch;
    std::vector<char> extra;  // per rock: put in a lane by the bench (by object, see rocks)
    std::vector<char> was;    // per rock: active after the last frame
    long spawns = 0;
    bool ok = false;

    explicit RockLanes(int times) : k(times) {
        std::vector<std::string> errors;
        eng::loadContent(e, cfg.contentDir, errors);
        std::ifstream f(ZUNDO_SOURCE_DIR "/bench/data/climb.txt");
        std::stringstream text;
        text << f.rdbuf();
        std::vector<eng::ScriptEvent> script;
        std::string error;
        if (!e.hasScene("GamePlay") || !eng::parseInputScript(text.str(), "climb.txt", script, error)) return;
        e.input().setScript(std::move(script));
        e.loadScene("GamePlay");
        // Creation hooks have run, set-ups have not: the pool makes its objects at its set-up.
        ObjectPooler* pool = ObjectPoolerState::Istance.get();
        if (!pool) return;
        for (eng::PoolEntry& p : pool->pools)
            if (p.tag == tags::SmallObstacle || p.tag == tags::BigObstacle) p.size *= k;
        ok = true;
    }

    // After each frame: rocks the game has just handed out bring their extras.
    void afterFrame() {
        if (rocks.empty()) {
            for (const char* tag : {tags::SmallObstacle, tags::BigObstacle}) {
                eng::World::findAllWithTag(tag, scratch);  // active ones only: none yet at set-up
                for (const auto& o : e.objects())
                    if (o->tag() == tag) rocks.push_back(o.get());
            }
            extra.assign(rocks.size(), 0);
            was.assign(rocks.size(), 0);
        }
        ObjectPooler* pool = ObjectPoolerState::Istance.get();
        for (size_t i = 0; i < rocks.size(); ++i) {
            eng::GameObject* r = rocks[i];
            const bool on = r->activeInHierarchy();
            if (on && extra[i] && r->worldPosition().y < -6.5f) r->setActive(false);  // below the screen
            if (on && !was[i] && !extra[i] && pool && k > 1) {
                const bool big = r->tag() == tags::BigObstacle;
                const eng::Vec3 at = r->worldPosition();
                for (int j = 1; j < k; ++j) {
                    // On the rock's own side, outwards: rocks at one height on both sides, or of
                    // the two kinds, never share a lane.
                    const float x = float((big ? 6 : 5) + 2 * (j - 1)) * (at.x < 0 ? -1.0f : 1.0f);
                    const float y = at.y;
                    eng::GameObject* o = pool->SpawnFromPool(r->tag(), {x, y, 0}, 0);
                    for (size_t m = 0; m < rocks.size(); ++m)
                        if (rocks[m] == o) {
                            extra[m] = 1;
                            was[m] = 1;
                        }
                }
                ++spawns;
            }
            if (!on) extra[i] = 0;
        }
        for (size_t i = 0; i < rocks.size(); ++i) was[i] = rocks[i]->activeInHierarchy();
    }

    long falling() const {
        long n = 0;
        for (eng::GameObject* r : rocks) n += r->activeInHierarchy() ? 1 : 0;
        return n;
    }

    void frame() {
        e.runFrame(1.0f / 60);
        e.audio().clearRecorded();
    }
};

void BM_RockLanes(benchmark::State& state) {
    RockLanes w(static_cast<int>(state.range(0)));
    if (!w.ok) {
        state.SkipWithError("the gameplay scene or the recorded climb does not load");
        return;
    }
    for (long i = 0; i < kWarmUp; ++i) {
        w.frame();
        w.afterFrame();
    }
    long frames = 0, rockFrames = 0;
    for (auto _ : state) {
        w.frame();
        state.PauseTiming();
        w.afterFrame();
        rockFrames += w.falling();
        state.ResumeTiming();
        ++frames;
    }
    state.counters["rocks"] = frames ? double(rockFrames) / double(frames) : 0.0;
    state.counters["pooled"] = double(w.rocks.size());
}
// A fixed stretch of the climb (the recording has 72,000 frames), the same for every K.
BENCHMARK(BM_RockLanes)->RangeMultiplier(2)->Range(1, 128)->Iterations(20000)->Unit(benchmark::kMicrosecond);

}  // namespace
