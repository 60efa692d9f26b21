// The game window: events to the input (pointers and keys through SdlPointers, game
// controllers here), the letterboxed game screen, and the frame loop in real time.
#include "platform/backend/sdl/Window.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/audio/Audio.h"
#include "platform/graphics/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/input/InputState.h"
#include "platform/store/PersistentStore.h"
#include "platform/backend/sdl/SdlGraphics.h"
#include "platform/backend/sdl/SdlPointers.h"
#include "platform/ui/UI.h"

namespace eng {

namespace {

constexpr float kMaxFrameDt = 0.333f;        // a stall (dragging the window, a breakpoint) is not a leap in time
constexpr int kMaxPads = 4;                  // game controllers held open at once

struct GameScreen {
    int x = 0, y = 0, w = 0, h = 0;          // the game screen inside the drawable, in pixels
    float scaleX = 1, scaleY = 1;            // drawable pixels per window point (HiDPI)
    int drawW = 0, drawH = 0;
};

// The letterboxed game screen (Screen::fit): pillarboxed wider than 9:16, bars above and below
// narrower than 9:21.
GameScreen fitScreen(SDL_Window* win, SDL_Renderer* ren) {
    GameScreen s;
    int ww = 0, wh = 0;
    SDL_GetWindowSize(win, &ww, &wh);
    SDL_GetRendererOutputSize(ren, &s.drawW, &s.drawH);
    s.drawW = std::max(1, s.drawW);
    s.drawH = std::max(1, s.drawH);
    s.scaleX = ww > 0 ? float(s.drawW) / float(ww) : 1;
    s.scaleY = wh > 0 ? float(s.drawH) / float(wh) : 1;
    const Screen::Rect r = Screen::fit(s.drawW, s.drawH);
    s.x = r.x;
    s.y = r.y;
    s.w = r.w;
    s.h = r.h;
    return s;
}

bool padButton(Uint8 b, PadButton& out) {
    switch (b) {
        case SDL_CONTROLLER_BUTTON_A: out = PadButton::A; return true;
        case SDL_CONTROLLER_BUTTON_B: out = PadButton::B; return true;
        case SDL_CONTROLLER_BUTTON_START: out = PadButton::Start; return true;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: out = PadButton::Left; return true;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: out = PadButton::Right; return true;
        default: return false;
    }
}

// Game controllers come and go while the game runs (SDL reports the ones present at start as
// arrivals too); each is held open until it is unplugged.
struct Pads {
    SDL_GameController* open[kMaxPads] = {};
    void add(int deviceIndex) {
        if (!SDL_IsGameController(deviceIndex)) return;
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
        for (SDL_GameController* c : open)
            if (c && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)) == id) return;  // already open
        for (SDL_GameController*& c : open)
            if (!c) {
                c = SDL_GameControllerOpen(deviceIndex);
                return;
            }
    }
    void remove(SDL_JoystickID id) {
        for (SDL_GameController*& c : open)
            if (c && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)) == id) {
                SDL_GameControllerClose(c);
                c = nullptr;
            }
    }
    void closeAll() {
        for (SDL_GameController*& c : open)
            if (c) {
                SDL_GameControllerClose(c);
                c = nullptr;
            }
    }
};

// Whether a graphics card can be reached. Without one, OpenGL is emulated on the processor
// (Mesa's llvmpipe), which for a game of a few dozen textured quads costs about twice the CPU
// of SDL's own software renderer, some 95 MB more memory and 70 ms more at start; the window
// then draws with SDL's software renderer instead (SDL_RENDER_DRIVER, when set, decides).
bool graphicsCardReachable() {
#if defined(__linux__)
    for (int i = 128; i < 136; ++i)
        if (access(("/dev/dri/renderD" + std::to_string(i)).c_str(), R_OK | W_OK) == 0) return true;
    if (access("/dev/nvidiactl", R_OK | W_OK) == 0) return true;  // NVIDIA's own driver, without render nodes
    return false;
#else
    return true;
#endif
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
    // The size asked for where the display holds it; on a smaller one, as large as fits with the
    // same shape (the display's usable part: without panels and docks where the desktop says).
    int winW = std::max(1, options.logicalWidth), winH = std::max(1, options.logicalHeight);
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
        const double s = std::min({1.0, double(usable.w) / winW, double(usable.h) / winH});
        if (s < 1) {
            winW = std::max(1, int(std::lround(winW * s)));
            winH = std::max(1, int(std::lround(winH * s)));
        }
    }
    SDL_Window* win = SDL_CreateWindow("Zundo", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, winW, winH,
                                       SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    SDL_Renderer* ren = nullptr;
    const char* askedRenderer = std::getenv("SDL_RENDER_DRIVER");
    const bool software = !(askedRenderer && *askedRenderer) && !graphicsCardReachable();
    if (win && !software) {
        ren = SDL_CreateRenderer(win, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (!ren) ren = SDL_CreateRenderer(win, -1, SDL_RENDERER_PRESENTVSYNC);
    }
    if (win && !ren) {
        // Drawn into the window's own pixels, shown without OpenGL (else SDL would bring it in).
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        ren = SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE);
    }
    // A renderer that does not wait for the display is paced to its refresh rate instead, so a
    // frame is not drawn that nobody will see (and a core is not kept busy doing it). SDL's
    // software renderer says it waits but does not.
    SDL_RendererInfo info{};
    const bool vsync = ren && SDL_GetRendererInfo(ren, &info) == 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC) &&
                       !(info.flags & SDL_RENDERER_SOFTWARE);
    SDL_DisplayMode mode{};
    const int hz = win && SDL_GetWindowDisplayMode(win, &mode) == 0 && mode.refresh_rate > 0 ? mode.refresh_rate : 60;
    if (!win || !ren) {
        std::fprintf(stderr, "zundo: cannot open a window (%s); run with --headless\n", SDL_GetError());
        if (win) SDL_DestroyWindow(win);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return 2;
    }

    // Game controllers are a bonus: without the subsystem the game plays on.
    const bool padsReady = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    Pads pads;

    GameScreen screen = fitScreen(win, ren);
    auto graphicsOwner = std::make_unique<SdlGraphics>(engine.config().contentDir, ren, screen.w, screen.h);
    if (options.whenOpen && !options.whenOpen()) {
        graphicsOwner.reset();
        pads.closeAll();
        if (padsReady) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        SDL_DestroyRenderer(ren);
        SDL_DestroyWindow(win);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return 2;
    }
    SdlGraphics& graphics = *graphicsOwner;
    graphics.setViewportOrigin(screen.x, screen.y);
    engine.setScreenSize(screen.w, screen.h);
    engine.setGraphics(&graphics);

    SdlPointers pointers;
    bool running = true;
    long frames = 0;
    int result = 0;
    Uint64 last = SDL_GetPerformanceCounter();
    const double freq = double(SDL_GetPerformanceFrequency());
    InputState& input = engine.input();
    input.setFollowScreenLines(false);  // the window's size is the window's


    // In front of the player: shown, not minimized and holding the keyboard focus. Without a
    // window manager focus events may never come, so the window counts as focused until told
    // otherwise. Leaving the front cancels the touches in progress (a click on the window
    // afterwards still counts: without a window manager it may not bring the focus back).
    bool keyboardFocus = true, shown = true, minimized = false;
    auto reportFocus = [&] {
        const bool front = keyboardFocus && shown && !minimized;
        if (front == engine.focused()) return;
        if (!front) pointers.cancelAll(input);
        engine.setFocused(front);
    };

    // F11: fullscreen on the window's display, and back to the size and place it had before.
    // The way back is done by hand: without a window manager SDL leaves the window at the
    // display's size.
    struct { int x = 0, y = 0, w = 0, h = 0; bool known = false; } windowed;
    auto toggleFullscreen = [&] {
        const bool full = (SDL_GetWindowFlags(win) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
        if (!full) {
            SDL_GetWindowPosition(win, &windowed.x, &windowed.y);
            SDL_GetWindowSize(win, &windowed.w, &windowed.h);
            windowed.known = windowed.w > 0 && windowed.h > 0;
            SDL_SetWindowFullscreen(win, SDL_WINDOW_FULLSCREEN_DESKTOP);
        } else {
            SDL_SetWindowFullscreen(win, 0);
            if (windowed.known) {
                SDL_SetWindowSize(win, windowed.w, windowed.h);
                SDL_SetWindowPosition(win, windowed.x, windowed.y);
            }
        }
    };

    bool textOn = false;
    while (running) {
        if (options.beforeFrame) options.beforeFrame(frames + 1, win);
        const bool typing = options.typing && options.typing();
        if (typing != textOn) {
            if (typing) SDL_StartTextInput();
            else SDL_StopTextInput();
            textOn = typing;
        }
        SDL_Event ev;
        const PointerSpace space{screen.x, screen.y, screen.scaleX, screen.scaleY, screen.drawW, screen.drawH};
        while (SDL_PollEvent(&ev)) {
            if (typing && ev.type == SDL_TEXTINPUT) {
                if (options.typed) options.typed(ev.text.text);
                continue;
            }
            if (typing && ev.type == SDL_KEYDOWN) {
                const SDL_Keycode k = ev.key.keysym.sym;
                const int key = k == SDLK_BACKSPACE ? 0 : (k == SDLK_RETURN || k == SDLK_KP_ENTER) ? 1 : k == SDLK_ESCAPE ? 2 : -1;
                if (key >= 0 && options.typingKey) options.typingKey(key);
                continue;  // no key plays the game while a name is typed
            }
            if (pointers.handle(ev, space, input)) continue;
            switch (ev.type) {
            case SDL_QUIT:
                running = false;
                break;
            case SDL_WINDOWEVENT:
                if (ev.window.windowID != SDL_GetWindowID(win)) break;  // another window of the process
                switch (ev.window.event) {
                    case SDL_WINDOWEVENT_FOCUS_LOST: keyboardFocus = false; break;
                    case SDL_WINDOWEVENT_FOCUS_GAINED: keyboardFocus = true; break;
                    case SDL_WINDOWEVENT_HIDDEN: shown = false; break;
                    case SDL_WINDOWEVENT_SHOWN: shown = true; break;
                    case SDL_WINDOWEVENT_MINIMIZED: minimized = true; break;
                    case SDL_WINDOWEVENT_RESTORED:
                    case SDL_WINDOWEVENT_MAXIMIZED: minimized = false; break;
                    default: break;
                }
                break;
            case SDL_CONTROLLERDEVICEADDED:
                if (padsReady) pads.add(ev.cdevice.which);
                break;
            case SDL_CONTROLLERDEVICEREMOVED:
                pads.remove(ev.cdevice.which);
                break;
            case SDL_CONTROLLERBUTTONDOWN: {
                PadButton b;
                if (padButton(ev.cbutton.button, b)) input.padButtonDown(b);
                break;
            }
            case SDL_CONTROLLERAXISMOTION:
                if (ev.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) input.padStickX(float(ev.caxis.value) / 32767.0f);
                break;
            case SDL_KEYDOWN: {
                if (ev.key.repeat) break;
                Key k;
                if (ev.key.keysym.sym == SDLK_F11) toggleFullscreen();
                else if (gameKey(ev.key.keysym.sym, k)) input.keyDown(k);
                break;
            }
            default: break;
            }
        }
        if (!running) break;
        // Once per frame, after all of its events: SDL hides and shows a new window once
        // while mapping it, which is not the player looking away.
        reportFocus();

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
        // A script's own time steps (a replay) stand in for the clock's.
        dt = input.frameDt(engine.frameCount() + 1, std::clamp(dt, 0.0f, kMaxFrameDt));
        engine.runFrame(dt);  // draws into the back buffer
        engine.audio().clearRecorded();  // with no sound device nobody reads the stand-in's record
        engine.audio().update();  // sounds asked for before they were rendered start once they are
        ++frames;
        if (frames == options.screenshotFrame && !options.screenshotPath.empty()) {
            if (!graphics.saveScreenshot(options.screenshotPath)) result = 2;
            running = false;
        }
        SDL_RenderPresent(ren);
        if (!vsync) {
            const double frameSeconds = 1.0 / std::clamp(hz, 30, 240);
            const double spent = double(SDL_GetPerformanceCounter() - t) / freq;
            if (spent < frameSeconds) SDL_Delay(Uint32((frameSeconds - spent) * 1000.0));
        }
        // The first frame is up: the sound clips are rendered in the background from now on.
        if (frames == 1) engine.audio().warm();
        if (input.quitRequested()) running = false;
        if (options.maxFrames >= 0 && frames >= options.maxFrames) running = false;
    }

    engine.setGraphics(nullptr);
    engine.store().flush();
    pads.closeAll();
    if (padsReady) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    // The graphics' textures go before the renderer that made them.
    graphicsOwner.reset();
    SDL_DestroyRenderer(ren);
    SDL_DestroyWindow(win);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return result;
}

}  // namespace eng
