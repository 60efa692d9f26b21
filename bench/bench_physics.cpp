// One physics step of a busy screen: 40 moving circles (falling rocks), 10 boxes (kinematic
// pushers and static triggers) and their contacts delivered to scripts. Reports ns per step and
// heap allocations per step in steady play.
#include <benchmark/benchmark.h>

#include <cstddef>

#include "platform/engine/Engine.h"
#include "platform/physics/Physics.h"
#include "platform/core/Registry.h"
#include "platform/core/Script.h"

// Allocation counting. Every benchmark file of this binary may want to count, and a global
// operator new can be replaced only once per program, so this file counts one level lower: it
// interposes malloc (glibc), which operator new and Box2D's own allocator both end in.
namespace {
long long gMallocs = 0;
}
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* malloc(std::size_t n) noexcept {
    ++gMallocs;
    return __libc_malloc(n);
}
void* calloc(std::size_t n, std::size_t s) noexcept {
    ++gMallocs;
    return __libc_calloc(n, s);
}
void* realloc(void* p, std::size_t n) noexcept {
    ++gMallocs;
    return __libc_realloc(p, n);
}
}
// The same count for the other benchmark files of this binary.
long long benchMallocCount() { return gMallocs; }

class BenchContactCounter : public eng::Script {
public:
    static constexpr const char* kClassName = "BenchContactCounter";
    static long long events;
    void onContactBegin(const eng::Contact&) override { ++events; }
    void onContactContinue(const eng::Contact&) override { ++events; }
    void onContactEnd(const eng::Contact&) override { ++events; }
    void onTriggerBegin(const eng::Contact&) override { ++events; }
    void onTriggerContinue(const eng::Contact&) override { ++events; }
    void onTriggerEnd(const eng::Contact&) override { ++events; }
};
long long BenchContactCounter::events = 0;
ZUNDO_SCRIPT(BenchContactCounter) {}

namespace {

struct Arena {
    eng::Engine e{[] {
        eng::EngineConfig c;
        c.contentDir = ZUNDO_SOURCE_DIR "/content";
        return c;
    }()};
    std::vector<eng::GameObject*> rocks, boxes;

    Arena() {
        e.registerScene("bench", [this](eng::Engine& en) {
            for (int i = 0; i < 40; ++i) {
                eng::GameObject* o = en.createObject("Rock");
                o->setTag("smallObstacle");
                o->setLocalPosition({-2.4f + 0.12f * float(i), -6.0f + 0.35f * float(i), 0});
                eng::Body& b = o->addBody();
                b.setGravityScale(0);
                o->addCollider(eng::Collider::Circle).radius = 0.3f;
                o->addScript<BenchContactCounter>();
                rocks.push_back(o);
            }
            for (int i = 0; i < 10; ++i) {
                eng::GameObject* o = en.createObject("Box");
                o->setLocalPosition({-2.0f + 0.9f * float(i % 5), i < 5 ? 2.0f : -2.0f, 0});
                if (i < 5) o->addBody().setKinematic(true);  // pushers that sway sideways
                eng::Collider& c = o->addCollider(eng::Collider::Box);
                c.size = {0.8f, 0.4f};
                c.setTrigger(i >= 5);  // the lower row: triggers the rocks fall through
                o->addScript<BenchContactCounter>();
                boxes.push_back(o);
            }
        });
        e.loadScene("bench");
    }

    // What the rock and pusher scripts do each step: re-aim, recycle from the bottom.
    void drive(long step) {
        for (size_t i = 0; i < rocks.size(); ++i) {
            eng::GameObject* o = rocks[i];
            eng::Vec3 p = o->worldPosition();
            if (p.y < -7.0f || p.x < -4.0f || p.x > 4.0f)
                o->setWorldPosition({-2.4f + 0.12f * float(i), 7.0f, 0});
            o->body()->setVelocity({0, -6.0f - 0.05f * float(i % 7)});
        }
        const float sway = (step / 50) % 2 ? 1.5f : -1.5f;
        for (int i = 0; i < 5; ++i) boxes[size_t(i)]->body()->setVelocity({sway, 0});
    }
    void step(long n) {
        drive(n);
        e.physics().step(e, 0.02f);
    }
};

void BM_PhysicsStep(benchmark::State& state) {
    const long long atStart = gMallocs;
    Arena a;
    // Building the scene must show up here, or the counting is not working.
    state.counters["setup_allocs"] = benchmark::Counter(double(gMallocs - atStart));
    long n = 0;
    for (; n < 500; ++n) a.step(n);  // warm up: pools and buffers reach their steady size
    BenchContactCounter::events = 0;
    const long long mallocsBefore = gMallocs;
    long steps = 0;
    for (auto _ : state) {
        a.step(n++);
        ++steps;
    }
    const long long mallocs = gMallocs - mallocsBefore;
    state.counters["allocs_per_step"] = benchmark::Counter(double(mallocs) / double(steps ? steps : 1));
    state.counters["callbacks_per_step"] =
        benchmark::Counter(double(BenchContactCounter::events) / double(steps ? steps : 1));
}
BENCHMARK(BM_PhysicsStep)->Unit(benchmark::kMicrosecond);

}  // namespace

// The binary gathers every bench/*.cpp; whichever file brings a main, only one may win.
__attribute__((weak)) int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
