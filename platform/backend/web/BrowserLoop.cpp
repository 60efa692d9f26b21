#include "platform/backend/web/BrowserLoop.h"

#include <SDL.h>
#include <emscripten.h>
#include <emscripten/eventloop.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstdio>

#include "platform/audio/Audio.h"
#include "platform/engine/Engine.h"
#include "platform/input/InputState.h"
#include "platform/graphics/Camera.h"
#include "platform/store/PersistentStore.h"
#include "platform/backend/sdl/SdlGraphics.h"
#include "platform/backend/sdl/SdlPointers.h"
#include "platform/backend/web/BrowserArt.h"

namespace eng {

namespace {

constexpr double kMaxFrameMs = 333.0;   // a stall (a busy phone, a debugger) is not a leap in time
// Rasterizing art (a panel, its buttons, a fader) spread over frames past this much a frame: at
// most one big raster stalls a frame (a few tens of ms on a slow phone, no long task).
constexpr double kRasterMsPerFrame = 6.0;

BrowserLoop* g_running = nullptr;

// The page's figures: frames drawn, the game's work per frame (ms) and when each frame ended
// (ms since navigation), rings of the last 4096; when the first frame was done. The page hides
// its loading screen on the first frame, and the art left decodes from then on.
EM_JS(void, zundo_frame_done, (double workMs, int first), {
    var z = Module.zundo;
    if (!z.work) { z.work = new Float32Array(4096); z.ends = new Float64Array(4096); z.frames = 0; }
    var now = performance.now();
    z.work[z.frames % z.work.length] = workMs;
    z.ends[z.frames % z.ends.length] = now;
    z.frames++;
    if (first) {
        z.firstFrameAt = now;
        z.afterFirstFrame();
        if (z.onFirstFrame) z.onFirstFrame();
    }
});

EM_JS(void, zundo_store_save, (), { Module.zundo.storeSave(); });

}  // namespace

// SDL's side: the window, its renderer, the pointers held down, where the game screen sits.
struct BrowserLoop::Sdl {
    SDL_Window* win = nullptr;
    SDL_Renderer* ren = nullptr;
    Screen::Rect screen;
    int drawW = 0, drawH = 0;
    float scaleX = 1, scaleY = 1;  // drawable pixels per CSS pixel
    SdlPointers pointers;
    bool measure() {  // true when the game screen moved or changed size
        int ww = 0, wh = 0, dw = 0, dh = 0;
        SDL_GetWindowSize(win, &ww, &wh);
        SDL_GetRendererOutputSize(ren, &dw, &dh);
        dw = std::max(1, dw);
        dh = std::max(1, dh);
        const Screen::Rect s = Screen::fit(dw, dh);
        const float sx = ww > 0 ? float(dw) / float(ww) : 1, sy = wh > 0 ? float(dh) / float(wh) : 1;
        const bool changed = s.x != screen.x || s.y != screen.y || s.w != screen.w || s.h != screen.h ||
                             sx != scaleX || sy != scaleY;
        screen = s;
        drawW = dw;
        drawH = dh;
        scaleX = sx;
        scaleY = sy;
        return changed;
    }
};

BrowserLoop::BrowserLoop() = default;

BrowserLoop::~BrowserLoop() {
    if (g_running == this) {
        emscripten_cancel_main_loop();
        g_running = nullptr;
    }
    if (engine_) engine_->setGraphics(nullptr);
    graphics_.reset();  // textures before the renderer that made them
    if (sdl_) {
        if (sdl_->ren) SDL_DestroyRenderer(sdl_->ren);
        if (sdl_->win) SDL_DestroyWindow(sdl_->win);
    }
}

BrowserLoop* BrowserLoop::running() { return g_running; }

bool BrowserLoop::open(Engine& engine) {
    engine_ = &engine;
    sdl_ = std::make_unique<Sdl>();
    // Touches arrive as finger events only; keys only while the canvas has the focus, so the
    // browser's own keys (reload, tools) keep working around it.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_EMSCRIPTEN_KEYBOARD_ELEMENT, "#canvas");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "zundo: cannot use the page's canvas (%s)\n", SDL_GetError());
        return false;
    }
    // The page sizes the canvas; SDL follows it at the device's pixel ratio.
    sdl_->win = SDL_CreateWindow("Zundo", 0, 0, 450, 800, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (sdl_->win) sdl_->ren = SDL_CreateRenderer(sdl_->win, -1, SDL_RENDERER_ACCELERATED);
    if (sdl_->win && !sdl_->ren) {
        // No WebGL: SDL's software renderer draws a surface of the window's CSS size into the
        // canvas's top-left corner, so the canvas is kept at CSS pixels (the page stretches it
        // over the screen) rather than at the pixel ratio. Drawing on the processor also costs a
        // ninth of the work at a ratio of 3.
        SDL_DestroyWindow(sdl_->win);
        sdl_->win = SDL_CreateWindow("Zundo", 0, 0, 450, 800, SDL_WINDOW_RESIZABLE);
        if (sdl_->win) sdl_->ren = SDL_CreateRenderer(sdl_->win, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!sdl_->win || !sdl_->ren) {
        std::fprintf(stderr, "zundo: cannot draw on the page's canvas (%s)\n", SDL_GetError());
        return false;
    }
    sdl_->measure();
    pixelRatio_ = emscripten_get_device_pixel_ratio();
    graphics_ = std::make_unique<SdlGraphics>(engine.config().contentDir, sdl_->ren, sdl_->screen.w, sdl_->screen.h);
    graphics_->setViewportOrigin(sdl_->screen.x, sdl_->screen.y);
    graphics_->setArtUpload(&uploadBrowserArt);
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(sdl_->ren, &info) == 0 && !(info.flags & SDL_RENDERER_SOFTWARE))
        graphics_->setTextureFormat(SDL_PIXELFORMAT_ABGR8888);
    engine.setScreenSize(sdl_->screen.w, sdl_->screen.h);
    engine.setGraphics(graphics_.get());
    storeWrites_ = engine.store().writes();
    // A broken save file was moved aside while the store opened: keep that in the storage too.
    if (!engine.store().movedAside().empty()) zundo_store_save();
    return true;
}

void BrowserLoop::gameToPage(float x, float y, float& pageX, float& pageY) const {
    pageX = (x + float(sdl_->screen.x)) / sdl_->scaleX;
    pageY = (y + float(sdl_->screen.y)) / sdl_->scaleY;
}

void BrowserLoop::start() {
    g_running = this;
    emscripten_set_main_loop_arg(&BrowserLoop::tick, this, 0, 0);
}

void BrowserLoop::tick(void* self) { static_cast<BrowserLoop*>(self)->frame(); }

// A few milliseconds of the sound clips' rendering, then the page's other work, then again.
void BrowserLoop::renderSound(void* self) {
    constexpr double kSliceMs = 4;
    auto* loop = static_cast<BrowserLoop*>(self);
    if (g_running == loop && loop->engine_->audio().renderSome(kSliceMs))
        emscripten_set_timeout(&BrowserLoop::renderSound, 0, self);
}

void BrowserLoop::cancelFingers() { sdl_->pointers.cancelAll(engine_->input()); }

void BrowserLoop::pageVisible(bool visible) {
    if (!engine_) return;
    // Hidden: the game leaves the front as a hidden window does (the climb and the tutorial
    // open their pause; play goes on from its RESUME), fingers lifted during the switch never
    // come up, and the time away is no game time. The browser runs no frame while the page is
    // hidden, so the game is told it is back only after the first frame on return: that frame
    // is the one in which it sees it was away.
    if (!visible) {
        cancelFingers();
        last_ = 0;
        backAfterFrame_ = false;
        engine_->setFocused(false);
    } else if (!engine_->focused()) {
        backAfterFrame_ = true;
    }
}

void BrowserLoop::frame() {
    const double start = emscripten_get_now();
    Engine& engine = *engine_;
    InputState& input = engine.input();
    Sdl& s = *sdl_;
    const PointerSpace space{s.screen.x, s.screen.y, s.scaleX, s.scaleY, s.drawW, s.drawH};
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
        if (s.pointers.handle(ev, space, input)) continue;
        switch (ev.type) {
        case SDL_KEYDOWN: {
            if (ev.key.repeat) break;
            Key k;
            if (gameKey(ev.key.keysym.sym, k)) input.keyDown(k);
            break;
        }
        default: break;
        }
    }

    // SDL sizes the canvas at the pixel ratio on a resize of the page; a new ratio alone (a zoom,
    // the window moved to another screen) sends none, and the page's media-query events for it
    // do not come everywhere: the ratio is looked at every frame.
    if (const double ratio = emscripten_get_device_pixel_ratio(); ratio != pixelRatio_) {
        pixelRatio_ = ratio;
        EM_ASM(window.dispatchEvent(new Event('resize')));
    }
    if (s.measure()) {
        graphics_->resize(s.screen.w, s.screen.h);
        graphics_->setViewportOrigin(s.screen.x, s.screen.y);
        engine.setScreenSize(s.screen.w, s.screen.h);
    }

    if (frames_ == 0 && ranFirst_) {
        // The first frame left out art the browser was still decoding: it is drawn again, the
        // game waiting, until nothing is missing, and only then shown (the page's loading screen
        // covers the canvas until then).
        graphics_->drawFrame(engine);
    } else {
        const double dtMs = fixedStepMs_ > 0 ? fixedStepMs_
                            : last_ == 0   ? 1000.0 / 60.0
                                           : std::clamp(start - last_, 0.0, kMaxFrameMs);
        last_ = start;
        engine.runFrame(float(dtMs / 1000.0));
        engine.audio().update();  // sounds asked for before they were rendered start once they are
        if (!ranFirst_) EM_ASM(Module.zundo.marks.firstFrameRun = performance.now());
        ranFirst_ = true;
    }
    SDL_RenderPresent(s.ren);
    if (frames_ == 0 && graphics_->artWaiting() > 0) return;
    if (backAfterFrame_) {
        backAfterFrame_ = false;
        engine.setFocused(true);
    }
    ++frames_;
    if (frames_ == 1) {
        last_ = 0;  // the wait for the art is no game time
        graphics_->setRasterTimePerFrame(kRasterMsPerFrame);  // the first frame took all it needed
        // The first frame is up: the sound clips are rendered between frames from now on.
        engine.audio().warm();
        emscripten_set_timeout(&BrowserLoop::renderSound, 0, this);
    }

    if (engine.store().writes() != storeWrites_) {
        storeWrites_ = engine.store().writes();
        zundo_store_save();
    }
    zundo_frame_done(emscripten_get_now() - start, frames_ == 1);
}

}  // namespace eng

// The page calls this on visibilitychange (pre.js).
extern "C" EMSCRIPTEN_KEEPALIVE void zundo_page_visible(int visible) {
    if (eng::BrowserLoop* loop = eng::BrowserLoop::running()) loop->pageVisible(visible != 0);
}
