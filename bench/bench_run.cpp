// Ten minutes of game time of the gameplay scene, headless, with a scripted thumb that watches
// the rocks (push the small ones in its column, leap away from the big ones) and plays again
// whenever a run ends. Reports frames per CPU-second and heap allocations per frame in steady
// play (frames not near a scene load).
#include <benchmark/benchmark.h>

#include <ctime>
#include <string>
#include <vector>

#include "core/SharedState.h"
#include "core/Tags.h"
#include "platform/animation/Animator.h"
#include "platform/audio/Audio.h"
#include "platform/content/Content.h"
#include "platform/engine/Engine.h"
#include "platform/input/InputState.h"
#include "platform/engine/World.h"

long long benchMallocCount();  // every malloc of the process (bench_physics.cpp)

namespace {

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Rocks of a tag in the hero's column between dy0 and dy1 above it.
bool rockAhead(std::vector<eng::GameObject*>& scratch, const char* tag, eng::Vec3 hero, float side, float dy0,
               float dy1) {
    scratch.clear();
    eng::World::findAllWithTag(tag, scratch);
    for (eng::GameObject* r : scratch) {
        eng::Vec3 p = r->worldPosition();
        if ((p.x > 0) == (side > 0) && p.y - hero.y >= dy0 && p.y - hero.y <= dy1) return true;
    }
    return false;
}

// One decision of the thumb for this frame: a verb, or none (false).
bool thumb(std::vector<eng::GameObject*>& scratch, eng::ScriptEvent& ev) {
    eng::GameObject* hero = eng::World::find("/Hero");
    if (!hero || !hero->animator() || LifeHandlerState::health <= 0) return false;
    if (hero->animator()->currentStateName().find("Climb") == std::string::npos) return false;
    const eng::Vec3 h = hero->worldPosition();
    const float side = h.x > 0 ? 1.f : -1.f;
    if (rockAhead(scratch, tags::SmallObstacle, h, side, 0.5f, 1.7f)) {
        ev.verb = eng::ScriptEvent::Tap;
        return true;
    }
    if (rockAhead(scratch, tags::BigObstacle, h, side, 0.2f, 3.2f) &&
        !rockAhead(scratch, tags::BigObstacle, h, -side, -0.8f, 2.6f)) {
        ev.verb = side > 0 ? eng::ScriptEvent::SwipeLeft : eng::ScriptEvent::SwipeRight;
        return true;
    }
    return false;
}

void BM_GamePlayTenMinutes(benchmark::State& state) {
    constexpr int kFrames = 60 * 60 * 10;  // 10 minutes at 60 frames a second
    constexpr int kSettle = 120;           // frames after a scene load that do not count as steady
    for (auto _ : state) {
        state.PauseTiming();
        eng::EngineConfig cfg;
        cfg.contentDir = ZUNDO_SOURCE_DIR "/content";
        eng::Engine e(cfg);
        std::vector<std::string> errs;
        eng::loadContent(e, cfg.contentDir, errs);
        GamePlayLoaderState::startFromMenu = true;
        e.loadScene("GamePlay");
        state.ResumeTiming();

        long steadyFrames = 0, steadyAllocs = 0, runs = 1, sinceLoad = 0;
        int lastScore = 0, cooldown = 0;
        std::vector<eng::GameObject*> scratch;
        scratch.reserve(64);
        double gameSeconds = 0;
        const double cpu0 = cpuSeconds();
        for (int f = 0; f < kFrames; ++f) {
            eng::GameObject* end = eng::World::find("/Canvas/EndPanel");
            eng::ScriptEvent ev;
            ev.frame = e.frameCount() + 1;
            if (cooldown > 0) {
                --cooldown;
            } else if (end && end->activeInHierarchy()) {
                if (sinceLoad > kSettle) {
                    ev.verb = eng::ScriptEvent::Press;
                    ev.name = "PlayAgainButton";
                    e.input().pushVerb(ev);
                    cooldown = 180;
                }
            } else if (thumb(scratch, ev)) {
                e.input().pushVerb(ev);
                cooldown = ev.verb == eng::ScriptEvent::Tap ? 26 : 30;
            }
            const long before = long(benchMallocCount());
            e.runFrame(1.0f / 60);
            const long allocs = long(benchMallocCount()) - before;
            e.audio().clearRecorded();  // the headless recorder is not part of the game
            gameSeconds += e.delta();
            // A new run (play again) restarts the score: that frame loaded a scene.
            if (GamePlayControllerState::score < lastScore) {
                ++runs;
                sinceLoad = 0;
            }
            lastScore = GamePlayControllerState::score;
            if (++sinceLoad > kSettle) {
                ++steadyFrames;
                steadyAllocs += allocs;
            }
        }
        const double cpu = cpuSeconds() - cpu0;
        state.counters["frames_per_cpu_s"] = double(kFrames) / cpu;
        state.counters["steady_allocs_per_frame"] =
            steadyFrames ? double(steadyAllocs) / double(steadyFrames) : 0.0;
        state.counters["steady_frames"] = double(steadyFrames);
        state.counters["runs"] = double(runs);
        state.counters["game_seconds"] = gameSeconds;
    }
}
BENCHMARK(BM_GamePlayTenMinutes)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
