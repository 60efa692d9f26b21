// Frame cost of a scene of 300 scripted objects, and the heap allocations per frame in steady
// play (expected: 0).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "platform/Engine.h"
#include "platform/Registry.h"
#include "platform/Time.h"

namespace {
std::atomic<long> gAllocations{0};
}

// Every heap allocation of the process is counted. (Kept out of line: inlined into callers,
// GCC takes the malloc/free pairing for a mismatch.)
#define BENCH_OUT_OF_LINE __attribute__((noinline))
BENCH_OUT_OF_LINE void* operator new(std::size_t n) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
BENCH_OUT_OF_LINE void operator delete(void* p) noexcept { std::free(p); }
BENCH_OUT_OF_LINE void operator delete[](void* p) noexcept { std::free(p); }
BENCH_OUT_OF_LINE void operator delete(void* p, std::size_t) noexcept { std::free(p); }
BENCH_OUT_OF_LINE void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

// A little work each frame and step, and a routine that relaunches itself every 0.025 s.
class BenchMover : public eng::Script {
public:
    static constexpr const char* kClassName = "BenchMover";
    static float total;
    static long ticks;  // routine passes, all movers
    float speed = 1;
    void onSetUp() override { startRoutine(Tick()); }
    void onFrame() override {
        auto p = gameObject().localPosition();
        p.y -= speed * eng::Time::delta();
        if (p.y < -5) p.y += 10;
        gameObject().setLocalPosition(p);
    }
    void onPhysicsStep() override { total += gameObject().worldPosition().y * 0.001f; }
    eng::Routine Tick() {
        co_await eng::waitSeconds(0.025f);
        ++ticks;
        startRoutine(Tick());
    }
};
float BenchMover::total = 0;
long BenchMover::ticks = 0;
ZUNDO_SCRIPT(BenchMover) { r.stat("total", &BenchMover::total); }

void BM_Frame300Scripts(benchmark::State& state) {
    eng::Engine engine{eng::EngineConfig{}};
    engine.registerScene("Bench", [](eng::Engine& e) {
        eng::GameObject* cam = e.createObject("Main Camera");
        cam->setTag("MainCamera");
        cam->addCamera();
        eng::GameObject* root = e.createObject("Movers");
        for (int i = 0; i < 300; ++i) {
            eng::GameObject* o = e.createObject("Mover", root);
            o->setLocalPosition({static_cast<float>(i % 10) - 5, static_cast<float>(i / 30) - 5, 0});
            static_cast<BenchMover*>(o->addScript("BenchMover"))->speed = 0.5f + static_cast<float>(i % 7);
        }
    });
    engine.loadScene("Bench");
    for (int i = 0; i < 300; ++i) engine.runFrame(1.0f / 60);  // warm-up: pools and buffers fill

    const long before = gAllocations.load();
    const long ticksBefore = BenchMover::ticks;
    long frames = 0;
    for (auto _ : state) {
        engine.runFrame(1.0f / 60);
        ++frames;
    }
    const long allocs = gAllocations.load() - before;
    state.counters["allocs_per_frame"] = frames ? static_cast<double>(allocs) / static_cast<double>(frames) : 0.0;
    state.counters["routine_ticks_per_frame"] =
        frames ? static_cast<double>(BenchMover::ticks - ticksBefore) / static_cast<double>(frames) : 0.0;
}
BENCHMARK(BM_Frame300Scripts);

}  // namespace

// The binary gathers every bench/*.cpp; whichever file brings a main, only one may win.
__attribute__((weak)) int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
