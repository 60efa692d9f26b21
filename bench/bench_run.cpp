// Ten minutes of game time of the gameplay scene, headless, with a scripted thumb: a tap every
// 0.4 s (pushes), a swipe now and then, play again whenever a run ends. Reports frames per
// CPU-second and heap allocations per frame in steady play (frames not near a scene load).
#include <benchmark/benchmark.h>

#include <ctime>
#include <string>
#include <vector>

#include "core/SharedState.h"
#include "platform/Audio.h"
#include "platform/Content.h"
#include "platform/Engine.h"
#include "platform/InputState.h"
#include "platform/World.h"

long long benchMallocCount();  // every malloc of the process (bench_physics.cpp)

namespace {

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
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
        int lastScore = 0;
        double gameSeconds = 0;
        const double cpu0 = cpuSeconds();
        for (int f = 0; f < kFrames; ++f) {
            eng::GameObject* end = eng::World::find("/Canvas/EndPanel");
            eng::ScriptEvent ev;
            ev.frame = e.frameCount() + 1;
            if (end && end->activeInHierarchy() && sinceLoad > kSettle && f % 180 == 0) {
                ev.verb = eng::ScriptEvent::Press;
                ev.name = "PlayAgainButton";
                e.input().pushVerb(ev);
            } else if (f % 24 == 0) {
                ev.verb = (f % 600 == 0) ? (f % 1200 == 0 ? eng::ScriptEvent::SwipeLeft : eng::ScriptEvent::SwipeRight)
                                         : eng::ScriptEvent::Tap;
                e.input().pushVerb(ev);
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
