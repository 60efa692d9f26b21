// Drawing a busy frame into an offscreen 1080 x 1920 target: 4 full-screen layers, 40 sprites
// and 12 labels, beside the floor of the same texture copies made by a bare SDL loop. Argument 1
// draws the layers as endless repeated strips (as the back mountains are), sunk far down.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/audio/Audio.h"
#include "platform/content/Content.h"
#include "platform/graphics/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/graphics/Renderer.h"
#include "platform/backend/sdl/SdlGraphics.h"
#include "platform/ui/UI.h"

using namespace eng;

long benchAllocations();  // bench_frame.cpp

namespace {

const char* kArt = ZUNDO_SOURCE_DIR "/tests/engine/data";

struct DrawScene {
    std::unique_ptr<Engine> e;
    std::unique_ptr<SdlGraphics> g;
    explicit DrawScene(bool strips) {
        EngineConfig cfg;
        cfg.contentDir = kArt;
        e = std::make_unique<Engine>(cfg);
        g = SdlGraphics::offscreen(kArt, 1080, 1920);
        GameObject* cam = e->createObject("Main Camera");
        cam->setTag("MainCamera");
        cam->addCamera();
        const Color layers[] = {{0.8f, 0.9f, 1, 0.9f}, {0.6f, 0.75f, 0.9f, 0.8f}, {0.4f, 0.5f, 0.7f, 0.8f},
                                {0.3f, 0.35f, 0.5f, 0.7f}};
        for (int i = 0; i < 4; ++i) {
            GameObject* o = e->createObject("Layer" + std::to_string(i));
            SpriteRenderer& r = o->addRenderer();
            r.art = "white_square.svg";
            r.size = {5.625f, 10};
            r.order = i;
            r.color = layers[i];
            if (strips) {
                r.repeat = {SpriteRepeat::Y, 1, 0, true};
                o->setLocalPosition({0, -1234.5f - float(i) * 2.5f, 0});
            }
        }
        for (int i = 0; i < 40; ++i) {
            GameObject* o = e->createObject("Rock" + std::to_string(i));
            o->setLocalPosition({-2.4f + float(i % 5) * 1.2f, -4.5f + float(i / 5) * 1.2f, 0});
            o->setLocalRotation(float(i * 17));
            SpriteRenderer& r = o->addRenderer();
            r.art = i % 2 ? "red_square.svg" : "green_blue.svg";
            r.size = i % 3 ? Vec2{0.6f, 0.6f} : Vec2{1.2f, 0.6f};
            r.order = 10 + i % 4;
        }
        GameObject* canvas = e->createObject("Canvas");
        canvas->addCanvas();
        for (int i = 0; i < 12; ++i) {
            GameObject* o = e->createObject("Label" + std::to_string(i), canvas);
            RectTransform& rt = o->addRect();
            rt.size = {900, 120};
            rt.setAnchoredPosition({0, 840 - float(i) * 150});
            Text& t = o->addText();
            t.text = "HEIGHT: " + std::to_string(1000 + i * 37);
            t.fontSize = 64;
        }
        layoutUi(*e);
        g->drawFrame(*e);  // first frame rasterizes everything
    }
};

DrawScene& scene(bool strips = false) {
    static DrawScene plain(false), repeated(true);
    return strips ? repeated : plain;
}

void BM_DrawFrame(benchmark::State& state) {
    DrawScene& s = scene(state.range(0) != 0);
    const SdlGraphics::Stats& st = s.g->stats();
    long text0 = st.textRasterized, art0 = st.artRasterized, copies0 = st.copies;
    const long allocs0 = benchAllocations();
    for (auto _ : state) s.g->drawFrame(*s.e);
    double frames = double(state.iterations());
    state.counters["textRaster/frame"] = double(st.textRasterized - text0) / frames;  // 0: labels are cached
    state.counters["artRaster/frame"] = double(st.artRasterized - art0) / frames;
    state.counters["copies/frame"] = double(st.copies - copies0) / frames;
    state.counters["allocs/frame"] = double(benchAllocations() - allocs0) / frames;  // 0 expected
}
BENCHMARK(BM_DrawFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The floor: the copies one frame made, replayed with nothing but SDL calls.
void BM_DrawFloorBareSdl(benchmark::State& state) {
    DrawScene& s = scene();
    s.g->setRecordCopies(true);
    s.g->drawFrame(*s.e);
    s.g->setRecordCopies(false);
    for (auto _ : state) s.g->replayRecordedCopies();
    state.counters["copies/frame"] = double(s.g->recordedCopies());
}
BENCHMARK(BM_DrawFloorBareSdl)->Unit(benchmark::kMillisecond);

}  // namespace

// The binary gathers every bench/*.cpp; whichever file brings a main, only one may win.
__attribute__((weak)) int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The real gameplay scene drawn frame after frame (logic included) into a 1080 x 1920 target:
// the back mountains, walls, rocks, hero and HUD as a player sees them.
void BM_DrawGamePlay(benchmark::State& state) {
    EngineConfig cfg;
    cfg.contentDir = ZUNDO_SOURCE_DIR "/content";
    cfg.seed = 5;
    Engine e{cfg};
    std::vector<std::string> errors;
    loadContent(e, cfg.contentDir, errors);
    if (!e.hasScene("GamePlay")) {
        state.SkipWithError("the gameplay scene does not load");
        return;
    }
    std::unique_ptr<SdlGraphics> g = SdlGraphics::offscreen(cfg.contentDir, 1080, 1920);
    e.loadScene("GamePlay");
    e.setGraphics(g.get());
    for (int i = 0; i < 120; ++i) e.runFrame(1.0f / 60);  // every art rasterized
    const SdlGraphics::Stats& st = g->stats();
    const long copies0 = st.copies, allocs0 = benchAllocations();
    for (auto _ : state) {
        e.runFrame(1.0f / 60);
        e.audio().clearRecorded();
    }
    e.setGraphics(nullptr);
    const double frames = double(state.iterations());
    state.counters["copies/frame"] = double(st.copies - copies0) / frames;
    state.counters["allocs/frame"] = double(benchAllocations() - allocs0) / frames;
}
BENCHMARK(BM_DrawGamePlay)->Unit(benchmark::kMillisecond);
