// Frame costs and heap allocations in steady play (expected: 0 per frame):
// - a scene of 300 scripted objects;
// - 30 state machines playing clips with curves, events and trigger transitions;
// - the real gameplay scene driven by a scripted thumb (taps and swipes, no scene change).
// This file replaces the global operator new for the whole bench binary.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/animation/Animator.h"
#include "platform/audio/Audio.h"
#include "platform/content/Content.h"
#include "platform/engine/Engine.h"
#include "platform/input/InputState.h"
#include "platform/core/Registry.h"
#include "platform/engine/Time.h"

namespace {
std::atomic<long> gAllocations{0};
}

// Heap allocations so far, for the other benchmarks of this binary.
long benchAllocations() { return gAllocations.load(); }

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

// ---- 30 state machines ------------------------------------------------------------------

// Counts the animation events it receives.
class BenchAnimEvents : public eng::Script {
public:
    static constexpr const char* kClassName = "BenchAnimEvents";
    static long events;
    void Step() { ++events; }
};
long BenchAnimEvents::events = 0;
ZUNDO_SCRIPT(BenchAnimEvents) { r.method("Step", &BenchAnimEvents::Step); }

// A climber-like machine: a looping climb with curves on the object and two children and two
// events a pass, a one-shot leap entered by a trigger that returns at its end.
std::shared_ptr<const eng::Controller> benchController() {
    auto curve = [](std::string path, eng::AnimProperty p, std::vector<eng::Keyframe> keys) {
        eng::Curve c;
        c.path = std::move(path);
        c.property = p;
        c.keys = std::move(keys);
        return c;
    };
    auto climb = std::make_shared<eng::Clip>();
    climb->name = "Climb";
    climb->length = 0.8f;
    climb->curves = {curve("", eng::AnimProperty::PositionY, {{0, 0}, {0.4f, 0.05f}, {0.8f, 0}}),
                     curve("Hand", eng::AnimProperty::Rotation, {{0, -10}, {0.4f, 10}, {0.8f, -10}}),
                     curve("Mouth", eng::AnimProperty::Active, {{0, 0}, {0.3f, 1}, {0.6f, 0}}),
                     curve("Hand", eng::AnimProperty::Alpha, {{0, 1}, {0.8f, 0.5f}})};
    climb->events = {{0.0f, "Step"}, {0.4f, "Step"}};
    auto leap = std::make_shared<eng::Clip>();
    leap->name = "Leap";
    leap->length = 0.5f;
    leap->curves = {curve("", eng::AnimProperty::PositionX, {{0, 0}, {0.5f, -2.6f}}),
                    curve("", eng::AnimProperty::ScaleX, {{0, 1}, {0.25f, 1.2f}, {0.5f, 1}})};
    leap->events = {{0.25f, "Step"}, {0.5f, "Step"}};
    auto c = std::make_shared<eng::Controller>();
    c->name = "bench";
    c->triggers = {"jump"};
    c->states.resize(2);
    c->states[0].name = "Climb";
    c->states[0].clip = climb;
    c->states[0].loop = true;
    c->states[1].name = "Leap";
    c->states[1].clip = leap;
    c->transitions.resize(2);
    c->transitions[0].from = 0;
    c->transitions[0].to = 1;
    c->transitions[0].trigger = "jump";
    c->transitions[1].from = 1;
    c->transitions[1].to = 0;
    c->transitions[1].atEnd = true;
    return c;
}

void BM_StateMachines30(benchmark::State& state) {
    eng::Engine engine{eng::EngineConfig{}};
    const auto ctrl = benchController();
    std::vector<eng::Animator*> machines;
    engine.registerScene("Anim", [&](eng::Engine& e) {
        for (int i = 0; i < 30; ++i) {
            eng::GameObject* o = e.createObject("Climber");
            e.createObject("Hand", o)->addRenderer();
            e.createObject("Mouth", o);
            o->addScript("BenchAnimEvents");
            eng::Animator& a = o->addAnimator();
            a.setController(ctrl);
            a.applyRootMotion = true;
            machines.push_back(&a);
        }
    });
    engine.loadScene("Anim");
    long step = 0;
    auto update = [&] {
        ++step;
        for (size_t i = 0; i < machines.size(); ++i) {
            if ((step + long(i) * 7) % 90 == 0) machines[i]->setTrigger("jump");
            machines[i]->update(1.0f / 60);
        }
    };
    for (int i = 0; i < 600; ++i) update();  // warm-up: every state and transition has run

    const long before = gAllocations.load();
    const long eventsBefore = BenchAnimEvents::events;
    long updates = 0;
    for (auto _ : state) {
        update();
        ++updates;
    }
    const double n = updates ? double(updates) : 1.0;
    state.counters["allocs_per_update"] = double(gAllocations.load() - before) / n;
    state.counters["events_per_update"] = double(BenchAnimEvents::events - eventsBefore) / n;
}
BENCHMARK(BM_StateMachines30);

// ---- the gameplay scene ---------------------------------------------------------------------

// A thumb that taps every 0.4 s and swipes every 3 s, for as long as a run lasts.
std::string thumbScript(long fromFrame, long frames) {
    std::string s;
    for (long f = fromFrame; f < fromFrame + frames; f += 24)
        s += std::to_string(f) + ((f / 24) % 7 == 0 ? ((f / 168) % 2 ? " swipe left\n" : " swipe right\n") : " tap\n");
    return s;
}

void BM_GamePlaySteadyFrame(benchmark::State& state) {
    eng::EngineConfig cfg;
    cfg.contentDir = ZUNDO_SOURCE_DIR "/content";
    cfg.seed = 5;
    eng::Engine engine{cfg};
    std::vector<std::string> errors;
    eng::loadContent(engine, cfg.contentDir, errors);  // a problem elsewhere need not stop this scene
    if (!engine.hasScene("GamePlay")) {
        state.SkipWithError("the gameplay scene does not load");
        return;
    }
    std::vector<eng::ScriptEvent> script;
    std::string error;
    eng::parseInputScript(thumbScript(1, 1 << 20), "thumb", script, error);
    engine.input().setScript(std::move(script));
    // Argument 1: the physics steps also keep every object's pose for drawing between steps, as
    // they do whenever a window draws (the cost of smooth motion; still nothing allocated).
    engine.setRecordStepMotion(state.range(0) != 0);
    engine.loadScene("GamePlay");
    for (int i = 0; i < 600; ++i) engine.runFrame(1.0f / 60);  // warm-up: pools handed out, rocks falling

    // The thumb also taps the end panel's buttons once a run is over, which loads the scene
    // again: that frame and the set-ups of the next ones are not steady play.
    constexpr long kSettle = 120;
    auto firstSeq = [&] { return engine.objects().empty() ? 0 : engine.objects().front()->sequence(); };
    long steadyFrames = 0, steadyAllocs = 0, loads = 0, sinceLoad = kSettle;
    for (auto _ : state) {
        const uint64_t seq = firstSeq();
        const long before = gAllocations.load();
        engine.runFrame(1.0f / 60);
        engine.audio().clearRecorded();  // as the headless runner does
        const long allocs = gAllocations.load() - before;
        if (firstSeq() != seq) {
            ++loads;
            sinceLoad = 0;
        } else if (++sinceLoad > kSettle) {
            ++steadyFrames;
            steadyAllocs += allocs;
        }
    }
    state.counters["allocs_per_frame"] = steadyFrames ? double(steadyAllocs) / double(steadyFrames) : 0.0;
    state.counters["steady_frames"] = double(steadyFrames);
    state.counters["scene_loads"] = double(loads);
}
BENCHMARK(BM_GamePlaySteadyFrame)->Arg(0)->Arg(1);

}  // namespace

// The binary gathers every bench/*.cpp; whichever file brings a main, only one may win.
__attribute__((weak)) int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
