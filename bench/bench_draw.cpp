// Drawing a busy frame into an offscreen 1080 x 1920 target: 4 full-screen layers, 40 sprites
// and 12 labels, beside the floor of the same texture copies made by a bare SDL loop.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "platform/graphics/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/graphics/Renderer.h"
#include "platform/backend/sdl/SdlGraphics.h"
#include "platform/ui/UI.h"

using namespace eng;

namespace {

const char* kArt = ZUNDO_SOURCE_DIR "/tests/engine/data";

struct DrawScene {
    std::unique_ptr<Engine> e;
    std::unique_ptr<SdlGraphics> g;
    DrawScene() {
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

DrawScene& scene() {
    static DrawScene s;
    return s;
}

void BM_DrawFrame(benchmark::State& state) {
    DrawScene& s = scene();
    const SdlGraphics::Stats& st = s.g->stats();
    long text0 = st.textRasterized, art0 = st.artRasterized, copies0 = st.copies;
    for (auto _ : state) s.g->drawFrame(*s.e);
    double frames = double(state.iterations());
    state.counters["textRaster/frame"] = double(st.textRasterized - text0) / frames;  // 0: labels are cached
    state.counters["artRaster/frame"] = double(st.artRasterized - art0) / frames;
    state.counters["copies/frame"] = double(st.copies - copies0) / frames;
}
BENCHMARK(BM_DrawFrame)->Unit(benchmark::kMillisecond);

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
