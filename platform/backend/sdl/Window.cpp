// The game window: events to pointer events and key verbs, the letterboxed game screen, and
// the frame loop in real time.
#include "platform/backend/sdl/Window.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/audio/Audio.h"
#include "platform/engine/Engine.h"
#include "platform/input/InputState.h"
#include "platform/store/PersistentStore.h"
#include "platform/backend/sdl/SdlGraphics.h"
#include "platform/ui/UI.h"

namespace eng {

namespace {

constexpr float kMaxFrameDt = 0.333f;        // a stall (dragging the window, a breakpoint) is not a leap in time
constexpr float kPortrait = 9.0f / 16.0f;    // the widest game screen; wider windows get side bars
constexpr int kMaxFingers = 10;

struct GameScreen {
    int x = 0, y = 0, w = 0, h = 0;          // the game screen inside the drawable, in pixels
    float scaleX = 1, scaleY = 1;            // drawable pixels per window point (HiDPI)
    int drawW = 0, drawH = 0;
};

// The largest centred viewport of aspect min(window aspect, 9:16): the view's full height is
// always shown; a window wider than 9:16 is pillarboxed.
GameScreen fitScreen(SDL_Window* win, SDL_Renderer* ren) {
    GameScreen s;
    int ww = 0, wh = 0;
    SDL_GetWindowSize(win, &ww, &wh);
    SDL_GetRendererOutputSize(ren, &s.drawW, &s.drawH);
    s.drawW = std::max(1, s.drawW);
    s.drawH = std::max(1, s.drawH);
    s.scaleX = ww > 0 ? float(s.drawW) / float(ww) : 1;
    s.scaleY = wh > 0 ? float(s.drawH) / float(wh) : 1;
    float aspect = std::min(float(s.drawW) / float(s.drawH), kPortrait);
    s.h = s.drawH;
    s.w = std::clamp(int(std::lround(float(s.drawH) * aspect)), 1, s.drawW);
    s.x = (s.drawW - s.w) / 2;
    s.y = 0;
    return s;
}

// SDL's finger ids are arbitrary; the game sees fingers 1.. (0 is the mouse).
struct Fingers {
    SDL_FingerID ids[kMaxFingers];
    bool used[kMaxFingers] = {};
    int find(SDL_FingerID id) const {
        for (int i = 0; i < kMaxFingers; ++i)
            if (used[i] && ids[i] == id) return i + 1;
        return -1;
    }
    int add(SDL_FingerID id) {
        for (int i = 0; i < kMaxFingers; ++i)
            if (!used[i]) {
                used[i] = true;
                ids[i] = id;
                return i + 1;
            }
        return -1;
    }
    void remove(int finger) { used[finger - 1] = false; }
};

ScriptEvent verb(ScriptEvent::Verb v, long frame, const char* name = "") {
    ScriptEvent e;
    e.verb = v;
    e.frame = frame;
    e.name = name;
    return e;
}

}  // namespace

bool displayAvailable(std::string& why) {
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    if (set("DISPLAY") || set("WAYLAND_DISPLAY") || set("SDL_VIDEODRIVER")) return true;
    why = "no display: neither DISPLAY nor WAYLAND_DISPLAY is set";
    return false;
}

int runWindow(Engine& engine, const WindowOptions& options) {
    std::string why;
    if (!displayAvailable(why)) {
        std::fprintf(stderr, "zundo: cannot open a window (%s); run with --headless\n", why.c_str());
        return 2;
    }
    // Touches arrive as finger events only; no synthetic mouse clicks on top of them.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "zundo: cannot open a window (%s); run with --headless\n", SDL_GetError());
        return 2;
    }
    // SDL falls back to drivers that show nothing; only take them when they were asked for.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
        !(asked && *asked)) {
        std::fprintf(stderr, "zundo: cannot open a window (no display, only SDL's %s driver); run with --headless\n",
                     driver);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return 2;
    }
    SDL_Window* win = SDL_CreateWindow("Zundo", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                       std::max(1, options.logicalWidth), std::max(1, options.logicalHeight),
                                       SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    SDL_Renderer* ren = nullptr;
    if (win) {
        ren = SDL_CreateRenderer(win, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (!ren) ren = SDL_CreateRenderer(win, -1, SDL_RENDERER_PRESENTVSYNC);
        if (!ren) ren = SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!win || !ren) {
        std::fprintf(stderr, "zundo: cannot open a window (%s); run with --headless\n", SDL_GetError());
        if (win) SDL_DestroyWindow(win);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return 2;
    }

    GameScreen screen = fitScreen(win, ren);
    auto graphicsOwner = std::make_unique<SdlGraphics>(engine.config().contentDir, ren, screen.w, screen.h);
    SdlGraphics& graphics = *graphicsOwner;
    graphics.setViewportOrigin(screen.x, screen.y);
    engine.setScreenSize(screen.w, screen.h);
    engine.setGraphics(&graphics);

    Fingers fingers;
    bool mouseDown = false;
    bool running = true;
    long frames = 0;
    int result = 0;
    Uint64 last = SDL_GetPerformanceCounter();
    const double freq = double(SDL_GetPerformanceFrequency());
    InputState& input = engine.input();
    input.setFollowScreenLines(false);  // the window's size is the window's

    auto toScreen = [&](float drawX, float drawY) {
        PointerEvent p;
        p.x = drawX - float(screen.x);
        p.y = drawY - float(screen.y);
        return p;
    };
    auto cancelAll = [&] {
        if (mouseDown) {
            PointerEvent p;
            p.kind = PointerEvent::Cancel;
            p.finger = 0;
            input.queue(p);
            mouseDown = false;
        }
        for (int i = 0; i < kMaxFingers; ++i)
            if (fingers.used[i]) {
                PointerEvent p;
                p.kind = PointerEvent::Cancel;
                p.finger = i + 1;
                input.queue(p);
                fingers.used[i] = false;
            }
    };

    while (running) {
        SDL_Event ev;
        while (SDL_PollEvent(&ev)) {
            switch (ev.type) {
            case SDL_QUIT:
                running = false;
                break;
            case SDL_WINDOWEVENT:
                if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST) cancelAll();
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                if (ev.button.which == SDL_TOUCH_MOUSEID || ev.button.button != SDL_BUTTON_LEFT) break;
                if ((ev.type == SDL_MOUSEBUTTONDOWN) == mouseDown) break;  // no double downs or stray ups
                {
                    PointerEvent p = toScreen(float(ev.button.x) * screen.scaleX, float(ev.button.y) * screen.scaleY);
                    p.kind = ev.type == SDL_MOUSEBUTTONDOWN ? PointerEvent::Down : PointerEvent::Up;
                    p.finger = 0;
                    input.queue(p);
                    mouseDown = ev.type == SDL_MOUSEBUTTONDOWN;
                }
                break;
            case SDL_MOUSEMOTION:
                // A drag only while the button really is held (the pointer also moves over the
                // window with the button up, e.g. when the window appears under it).
                if (ev.motion.which == SDL_TOUCH_MOUSEID || !mouseDown || !(ev.motion.state & SDL_BUTTON_LMASK)) break;
                {
                    PointerEvent p = toScreen(float(ev.motion.x) * screen.scaleX, float(ev.motion.y) * screen.scaleY);
                    p.kind = PointerEvent::Move;
                    p.finger = 0;
                    input.queue(p);
                }
                break;
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: {
                int f = fingers.find(ev.tfinger.fingerId);
                if (ev.type == SDL_FINGERDOWN && f < 0) f = fingers.add(ev.tfinger.fingerId);
                if (f < 0) break;  // more fingers than we track, or a stray event
                PointerEvent p =
                    toScreen(ev.tfinger.x * float(screen.drawW), ev.tfinger.y * float(screen.drawH));
                p.kind = ev.type == SDL_FINGERDOWN ? PointerEvent::Down
                         : ev.type == SDL_FINGERUP ? PointerEvent::Up
                                                   : PointerEvent::Move;
                p.finger = f;
                input.queue(p);
                if (ev.type == SDL_FINGERUP) fingers.remove(f);
                break;
            }
            case SDL_KEYDOWN: {
                if (ev.key.repeat) break;
                long now = engine.frameCount();
                switch (ev.key.keysym.sym) {
                case SDLK_SPACE: input.pushVerb(verb(ScriptEvent::Tap, now)); break;
                case SDLK_LEFT: input.pushVerb(verb(ScriptEvent::SwipeLeft, now)); break;
                case SDLK_RIGHT: input.pushVerb(verb(ScriptEvent::SwipeRight, now)); break;
                case SDLK_ESCAPE: {
                    Vec2 at;
                    if (uiElementCenter(engine, "PauseButton", at))
                        input.pushVerb(verb(ScriptEvent::Press, now, "PauseButton"));
                    break;
                }
                case SDLK_m: input.pushVerb(verb(ScriptEvent::Mute, now)); break;
                case SDLK_F11: {
                    bool full = SDL_GetWindowFlags(win) & SDL_WINDOW_FULLSCREEN_DESKTOP;
                    SDL_SetWindowFullscreen(win, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
                    break;
                }
                default: break;
                }
                break;
            }
            default: break;
            }
        }
        if (!running) break;

        GameScreen now = fitScreen(win, ren);
        if (now.w != screen.w || now.h != screen.h || now.x != screen.x || now.y != screen.y ||
            now.scaleX != screen.scaleX || now.scaleY != screen.scaleY) {
            screen = now;
            graphics.resize(screen.w, screen.h);
            graphics.setViewportOrigin(screen.x, screen.y);
            engine.setScreenSize(screen.w, screen.h);
        }

        Uint64 t = SDL_GetPerformanceCounter();
        float dt = frames == 0 ? 1.0f / 60.0f : float(double(t - last) / freq);
        last = t;
        if (options.beforeFrame) options.beforeFrame();
        // A script's own time steps (a replay) stand in for the clock's.
        dt = input.frameDt(engine.frameCount() + 1, std::clamp(dt, 0.0f, kMaxFrameDt));
        engine.runFrame(dt);  // draws into the back buffer
        ++frames;
        if (frames == options.screenshotFrame && !options.screenshotPath.empty()) {
            if (!graphics.saveScreenshot(options.screenshotPath)) result = 2;
            running = false;
        }
        SDL_RenderPresent(ren);
        if (input.quitRequested()) running = false;
        if (options.maxFrames >= 0 && frames >= options.maxFrames) running = false;
    }

    engine.setGraphics(nullptr);
    engine.store().flush();
    // The graphics' textures go before the renderer that made them.
    graphicsOwner.reset();
    SDL_DestroyRenderer(ren);
    SDL_DestroyWindow(win);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return result;
}

}  // namespace eng
