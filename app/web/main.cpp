// zundo in the browser: the same engine, scripts and content as the desktop runner, started
// by the page. The page's address may name a scene, a seed and a fixed frame step
// (?scene=GamePlay&seed=7&step=0.0333) for tests and benchmarks; players get the loading screen
// and the menu, at the real time between the browser's frames.
#include <emscripten.h>
#include <sys/stat.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/audio/Audio.h"
#include "platform/backend/sdl/MixerAudio.h"
#include "platform/content/Content.h"
#include "platform/core/FloatText.h"
#include "platform/engine/Engine.h"
#include "platform/backend/web/BrowserLoop.h"
#include "app/web/WebBoard.h"

namespace {

// One parameter of the page's address, "" when absent.
EM_JS(char*, zundo_page_param, (const char* name), {
    var v = new URLSearchParams(location.search).get(UTF8ToString(name)) || "";
    var n = lengthBytesUTF8(v) + 1;
    var p = _malloc(n);
    stringToUTF8(v, p, n);
    return p;
});

// One line for the console, and the page's loading screen says the game could not start.
int fail(const std::string& line) {
    std::fprintf(stderr, "zundo: %s\n", line.c_str());
    EM_ASM(if (Module.zundo.onFailure) Module.zundo.onFailure());
    return 2;
}

std::string pageParam(const char* name) {
    char* p = zundo_page_param(name);
    std::string v = p ? p : "";
    std::free(p);
    return v;
}

}  // namespace

int main() {
    // Emscripten starts the process with a umask of 0777, so files would be created with no
    // permissions at all: the save file would come back unreadable after a reload (and be moved
    // aside as broken). A desktop's usual mask instead.
    umask(022);
    eng::EngineConfig cfg;
    cfg.contentDir = "/content";
    cfg.savePath = "/save/progress.json";  // IndexedDB behind it (pre.js)
    const std::string seed = pageParam("seed");
    if (!seed.empty()) {
        auto r = std::from_chars(seed.data(), seed.data() + seed.size(), cfg.seed);
        if (r.ec != std::errc() || r.ptr != seed.data() + seed.size())
            return fail("page address: seed '" + seed + "' is not a whole number");
    }
    // Seconds of game time per frame, as the desktop's --frame-dt.
    double step = 0;
    if (const std::string v = pageParam("step"); !v.empty()) {
        auto r = eng::floattext::fromChars(v.data(), v.data() + v.size(), step);
        if (r.ec != std::errc() || r.ptr != v.data() + v.size() || !std::isfinite(step) || step < 1e-4 || step > 1)
            return fail("page address: step '" + v + "' is not seconds from 0.0001 to 1");
    }
    // Lives as long as the page: the browser calls the loop after main() has returned.
    auto* engine = new eng::Engine(cfg);
    EM_ASM(Module.zundo.marks.engineMade = performance.now());
    // As in the window: without sound a silent stand-in shows the sound as off, said once.
    std::string why;
    if (auto mixer = eng::makeMixerAudio(&why)) {
        engine->setAudio(std::move(mixer));
    } else {
        std::fprintf(stderr, "zundo: no sound in this browser (%s); playing without sound\n",
                     why.empty() ? "unknown reason" : why.c_str());
        engine->setAudio(eng::makeRecordingAudio(false));
    }
    EM_ASM(Module.zundo.marks.soundOpened = performance.now());

    std::vector<std::string> errors;
    if (!eng::loadContent(*engine, cfg.contentDir, errors)) {
        for (const std::string& e : errors) std::fprintf(stderr, "%s\n", e.c_str());
        return fail("the game's content failed to load");
    }
    EM_ASM(Module.zundo.marks.contentLoaded = performance.now());
    std::string scene = pageParam("scene");
    if (scene.empty())
        scene = engine->hasScene("LevelLoaderMenu") && engine->hasScene("Menu") ? "LevelLoaderMenu" : "GamePlay";
    if (!engine->hasScene(scene)) return fail("page address: unknown scene '" + scene + "'");

    // Every climb starts afresh from a seed of its own and is recorded, as on the desktop, for
    // the board on the page's own origin (WebBoard, board.js).
    auto* board = new WebBoard();
    board->start(*engine);
    auto* loop = new eng::BrowserLoop();
    if (!loop->open(*engine)) return fail("no canvas to draw on");
    if (step > 0) loop->setFixedStep(step);
    engine->loadScene(scene);
    EM_ASM(Module.zundo.marks.sceneLoaded = performance.now());
    loop->start();
    return 0;
}
