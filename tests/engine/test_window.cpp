// The window: no display gives one line and exit code 2; under a virtual X server it opens,
// pillarboxes a wide window, maps mouse clicks and keys, and saves a screenshot.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <cairo/cairo.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/audio/Audio.h"
#include "platform/graphics/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/input/InputState.h"
#include "platform/core/Registry.h"
#include "platform/graphics/Renderer.h"
#include "platform/core/Script.h"
#include "platform/ui/UI.h"
#include "platform/backend/sdl/SdlGraphics.h"
#include "platform/backend/sdl/Window.h"
#include "tests/support/VirtualDisplay.h"

extern char** environ;

using namespace eng;

namespace {

// Sets or clears an environment variable for one scope.
struct EnvVar {
    std::string name, old;
    bool had;
    EnvVar(const char* n, const char* value) : name(n) {
        const char* o = std::getenv(n);
        had = o != nullptr;
        if (o) old = o;
        if (value) setenv(n, value, 1);
        else unsetenv(n);
    }
    ~EnvVar() {
        if (had) setenv(name.c_str(), old.c_str(), 1);
        else unsetenv(name.c_str());
    }
};

using testsupport::onPath;
using testsupport::VirtualDisplay;

}  // namespace

TEST(Window, WithoutADisplayOneLineAndExitCode2) {
    EnvVar driver("SDL_VIDEODRIVER", "x11");
    EnvVar display("DISPLAY", nullptr);
    EnvVar wayland("WAYLAND_DISPLAY", nullptr);
    Engine e(EngineConfig{});
    testing::internal::CaptureStderr();
    int rc = runWindow(e, WindowOptions{});
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rc, 2);
    EXPECT_EQ(err.rfind("zundo: cannot open a window (", 0), 0u) << err;
    EXPECT_NE(err.find("); run with --headless\n"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

TEST(Window, OpensUnderXvfbPillarboxesAndMapsInput) {
    if (!onPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed; the window cannot be tested here";
    VirtualDisplay x("1024x900x24");  // holds the 800 x 800 window
    ASSERT_TRUE(x.ready) << "Xvfb did not start";
    EnvVar driver("SDL_VIDEODRIVER", "x11");
    EnvVar display("DISPLAY", x.display.c_str());

    EngineConfig cfg;
    cfg.contentDir = ZUNDO_SOURCE_DIR "/tests/engine/data";
    Engine e(cfg);
    GameObject* cam = e.createObject("Main Camera");
    cam->setTag("MainCamera");
    cam->addCamera().background = {0, 0, 1, 1};
    GameObject* rock = e.createObject("Rock");
    SpriteRenderer& r = rock->addRenderer();
    r.art = "red_square.svg";
    r.size = {2, 2};
    GameObject* canvas = e.createObject("Canvas");
    canvas->addCanvas();
    GameObject* btn = e.createObject("PlayButton", canvas);
    btn->addRect().size = {300, 150};
    btn->rect()->setAnchoredPosition({0, 600});
    Button& button = btn->addButton();

    // A square 800 x 800 window shows a 450 x 800 game screen from x = 175. The button's centre
    // is 600 canvas units (250 pixels) above the screen's centre: window point (400, 150).
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0);
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_m;
    SDL_PushEvent(&key);
    SDL_Event click{};
    click.type = SDL_MOUSEBUTTONDOWN;
    click.button.button = SDL_BUTTON_LEFT;
    click.button.state = SDL_PRESSED;
    click.button.x = 400;
    click.button.y = 150;
    SDL_PushEvent(&click);

    WindowOptions opt;
    opt.logicalWidth = 800;
    opt.logicalHeight = 800;
    opt.screenshotPath = testing::TempDir() + "zundo_window_test_" + std::to_string(getpid()) + ".png";
    opt.screenshotFrame = 3;
    opt.maxFrames = 10;
    bool mutedBefore = e.audio().muted();
    int rc = runWindow(e, opt);
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
    ASSERT_EQ(rc, 0);

    EXPECT_EQ(Screen::width(), 450);
    EXPECT_EQ(Screen::height(), 800);
    EXPECT_NE(e.audio().muted(), mutedBefore) << "M toggles mute";
    EXPECT_TRUE(button.pressed) << "the click landed on the button";
    EXPECT_EQ(e.frameCount(), 3);

    cairo_surface_t* png = cairo_image_surface_create_from_png(opt.screenshotPath.c_str());
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(png), 450);
    EXPECT_EQ(cairo_image_surface_get_height(png), 800);
    auto pixel = [&](int px, int py) {
        auto* row = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(png) +
                                                py * cairo_image_surface_get_stride(png));
        return row[px] & 0xffffff;
    };
    EXPECT_EQ(pixel(225, 400), 0xff0000u) << "the rock at the centre";
    EXPECT_EQ(pixel(10, 700), 0x0000ffu) << "the sky";
    cairo_surface_destroy(png);
}

namespace {

std::vector<std::string> gWindowClicks;  // names of the buttons clicked in the window

class WindowClickProbe : public Script {
public:
    static constexpr const char* kClassName = "WindowClickProbe";
    void Clicked() { gWindowClicks.push_back(gameObject().name()); }
};

// A scene of a camera and a canvas with a pause control in the top-right corner.
struct WindowScene {
    Engine e;
    GameObject* pause;
    WindowScene() : e(config()) {
        GameObject* cam = e.createObject("Main Camera");
        cam->setTag("MainCamera");
        cam->addCamera();
        GameObject* canvas = e.createObject("Canvas");
        canvas->addCanvas();
        pause = e.createObject("PauseButton", canvas);
        RectTransform& r = pause->addRect();
        r.anchor = {1, 1};
        r.pivot = {1, 1};
        r.size = {130, 130};
        r.setAnchoredPosition({-44, -48});
        pause->addScript<WindowClickProbe>();
        pause->addButton().addListener(pause, "Clicked");
        gWindowClicks.clear();
    }
    static EngineConfig config() {
        EngineConfig c;
        c.contentDir = ZUNDO_SOURCE_DIR "/tests/engine/data";
        return c;
    }
};

void pushKey(SDL_Keycode k) {
    SDL_Event ev{};
    ev.type = SDL_KEYDOWN;
    ev.key.keysym.sym = k;
    SDL_PushEvent(&ev);
}

}  // namespace

ZUNDO_SCRIPT(WindowClickProbe) { r.method("Clicked", &WindowClickProbe::Clicked); }

// Hidden (unmapped) or with the keyboard focus on another window, the game is away from the
// front; shown and focused again, it is back.
// Without a graphics card OpenGL would be emulated on the processor: the window draws with
// SDL's software renderer instead. SDL_RENDER_DRIVER, when set, decides; an accelerated
// renderer is still taken wherever a card can be reached.
TEST(Window, TheRendererFitsTheMachine) {
    if (!onPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed; the window cannot be tested here";
    VirtualDisplay x;
    ASSERT_TRUE(x.ready) << "Xvfb did not start";
    EnvVar driver("SDL_VIDEODRIVER", "x11");
    EnvVar display("DISPLAY", x.display.c_str());
    bool card = access("/dev/nvidiactl", R_OK | W_OK) == 0;
    for (int i = 128; i < 136; ++i) card = card || access(("/dev/dri/renderD" + std::to_string(i)).c_str(), R_OK | W_OK) == 0;
    struct Row {
        const char* asked;  // SDL_RENDER_DRIVER, null: unset
        const char* want;   // the renderer's name, null: any accelerated one
    };
    const Row rows[] = {{nullptr, card ? nullptr : "software"}, {"software", "software"}, {"opengl", "opengl"}};
    for (const Row& row : rows) {
#if defined(__SANITIZE_ADDRESS__)
        // Mesa's GL driver is unloaded before the leak check, and what it leaves cannot be told
        // apart from ours (scripts/test.sh): the sanitized pass does not open it.
        if (row.asked && std::string(row.asked) == "opengl") continue;
        if (!row.asked && card) continue;
#endif
        SCOPED_TRACE(row.asked ? row.asked : "(unset)");
        EnvVar asked("SDL_RENDER_DRIVER", row.asked);
        Engine e(EngineConfig{});
        std::string name;
        unsigned flags = 0;
        WindowOptions opt;
        opt.maxFrames = 2;
        opt.beforeFrame = [&](long, SDL_Window* w) {
            SDL_RendererInfo info{};
            if (SDL_Renderer* r = SDL_GetRenderer(w); r && SDL_GetRendererInfo(r, &info) == 0) {
                name = info.name;
                flags = info.flags;
            }
        };
        ASSERT_EQ(runWindow(e, opt), 0);
        if (row.want) EXPECT_EQ(name, row.want);
        else EXPECT_TRUE(flags & SDL_RENDERER_ACCELERATED) << name;
        EXPECT_EQ(e.frameCount(), 2);
    }
}

TEST(Window, HiddenOrUnfocusedTellsTheEngineItIsAway) {
    if (!onPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed; the window cannot be tested here";
    VirtualDisplay x;
    ASSERT_TRUE(x.ready) << "Xvfb did not start";
    EnvVar driver("SDL_VIDEODRIVER", "x11");
    EnvVar display("DISPLAY", x.display.c_str());
    WindowScene w;
    std::string front;  // per frame: F in front, - away
    SDL_Window* other = nullptr;
    WindowOptions opt;
    opt.maxFrames = 40;
    opt.beforeFrame = [&](long f, SDL_Window* win) {
        if (f > 1) front += w.e.focused() ? 'F' : '-';  // as the last frame saw it
        if (f == 5) SDL_HideWindow(win);
        if (f == 12) SDL_ShowWindow(win);
        if (f == 20) {
            other = SDL_CreateWindow("another program", 0, 0, 100, 100, 0);
            SDL_SetWindowInputFocus(other);
        }
        if (f == 28) SDL_SetWindowInputFocus(win);
    };
    ASSERT_EQ(runWindow(w.e, opt), 0);
    if (other) SDL_DestroyWindow(other);
    // Frames 1.. as seen before frames 2..: each change shows in the frame after the event.
    ASSERT_GE(front.size(), 38u);
    EXPECT_EQ(front.substr(0, 4), "FFFF");
    EXPECT_EQ(front.substr(6, 5), "-----") << front << ": hidden";
    EXPECT_EQ(front.substr(13, 6), "FFFFFF") << front << ": shown again";
    EXPECT_EQ(front.substr(21, 6), "------") << front << ": another window has the keyboard";
    EXPECT_EQ(front.substr(30), std::string(front.size() - 30, 'F')) << front << ": focused again";
}

// F11 into fullscreen and F11 again give back the window's size and place, and the game screen
// follows both ways, also with no window manager to restore anything.
TEST(Window, F11TwiceGivesBackTheWindowedSizeAndPlace) {
    if (!onPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed; the window cannot be tested here";
    VirtualDisplay x("1024x900x24");  // holds the 450 x 800 window
    ASSERT_TRUE(x.ready) << "Xvfb did not start";
    EnvVar driver("SDL_VIDEODRIVER", "x11");
    EnvVar display("DISPLAY", x.display.c_str());
    WindowScene w;
    struct Geometry { int x, y, w, h, screenW, screenH; };
    Geometry before{}, full{}, after{};
    auto measure = [&](SDL_Window* win) {
        Geometry g;
        SDL_GetWindowPosition(win, &g.x, &g.y);
        SDL_GetWindowSize(win, &g.w, &g.h);
        g.screenW = Screen::width();
        g.screenH = Screen::height();
        return g;
    };
    WindowOptions opt;
    opt.maxFrames = 30;
    opt.beforeFrame = [&](long f, SDL_Window* win) {
        if (f == 5) {
            SDL_SetWindowPosition(win, 40, 30);  // somewhere of the player's choosing
        }
        if (f == 8) {
            before = measure(win);
            pushKey(SDLK_F11);
        }
        if (f == 15) {
            full = measure(win);
            pushKey(SDLK_F11);
        }
        if (f == 25) after = measure(win);
    };
    ASSERT_EQ(runWindow(w.e, opt), 0);
    EXPECT_EQ(before.w, 450);
    EXPECT_EQ(before.h, 800);
    EXPECT_EQ(full.w, 1024) << "fullscreen on the 1024x900 display";
    EXPECT_EQ(full.h, 900);
    EXPECT_EQ(full.screenH, 900);
    EXPECT_EQ(full.screenW, Screen::fit(1024, 900).w) << "9:16 inside the landscape display";
    EXPECT_EQ(full.screenW, 506);
    EXPECT_EQ(after.w, before.w);
    EXPECT_EQ(after.h, before.h);
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);
    EXPECT_EQ(after.screenW, 450);
    EXPECT_EQ(after.screenH, 800);
}

// A window narrower than the narrowest phone (9:21) gets bars above and below.
TEST(Window, ATallNarrowWindowIsLetterboxed) {
    if (!onPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed; the window cannot be tested here";
    VirtualDisplay x("1024x1000x24");  // holds the 300 x 900 window
    ASSERT_TRUE(x.ready) << "Xvfb did not start";
    EnvVar driver("SDL_VIDEODRIVER", "x11");
    EnvVar display("DISPLAY", x.display.c_str());
    WindowScene w;
    // A click on the pause control lands through the bars' offset: 100 points of bar above.
    SDL_Event click{};
    WindowOptions opt;
    opt.logicalWidth = 300;
    opt.logicalHeight = 900;
    opt.maxFrames = 6;
    opt.beforeFrame = [&](long f, SDL_Window*) {
        if (f != 2) return;
        // The pause control's centre: 300 x 700 screen, 130-unit button 44/48 units from the
        // corner (a canvas unit is 700/1920 px).
        const float unit = 700.0f / 1920.0f;
        click.type = SDL_MOUSEBUTTONDOWN;
        click.button.button = SDL_BUTTON_LEFT;
        click.button.state = SDL_PRESSED;
        click.button.x = int(300 - (44 + 65) * unit);
        click.button.y = int(100 + (48 + 65) * unit);
        SDL_PushEvent(&click);
        SDL_Event up = click;
        up.type = SDL_MOUSEBUTTONUP;
        up.button.state = SDL_RELEASED;
        SDL_PushEvent(&up);
    };
    ASSERT_EQ(runWindow(w.e, opt), 0);
    EXPECT_EQ(Screen::width(), 300);
    EXPECT_EQ(Screen::height(), 700);
    EXPECT_EQ(gWindowClicks, std::vector<std::string>{"PauseButton"});
}

// A 1600x900 desktop window with a touch screen: the game screen is pillarboxed (506x900 from
// x = 547), and a finger lands where it is on the glass. SDL's renderer rewrites finger
// positions as fractions of its viewport as they are queued; they must come as fractions of
// the whole window, so a tap on the pause control presses it and a swipe inside a bar moves.
TEST(Window, TouchesOnAPillarboxedWindowLandWhereTheyAreDrawn) {
    if (!onPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed; the window cannot be tested here";
    VirtualDisplay x("1920x1080x24");
    ASSERT_TRUE(x.ready) << "Xvfb did not start";
    EnvVar driver("SDL_VIDEODRIVER", "x11");
    EnvVar display("DISPLAY", x.display.c_str());
    WindowScene w;
    auto finger = [](Uint32 type, float px, float py) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.touchId = 1;
        e.tfinger.fingerId = 7;
        e.tfinger.x = px / 1600.0f;
        e.tfinger.y = py / 900.0f;
        SDL_PushEvent(&e);
    };
    // The pause control's centre: 130-unit button 44/48 units from the top-right corner of the
    // game screen; a canvas unit is 900/1920 px.
    const float unit = 900.0f / 1920.0f;
    const float pauseX = 547 + 506 - (44 + 65) * unit, pauseY = (48 + 65) * unit;
    std::vector<std::string> touches;  // per frame after the swipe's start: phase@x,y of finger 1
    WindowOptions opt;
    opt.logicalWidth = 1600;
    opt.logicalHeight = 900;
    opt.maxFrames = 14;
    opt.beforeFrame = [&](long f, SDL_Window*) {
        if (f >= 8)
            for (const Touch& t : w.e.input().touches)
                touches.push_back(std::to_string(int(t.phase)) + "@" + std::to_string(int(std::lround(t.position.x))) +
                                  "," + std::to_string(int(std::lround(t.position.y))));
        switch (f) {
            case 3: finger(SDL_FINGERDOWN, pauseX, pauseY); break;
            case 4: finger(SDL_FINGERUP, pauseX, pauseY); break;
            case 7: finger(SDL_FINGERDOWN, 100, 450); break;   // in the left bar
            case 8: finger(SDL_FINGERMOTION, 300, 450); break;  // still in it
            case 9: finger(SDL_FINGERUP, 300, 450); break;
            default: break;
        }
    };
    ASSERT_EQ(runWindow(w.e, opt), 0);
    EXPECT_EQ(Screen::width(), 506);
    EXPECT_EQ(Screen::height(), 900);
    EXPECT_EQ(gWindowClicks, std::vector<std::string>{"PauseButton"}) << "the tap where the pause control is drawn";
    // Game-screen pixels (y up from the bottom): the bar lies left of x = 0, and the finger moved
    // 200 px inside it.
    const std::string began = std::to_string(int(TouchPhase::Began)) + "@-447,450",
                      moved = std::to_string(int(TouchPhase::Moved)) + "@-247,450";
    ASSERT_GE(touches.size(), 2u);
    EXPECT_EQ(touches[0], began) << testing::PrintToString(touches);
    EXPECT_EQ(touches[1], moved) << testing::PrintToString(touches);
}

// A game controller plugged in while the game runs: A taps, the stick swipes, Start presses the
// pause control; unplugged and plugged in again, it still works.
TEST(Window, AGameControllerPluggedInWhilePlaying) {
    if (!onPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed; the window cannot be tested here";
    VirtualDisplay x;
    ASSERT_TRUE(x.ready) << "Xvfb did not start";
    EnvVar driver("SDL_VIDEODRIVER", "x11");
    EnvVar display("DISPLAY", x.display.c_str());
    WindowScene w;
    SDL_Joystick* pad = nullptr;
    int deviceIndex = -1;
    auto plugIn = [&] {
        SDL_VirtualJoystickDesc d{};
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        d.naxes = SDL_CONTROLLER_AXIS_MAX;
        d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        d.name = "test pad";
        deviceIndex = SDL_JoystickAttachVirtualEx(&d);
        pad = deviceIndex >= 0 ? SDL_JoystickOpen(deviceIndex) : nullptr;
    };
    auto unplug = [&] {
        if (!pad) return;
        const SDL_JoystickID id = SDL_JoystickInstanceID(pad);
        SDL_JoystickClose(pad);
        pad = nullptr;
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
    };
    std::string seen;  // per frame: T a touch began at the centre, R a move to the right, . nothing
    bool isController = false;
    WindowOptions opt;
    opt.maxFrames = 60;
    opt.beforeFrame = [&](long f, SDL_Window*) {
        if (f > 1) {
            const auto& t = w.e.input().touches;
            char c = '.';
            if (!t.empty() && t[0].phase == TouchPhase::Began) c = 'T';
            if (!t.empty() && t[0].phase == TouchPhase::Moved && t[0].position.x > 225) c = 'R';
            seen += c;
        }
        switch (f) {
            case 3: plugIn(); isController = deviceIndex >= 0 && SDL_IsGameController(deviceIndex); break;
            case 8: if (pad) SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, 1); break;
            case 10: if (pad) SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, 0); break;
            case 18: if (pad) SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, 30000); break;
            case 22: if (pad) SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, 0); break;
            case 30: unplug(); break;
            case 35: plugIn(); break;
            case 40: if (pad) SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_START, 1); break;
            case 42: if (pad) SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_START, 0); break;
            case 48: if (pad) SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_B, 1); break;
            case 50: if (pad) SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_B, 0); break;
            default: break;
        }
    };
    const int rc = runWindow(w.e, opt);
    unplug();
    ASSERT_EQ(rc, 0);
    ASSERT_TRUE(isController) << "SDL's virtual pad is not a game controller here";
    // A's tap: a touch begins after frame 8; the stick's swipe: a move right after frame 18.
    // B goes back, and with nothing to go back to it touches nothing (it is no tap).
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 'T'), 3) << seen << ": the tap, the swipe's down, Start's press";
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 'R'), 1) << seen;
    EXPECT_EQ(seen.find('T'), seen.find_first_not_of('.'));
    EXPECT_GE(seen.find('T'), 7u) << seen;
    EXPECT_GE(seen.find('R'), 17u) << seen;
    EXPECT_GE(seen.rfind('T'), 39u) << seen;
    EXPECT_EQ(gWindowClicks, std::vector<std::string>{"PauseButton"}) << "Start after plugging in again";
}

// The window resized while the game runs: the frame that sees the new size lays the game out
// and draws it at that size (its screenshot is the new size, the art where the new scale puts
// it), without rasterizing its art again first (the frames after do that, a little at a time).
TEST(Window, AResizeIsDrawnAtTheNewSizeInTheFrameThatSeesIt) {
    if (!onPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed; the window cannot be tested here";
    VirtualDisplay x("1280x1800x24");
    ASSERT_TRUE(x.ready) << "Xvfb did not start";
    EnvVar driver("SDL_VIDEODRIVER", "x11");
    EnvVar display("DISPLAY", x.display.c_str());
    const std::string shot = testing::TempDir() + "zundo_resize_test_" + std::to_string(getpid()) + ".png";
    for (bool screenshot : {true, false}) {
        SCOPED_TRACE(screenshot ? "the picture" : "what it cost");
        EngineConfig cfg;
        cfg.contentDir = ZUNDO_SOURCE_DIR "/tests/engine/data";
        Engine e(cfg);
        GameObject* cam = e.createObject("Main Camera");
        cam->setTag("MainCamera");
        cam->addCamera().background = {0, 0, 1, 1};
        SpriteRenderer& r = e.createObject("Rock")->addRenderer();
        r.art = "red_square.svg";
        r.size = {2, 2};
        long art[2] = {-1, -1}, copies[2] = {-1, -1};  // before and after the frame of the change
        int screenW = 0;
        WindowOptions opt;
        opt.logicalWidth = 450;
        opt.logicalHeight = 800;
        if (screenshot) {
            opt.screenshotPath = shot;
            opt.screenshotFrame = 4;
        } else {
            opt.maxFrames = 5;
        }
        opt.beforeFrame = [&](long f, SDL_Window* win) {
            const auto* g = dynamic_cast<const SdlGraphics*>(e.graphics());
            if (f == 4 || f == 5) {
                art[f - 4] = g ? g->stats().artRasterized : -1;
                copies[f - 4] = g ? g->stats().copies : -1;
            }
            if (f == 4) SDL_SetWindowSize(win, 900, 1600);
            if (f == 5) screenW = Screen::width();
        };
        ASSERT_EQ(runWindow(e, opt), 0);
        if (!screenshot) {
            EXPECT_EQ(screenW, 900) << "laid out at the new size";
            EXPECT_GT(copies[1], copies[0]) << "drawn";
            EXPECT_EQ(art[1], art[0]) << "art rasterized again before the frame was drawn";
            continue;
        }
        cairo_surface_t* png = cairo_image_surface_create_from_png(shot.c_str());
        ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
        EXPECT_EQ(cairo_image_surface_get_width(png), 900);
        EXPECT_EQ(cairo_image_surface_get_height(png), 1600);
        auto pixel = [&](int px, int py) {
            auto* row = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(png) + py * cairo_image_surface_get_stride(png));
            return row[px] & 0xffffff;
        };
        // 160 pixels a unit now: the two-unit rock spans 450 +- 160.
        EXPECT_EQ(pixel(450, 800), 0xff0000u);
        EXPECT_EQ(pixel(450 + 140, 800 + 140), 0xff0000u) << "the rock at its old size";
        EXPECT_EQ(pixel(450 + 180, 800), 0x0000ffu);
        EXPECT_EQ(pixel(20, 20), 0x0000ffu) << "the sky up to the new corner";
        cairo_surface_destroy(png);
        std::remove(shot.c_str());
    }
}

// The window opens at the size it is asked for (the runner's --screen) where the display holds
// it; on a smaller display it is scaled down to fit, keeping its shape.
TEST(Window, OpensAtTheAskedSizeOrScaledDownToTheDisplay) {
    if (!onPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed; the window cannot be tested here";
    struct Case {
        const char* display;
        int askW, askH, wantW, wantH;
    };
    const Case cases[] = {{"1280x1100x24", 600, 1000, 600, 1000}, {"1024x768x24", 600, 1000, 461, 768},
                          {"1024x768x24", 1600, 500, 1024, 320}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.display) + ", " + std::to_string(c.askW) + "x" + std::to_string(c.askH));
        VirtualDisplay x(c.display);
        ASSERT_TRUE(x.ready) << "Xvfb did not start";
        EnvVar driver("SDL_VIDEODRIVER", "x11");
        EnvVar display("DISPLAY", x.display.c_str());
        Engine e(EngineConfig{});
        int w = 0, h = 0;
        WindowOptions opt;
        opt.logicalWidth = c.askW;
        opt.logicalHeight = c.askH;
        opt.maxFrames = 2;
        opt.beforeFrame = [&](long, SDL_Window* win) { SDL_GetWindowSize(win, &w, &h); };
        ASSERT_EQ(runWindow(e, opt), 0);
        EXPECT_EQ(w, c.wantW);
        EXPECT_EQ(h, c.wantH);
    }
}
