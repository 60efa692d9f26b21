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
#include <cstdlib>
#include <string>

#include "platform/audio/Audio.h"
#include "platform/graphics/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/graphics/Renderer.h"
#include "platform/ui/UI.h"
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
    VirtualDisplay x;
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
