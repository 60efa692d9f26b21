// Ten minutes of play, headless, by the built-in player (app/Autoplayer): from the loading
// screen through the menu, the tutorial and climb after climb, playing again from the end
// panel and going back to the menu now and then. Once with frames of 1/60 s, once with frame
// steps drawn from 8 to 60 ms (a jittery phone). Reports frames per CPU-second (the player's
// own looking and planning included), heap allocations per frame in steady play (frames not
// near a scene load), the climbs and the best height.
#include <benchmark/benchmark.h>

#include <ctime>
#include <string>
#include <vector>

#include "app/Autoplayer.h"
#include "app/FrameSteps.h"
#include "core/SharedState.h"
#include "platform/audio/Audio.h"
#include "platform/content/Content.h"
#include "platform/engine/Engine.h"

long long benchMallocCount();  // every malloc of the process (bench_physics.cpp)

namespace {

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void BM_AutoplayTenMinutes(benchmark::State& state) {
    constexpr double kGameSeconds = 600;
    constexpr int kSettle = 120;  // frames after a scene load that do not count as steady
    const bool jittery = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        eng::EngineConfig cfg;
        cfg.contentDir = ZUNDO_SOURCE_DIR "/content";
        cfg.seed = 3;
        eng::Engine e(cfg);  // the store stays in memory: a fresh player
        std::vector<std::string> errs;
        eng::loadContent(e, cfg.contentDir, errs);
        e.loadScene("LevelLoaderMenu");
        Autoplayer player(Autoplayer::kDefaultSkill, cfg.seed);
        FrameSteps steps(jittery ? 0.008 : 1.0 / 60, jittery ? 0.060 : 0, cfg.seed);
        state.ResumeTiming();

        long frames = 0, steadyFrames = 0, steadyAllocs = 0, sinceLoad = 0, climbs = 0;
        long laterFrames = 0, laterAllocs = 0;  // steady frames of the last five minutes
        int lastScore = 0, best = 0;
        auto firstSeq = [&] { return e.objects().empty() ? 0 : e.objects().front()->sequence(); };
        const std::string* scene = &e.sceneName();
        std::string lastScene = *scene;
        const double cpu0 = cpuSeconds();
        while (e.gameTime() < kGameSeconds) {
            const uint64_t seq = firstSeq();
            const long before = long(benchMallocCount());
            const float dt = steps.next();
            player.beforeFrame(e, dt);
            e.runFrame(dt);
            const long allocs = long(benchMallocCount()) - before;
            e.audio().clearRecorded();  // the headless recorder is not part of the game
            ++frames;
            // A scene load (new objects: play again keeps the scene's name, and the score may
            // only restart a frame later), or a new climb.
            const int score = GamePlayControllerState::score;
            if (*scene != lastScene || score < lastScore || firstSeq() != seq) {
                if (lastScene == "GamePlay") ++climbs;
                lastScene = *scene;
                sinceLoad = 0;
            }
            if (score > best) best = score;
            lastScore = score;
            if (++sinceLoad > kSettle) {
                ++steadyFrames;
                steadyAllocs += allocs;
                if (e.gameTime() > kGameSeconds / 2) {
                    ++laterFrames;
                    laterAllocs += allocs;
                }
            }
        }
        const double cpu = cpuSeconds() - cpu0;
        state.counters["frames_per_cpu_s"] = double(frames) / cpu;
        state.counters["steady_allocs_per_frame"] = steadyFrames ? double(steadyAllocs) / double(steadyFrames) : 0.0;
        // What first happens in a process fills the engine's spares (the first heart, the first
        // game over, a list growing to its length for the first time): the first five minutes'
        // allocations, and the rate over the last five.
        state.counters["first_half_steady_allocs"] = double(steadyAllocs - laterAllocs);
        state.counters["second_half_allocs_per_frame"] = laterFrames ? double(laterAllocs) / double(laterFrames) : 0.0;
        state.counters["steady_frames"] = double(steadyFrames);
        state.counters["climbs"] = double(climbs);
        state.counters["best_height"] = double(best);
        state.counters["taps"] = double(player.counts().taps);
        state.counters["swipes"] = double(player.counts().swipes);
    }
}
BENCHMARK(BM_AutoplayTenMinutes)->ArgName("jittery")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
