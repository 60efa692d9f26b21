// Offscreen drawing: sprites through the camera, UI widgets, label and art caches, and PNG
// screenshots read back pixel by pixel.
#include <gtest/gtest.h>
#include <unistd.h>

#include <SDL2/SDL_pixels.h>
#include <cairo/cairo.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/graphics/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/graphics/Renderer.h"
#include "platform/backend/sdl/SdlGraphics.h"
#include "platform/ui/UI.h"

using namespace eng;

namespace {

const char* kData = ZUNDO_SOURCE_DIR "/tests/engine/data";

struct Rgb {
    int r, g, b;
};

// A screenshot read back from its PNG file.
struct Png {
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    explicit Png(const std::string& path) {
        cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
        if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
            w = cairo_image_surface_get_width(s);
            h = cairo_image_surface_get_height(s);
            int stride = cairo_image_surface_get_stride(s);
            unsigned char* d = cairo_image_surface_get_data(s);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) px.push_back(reinterpret_cast<uint32_t*>(d + y * stride)[x]);
        }
        cairo_surface_destroy(s);
    }
    Rgb at(int x, int y) const {
        if (x < 0 || y < 0 || x >= w || y >= h) return {-1, -1, -1};  // outside (or no picture): matches no colour
        uint32_t p = px[size_t(y) * size_t(w) + size_t(x)];
        return {int((p >> 16) & 255), int((p >> 8) & 255), int(p & 255)};
    }
    // Pixels of the box [x0, x1) x [y0, y1) that pass `pred`.
    template <class F> int count(int x0, int y0, int x1, int y1, F pred) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += pred(at(x, y)) ? 1 : 0;
        return n;
    }
};

bool near(Rgb a, Rgb b, int tol = 4) {
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}
std::string str(Rgb c) { return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b); }

const Rgb kBlue{0, 0, 255}, kRed{255, 0, 0}, kGreen{0, 255, 0};

EngineConfig screen(int w, int h) {
    EngineConfig c;
    c.screenWidth = w;
    c.screenHeight = h;
    c.contentDir = kData;
    return c;
}

// A small scene on a blue background: the view is 10 units high, so at 180 x 320 pixels one
// world unit is 32 pixels and the centre pixel is (90, 160).
struct DrawWorld {
    Engine e{screen(180, 320)};
    std::unique_ptr<SdlGraphics> g = SdlGraphics::offscreen(kData, 180, 320);
    GameObject* cam;
    GameObject* canvas = nullptr;
    // One file per process and world: ctest runs these tests side by side.
    std::string png = testing::TempDir() + "zundo_draw_test_" + std::to_string(getpid()) + "_" +
                      std::to_string(++worlds) + ".png";
    static inline int worlds = 0;
    DrawWorld() {
        cam = e.createObject("Main Camera");
        cam->setTag("MainCamera");
        cam->addCamera().background = {0, 0, 1, 1};
    }
    GameObject* sprite(const char* art, Vec2 pos, Vec2 size, int order = 0, Color c = {}) {
        GameObject* o = e.createObject(art);
        o->setLocalPosition({pos.x, pos.y, 0});
        SpriteRenderer& r = o->addRenderer();
        r.art = art;
        r.size = size;
        r.order = order;
        r.color = c;
        return o;
    }
    GameObject* ui(const char* name, Vec2 pos, Vec2 size, GameObject* parent = nullptr) {
        if (!canvas) {
            canvas = e.createObject("Canvas");
            canvas->addCanvas();
        }
        GameObject* o = e.createObject(name, parent ? parent : canvas);
        RectTransform& r = o->addRect();
        r.size = size;
        r.setAnchoredPosition(pos);
        return o;
    }
    Png shot() {
        layoutUi(e);
        g->drawFrame(e);
        EXPECT_TRUE(g->saveScreenshot(png));
        Png p(png);
        std::remove(png.c_str());
        EXPECT_GT(p.w, 0) << "the screenshot did not read back";
        return p;
    }
};

}  // namespace

TEST(Graphics, SpritesLandWhereTheCameraSeesThem) {
    DrawWorld w;
    ASSERT_TRUE(w.g);
    w.sprite("red_square.svg", {1, 3}, {2, 2});                               // centre pixel (122, 64)
    w.sprite("white_square.svg", {-2, -3}, {2, 2}, 5, {0, 1, 0, 1});          // green, on top by order
    w.sprite("red_square.svg", {-2, -3}, {2, 2}, 1);                          // later in the scene, below
    w.sprite("white_square.svg", {0, 0}, {1, 1}, 0, {1, 1, 0, 0.5f});         // half-transparent yellow
    w.sprite("green_blue.svg", {-1.5f, 1}, {2, 1});                           // green left, blue right
    w.sprite("green_blue.svg", {1.5f, -1}, {2, 1})->setLocalScale({-1, 1, 1}); // mirrored
    w.sprite("green_blue.svg", {2, 1}, {2, 1})->setLocalRotation(90);         // green turned to the bottom
    w.sprite("red_square.svg", {-2, 3}, {1, 1})->renderer()->enabled = false;
    w.sprite("red_square.svg", {2, 4}, {1, 1})->setActive(false);
    GameObject* camCarried = w.sprite("red_square.svg", {0, 0}, {1, 1});
    camCarried->setParent(w.cam, false);
    w.cam->setLocalPosition({0, 10, 0});   // the camera moved up: everything else left the view...
    camCarried->setLocalPosition({0, 0, 0});  // ...but its child sits at the centre
    Png before = w.shot();
    w.cam->setLocalPosition({0, 0, 0});
    camCarried->setActive(false);
    Png p = w.shot();
    ASSERT_EQ(p.w, 180);
    ASSERT_EQ(p.h, 320);

    EXPECT_TRUE(near(before.at(90, 160), kRed)) << str(before.at(90, 160));
    EXPECT_TRUE(near(before.at(122, 64), kBlue)) << "the moved camera no longer sees it";

    struct Probe { const char* what; int x, y; Rgb want; };
    const Probe probes[] = {
        {"sprite centre", 122, 64, kRed},
        {"left of the sprite", 80, 64, kBlue},
        {"higher order on top", 26, 256, kGreen},
        {"tint and alpha", 90, 160, {128, 128, 128}},
        {"unmirrored left", 34, 128, kGreen},
        {"unmirrored right", 62, 128, kBlue},
        {"mirrored left", 126, 192, kBlue},
        {"mirrored right", 154, 192, kGreen},
        {"rotated: left half below", 154, 128 + 16, kGreen},
        {"rotated: right half above", 154, 128 - 16, kBlue},
        {"disabled renderer", 26, 64, kBlue},
        {"inactive object", 154, 32, kBlue},
    };
    for (const Probe& pr : probes)
        EXPECT_TRUE(near(p.at(pr.x, pr.y), pr.want, 6)) << pr.what << ": " << str(p.at(pr.x, pr.y));
}

// Canvas units: 1920 high on 320 pixels, so 6 canvas units make a pixel.
TEST(Graphics, UiImagesSlidersButtonsAndLabels) {
    DrawWorld w;
    GameObject* bar = w.ui("Bar", {0, -600}, {900, 300});           // pixels x 15..165, y 235..285
    Image& img = bar->addImage();
    img.color = {1, 0, 0, 1};
    img.fill = 0.5f;
    GameObject* icon = w.ui("Icon", {-300, 0}, {240, 240});        // pixels centre (40, 160)
    icon->addImage().art = "green_blue.svg";
    GameObject* slider = w.ui("Slider", {0, -300}, {600, 120});    // pixels x 40..140, y 200..220
    Slider& s = slider->addSlider();
    s.value = 0.25f;
    s.fillColor = {1, 1, 0, 1};
    s.backColor = {0, 0, 0, 1};
    struct ButtonCase { const char* name; float x; bool pressed, interactable; Rgb want; };
    const ButtonCase buttons[] = {
        {"plain", -420, false, true, {255, 255, 255}},
        {"pressed", 0, true, true, {191, 191, 191}},
        {"dimmed", 420, false, false, {128, 128, 255}},
    };
    for (const ButtonCase& b : buttons) {
        GameObject* o = w.ui(b.name, {b.x, 600}, {240, 120});       // pixels y 50..70
        o->addImage().color = {1, 1, 1, 1};
        Button& btn = o->addButton();
        btn.pressed = b.pressed;
        btn.interactable = b.interactable;
    }
    GameObject* label = w.ui("Label", {0, 300}, {1000, 400});       // pixels x 7..173, y 77..143
    Text& t = label->addText();
    t.text = "HI";
    t.fontSize = 300;
    t.color = {1, 1, 0, 1};
    GameObject* off = w.ui("Off", {300, 0}, {400, 300});            // pixels x 107..173, y 135..185
    Text& hidden = off->addText();
    hidden.text = "NO";
    hidden.fontSize = 200;
    hidden.enabled = false;
    w.ui("HiddenImage", {0, -150}, {600, 60})->addImage().enabled = false;  // pixels y 180..190
    Png p = w.shot();

    struct Probe { const char* what; int x, y; Rgb want; };
    const Probe probes[] = {
        {"filled part of the bar", 40, 260, kRed},
        {"unfilled part of the bar", 140, 260, kBlue},
        {"image art, left", 25, 160, kGreen},
        {"image art, right", 55, 160, kBlue},
        {"slider fill", 55, 210, {255, 255, 0}},
        {"slider back", 120, 210, {0, 0, 0}},
        {"disabled image", 90, 185, kBlue},
    };
    for (const Probe& pr : probes)
        EXPECT_TRUE(near(p.at(pr.x, pr.y), pr.want, 6)) << pr.what << ": " << str(p.at(pr.x, pr.y));
    for (const ButtonCase& b : buttons) {
        int x = int(90 + b.x / 6);
        EXPECT_TRUE(near(p.at(x, 60), b.want, 6)) << b.name << ": " << str(p.at(x, 60));
    }

    auto yellow = [](Rgb c) { return c.r > 220 && c.g > 220 && c.b < 60; };
    auto dark = [](Rgb c) { return c.r < 60 && c.g < 60 && c.b < 90; };
    int glyph = p.count(7, 77, 173, 143, yellow);
    EXPECT_GT(glyph, 200) << "the label's glyphs";
    EXPECT_GT(p.count(7, 77, 173, 143, dark), 50) << "the label's outline";
    EXPECT_EQ(p.count(0, 0, 180, 77, yellow) + p.count(0, 143, 180, 195, yellow), 0) << "nothing outside the label";
    EXPECT_EQ(p.count(107, 150, 173, 185, [](Rgb c) { return c.r > 200 && c.g > 200 && c.b > 200; }), 0)
        << "a disabled label draws nothing";

    // Alignment inside the rect: left-aligned glyphs start near the rect's left edge.
    t.align = -1;
    Png left = w.shot();
    auto firstColumn = [&](const Png& img) {
        for (int x = 0; x < 180; ++x)
            if (img.count(x, 77, x + 1, 143, yellow) > 0) return x;
        return -1;
    };
    EXPECT_LT(firstColumn(left), 20);
    EXPECT_GT(firstColumn(p), 50);
}

TEST(Graphics, UnchangedLabelsAndSpritesCostNoRasterization) {
    DrawWorld w;
    GameObject* rock = w.sprite("red_square.svg", {0, 0}, {2, 2});
    GameObject* label = w.ui("Score", {0, 0}, {600, 200});
    Text& t = label->addText();
    t.text = "120";
    w.shot();
    const SdlGraphics::Stats& s = w.g->stats();
    ASSERT_EQ(s.textRasterized, 1);
    ASSERT_EQ(s.artRasterized, 1);

    struct Step { const char* what; void (*change)(Text&, GameObject& rock, GameObject& label); long text, art; };
    const Step steps[] = {
        {"nothing changed", [](Text&, GameObject&, GameObject&) {}, 0, 0},
        {"colour and alpha", [](Text& x, GameObject&, GameObject&) { x.color = {1, 0, 0, 0.5f}; }, 0, 0},
        {"same text again", [](Text& x, GameObject&, GameObject&) { x.setText("120"); }, 0, 0},
        {"new text", [](Text& x, GameObject&, GameObject&) { x.setText("121"); }, 1, 0},
        {"sprite scaled by 2%", [](Text&, GameObject& r, GameObject&) { r.setLocalScale({1.02f, 1.02f, 1}); }, 0, 0},
        {"sprite scaled by 50%", [](Text&, GameObject& r, GameObject&) { r.setLocalScale({1.5f, 1.5f, 1}); }, 0, 1},
        {"back to the first size", [](Text&, GameObject& r, GameObject&) { r.setLocalScale({1, 1, 1}); }, 0, 0},
        {"label scaled up", [](Text&, GameObject&, GameObject& l) { l.setLocalScale({2, 2, 1}); }, 1, 0},
    };
    for (const Step& st : steps) {
        long t0 = s.textRasterized, a0 = s.artRasterized;
        st.change(t, *rock, *label);
        w.g->drawFrame(w.e);
        w.g->drawFrame(w.e);
        EXPECT_EQ(s.textRasterized - t0, st.text) << st.what;
        EXPECT_EQ(s.artRasterized - a0, st.art) << st.what;
    }
}

// Label textures in WebGL's pixel order (ABGR8888, which spares the renderer a second shader
// program) draw the same picture as in SDL's own: red and blue stay where they were, in the
// fill's colour and in the rim's dark blue.
TEST(Graphics, LabelsLookTheSameInWebGlsPixelOrder) {
    auto draw = [](uint32_t format) {
        DrawWorld w;
        w.g->setTextureFormat(format);
        Text& t = w.ui("Score", {0, 0}, {600, 200})->addText();
        t.text = "120";
        t.fontSize = 200;
        t.color = {1, 0.8f, 0.2f, 1};
        return w.shot();
    };
    const Png own = draw(0), webgl = draw(SDL_PIXELFORMAT_ABGR8888);
    ASSERT_GT(own.count(0, 0, own.w, own.h, [](Rgb c) { return c.r > 200 && c.b < 100; }), 200) << "the label's fill";
    EXPECT_TRUE(own.px == webgl.px);
}

// A label whose size moves every frame (a panel scaling in, a pulsing button) is drawn from the
// texture it has while the size stays near it rather than rasterized at every size; once the
// size holds for a frame it is rasterized at that size, and then looks exactly as a label drawn
// at that size throughout.
TEST(Graphics, ALabelWhoseSizeMovesIsRasterizedAtItsSizeOnceItHolds) {
    auto title = [](DrawWorld& w) {
        GameObject* o = w.ui("Title", {0, 0}, {1000, 500});
        Text& t = o->addText();
        t.text = "PLAY AGAIN";
        t.fontSize = 300;
        return o;
    };
    DrawWorld still, moving;
    title(still)->setLocalScale({0.7f, 0.7f, 1});
    const Png wanted = still.shot();
    GameObject* label = title(moving);
    moving.shot();
    const SdlGraphics::Stats& s = moving.g->stats();
    const auto ink = [](const Png& p) { return p.count(0, 0, p.w, p.h, [](Rgb c) { return !near(c, kBlue, 40); }); };
    const int wantedInk = ink(wanted);
    ASSERT_GT(wantedInk, 500) << "the label is drawn";

    const long before = s.textRasterized;
    int frames = 0;
    for (float k = 0.97f; k > 0.72f; k -= 0.03f, ++frames) {  // a new size every frame
        label->setLocalScale({k, k, 1});
        moving.shot();
    }
    EXPECT_LE(s.textRasterized - before, 2) << "rasterized anew in " << frames << " frames of motion";
    label->setLocalScale({0.7f, 0.7f, 1});
    const Png standIn = moving.shot();
    EXPECT_NEAR(ink(standIn), wantedInk, wantedInk / 5) << "while it moves it is drawn at about its size";
    const long held = s.textRasterized;
    const Png shown = moving.shot();
    EXPECT_EQ(s.textRasterized - held, 1) << "the size that holds is rasterized once";
    EXPECT_TRUE(shown.px == wanted.px) << "at rest it looks as drawn at that size throughout";
    moving.shot();
    EXPECT_EQ(s.textRasterized - held, 1) << "and then kept";
}

// A sprite far bigger than the screen (a fader, a flash) is rasterized no bigger than twice the
// screen each way, keeping its shape, and still covers the screen.
TEST(Graphics, ASpriteFarBiggerThanTheScreenIsRasterizedAtTwiceTheScreenAtMost) {
    DrawWorld w;  // 180 x 320 pixels, 32 pixels a unit
    w.sprite("red_square.svg", {0, 0}, {40, 60});  // 1280 x 1920 pixels
    Png p = w.shot();
    EXPECT_EQ(w.g->stats().artRasterized, 1);
    EXPECT_LE(w.g->rasterBytes(), size_t(360 * 640 * 4));
    EXPECT_GE(w.g->rasterBytes(), size_t(200 * 300 * 4));  // the shape kept: not squashed to a sliver
    for (auto [x, y] : {std::pair{90, 160}, std::pair{2, 2}, std::pair{177, 317}})
        EXPECT_TRUE(near(p.at(x, y), kRed)) << x << "," << y << " " << str(p.at(x, y));
}

// Sizes of one art that no raster of another serves (none is within 1.5 times another each way)
// on a 540 x 960 screen, 96 pixels a unit: 882 x 882 (1056 x 1056 held to one and a half
// screens of pixels), 1056 x 672, 672 x 1056, 1056 x 432 and 432 x 1056, 12.4 MB of rasters.
const Vec2 kBigSizes[] = {{11, 11}, {11, 7}, {7, 11}, {11, 4.5f}, {4.5f, 11}};

// Rasters kept stay within the budget (its floor, 32 MB, on this 540 x 960 screen; a unit is
// 96 pixels): the least recently drawn go first, at the end of a frame, never one that frame
// drew, and art drawn again after it went is rasterized again and drawn right.
TEST(Graphics, RastersKeptStayWithinTheirBudget) {
    Engine e{screen(540, 960)};
    auto g = SdlGraphics::offscreen(kData, 540, 960);
    ASSERT_EQ(g->rasterBudget(), size_t(32) << 20);
    GameObject* cam = e.createObject("Main Camera");
    cam->setTag("MainCamera");
    cam->addCamera();
    const char* arts[] = {"red_square.svg", "green_blue.svg", "white_square.svg"};
    std::vector<SpriteRenderer*> sprites;
    for (const char* a : arts) {
        GameObject* o = e.createObject(a);
        SpriteRenderer& r = o->addRenderer();
        r.art = a;
        sprites.push_back(&r);
    }
    for (int frame = 0; frame < 24; ++frame) {
        for (size_t i = 0; i < sprites.size(); ++i) {
            // Ever larger sizes, 7.5% a frame (no raster serves the next), up to 10.6 units (1018 px).
            const float side = (2.0f + 0.1f * float(i)) * std::pow(1.075f, float(frame));
            sprites[i]->size = {side, side};
        }
        g->drawFrame(e);
        ASSERT_LE(g->rasterBytes(), g->rasterBudget()) << "frame " << frame;
        const long made = g->stats().artRasterized;
        g->drawFrame(e);  // the same again: what was just drawn was kept
        ASSERT_EQ(g->stats().artRasterized, made) << "frame " << frame;
    }
    EXPECT_GT(g->stats().artEvicted, 0);
    // One frame that alone needs more than the budget keeps all of its rasters: fifteen sprites,
    // 37 MB.
    std::vector<SpriteRenderer*> big;
    for (int k = 0; k < 15; ++k) {
        GameObject* o = e.createObject("big");
        SpriteRenderer& r = o->addRenderer();
        r.art = arts[k % 3];
        r.size = kBigSizes[k / 3];
        big.push_back(&r);
    }
    g->drawFrame(e);
    EXPECT_GT(g->rasterBytes(), g->rasterBudget());
    const long made = g->stats().artRasterized;
    g->drawFrame(e);
    EXPECT_EQ(g->stats().artRasterized, made);
    for (SpriteRenderer* r : big) r->owner->setActive(false);
    // Back to the first sizes: drawn again, and right.
    sprites[0]->size = {2, 2};
    const std::string png = testing::TempDir() + "zundo_budget_" + std::to_string(getpid()) + ".png";
    g->drawFrame(e);
    ASSERT_TRUE(g->saveScreenshot(png));
    Png p(png);
    std::remove(png.c_str());
    EXPECT_TRUE(near(p.at(270, 480), Rgb{255, 255, 255}) || near(p.at(270, 480), kRed) || near(p.at(270, 480), kGreen))
        << str(p.at(270, 480));
}

// A sprite whose scale cycles (the menu's sleeping Zs grow to 1.8 times, a squash and stretch)
// settles on a few rasters: a raster up to 1.5 times larger serves, so the later cycles
// rasterize nothing, at every frame step.
TEST(Graphics, AnAnimatedScaleSettlesOnAFewRasters) {
    for (int stepsPerCycle : {12, 30, 61}) {
        DrawWorld w;  // 32 pixels a unit
        GameObject* z = w.sprite("green_blue.svg", {0, 0}, {3, 3});
        long afterFirst = 0;
        for (int cycle = 0; cycle < 4; ++cycle) {
            for (int k = 0; k < stepsPerCycle; ++k) {
                const float s = 1.0f + 0.8f * std::sin(3.14159265f * float(k) / float(stepsPerCycle));
                z->setLocalScale({s, s, 1});
                w.g->drawFrame(w.e);
            }
            if (cycle == 0) afterFirst = w.g->stats().artRasterized;
        }
        EXPECT_EQ(w.g->stats().artRasterized, afterFirst) << stepsPerCycle << " steps a cycle";
        EXPECT_EQ(w.g->stats().artRerasterized, 0) << stepsPerCycle << " steps a cycle";
    }
}

// With a time for rasterizing a frame (the browser's, so that a panel's art does not stall a
// slow phone), the art past it comes in the next frames: from another raster of it when it has
// one, else left out that frame and counted as waiting.
TEST(Graphics, RasterizingPastAFramesTimeWaitsForTheNextFrames) {
    DrawWorld w;  // 32 pixels a unit
    w.g->setRasterTimePerFrame(1e-6);  // one raster a frame: each takes longer than this
    w.sprite("red_square.svg", {-2, 0}, {1, 1});
    w.sprite("green_blue.svg", {0, 0}, {1, 1});
    GameObject* third = w.sprite("white_square.svg", {2, 0}, {1, 1});
    std::vector<long> made;
    std::vector<int> waiting;
    for (int frame = 0; frame < 4; ++frame) {
        w.g->drawFrame(w.e);
        made.push_back(w.g->stats().artRasterized);
        waiting.push_back(w.g->artWaiting());
    }
    EXPECT_EQ(made, (std::vector<long>{1, 2, 3, 3}));
    EXPECT_EQ(waiting, (std::vector<int>{2, 1, 0, 0}));
    // A new size of art it has: drawn from the raster it has that frame, the new one next.
    third->setLocalScale({3, 3, 1});
    w.sprite("red_square.svg", {0, 3}, {2, 2});
    w.g->drawFrame(w.e);
    EXPECT_EQ(w.g->stats().artRasterized, 4);
    EXPECT_EQ(w.g->artWaiting(), 0) << "the second new size is drawn from the art's other raster";
    w.g->drawFrame(w.e);
    EXPECT_EQ(w.g->stats().artRasterized, 5);
    w.g->setRasterTimePerFrame(0);
}

// A scene whose layers need more than the budget, under one sprite drawn first that changes size
// every frame (a pulsing glow): no art the frames draw is ever dropped and rasterized again,
// also what a frame draws after a new raster was made; only the pulsing sprite's new sizes are.
TEST(Graphics, ArtTheFramesDrawIsNeverDroppedOverTheBudget) {
    Engine e{screen(540, 960)};
    auto g = SdlGraphics::offscreen(kData, 540, 960);
    GameObject* cam = e.createObject("Main Camera");
    cam->setTag("MainCamera");
    cam->addCamera();
    const char* arts[] = {"red_square.svg", "green_blue.svg", "white_square.svg"};
    for (int k = 0; k < 15; ++k) {  // the layers: 37 MB, over the 32 MB budget
        SpriteRenderer& r = e.createObject("layer")->addRenderer();
        r.art = arts[k % 3];
        r.size = kBigSizes[k / 3];
    }
    SpriteRenderer& pulse = e.createObject("pulse")->addRenderer();
    pulse.art = "green_blue.svg";
    pulse.order = -1;  // drawn before the layers
    for (int frame = 0; frame < 12; ++frame) {
        pulse.size = {1.0f + 0.2f * float(frame), 1.0f + 0.2f * float(frame)};  // a new size each frame
        const long made = g->stats().artRasterized;
        g->drawFrame(e);
        EXPECT_EQ(g->stats().artRasterized - made, frame == 0 ? 16 : 1) << "frame " << frame;
    }
    EXPECT_EQ(g->stats().artRerasterized, 0);
    EXPECT_GT(g->stats().artEvicted, 0) << "the pulse's old sizes go";
}

TEST(Graphics, MissingArtDrawsNothingAndIsReportedOnce) {
    DrawWorld w;
    w.sprite("no_such_art.svg", {0, 0}, {4, 4});
    w.sprite("no_such_art.svg", {2, 2}, {1, 1});
    testing::internal::CaptureStderr();
    w.shot();
    Png p = w.shot();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(near(p.at(90, 160), kBlue));
    int lines = 0;
    for (size_t at = 0, nl; (nl = err.find('\n', at)) != std::string::npos; at = nl + 1)
        lines += err.substr(at, nl - at).find("no_such_art.svg") != std::string::npos ? 1 : 0;
    EXPECT_EQ(lines, 1) << err;
}

TEST(Graphics, DrawnByTheFrameAndResizedWithTheScreen) {
    DrawWorld w;
    w.sprite("red_square.svg", {0, 0}, {2, 2});
    w.e.setGraphics(w.g.get());
    w.e.runFrame(1.0f / 60);
    w.e.setGraphics(nullptr);
    EXPECT_EQ(w.g->stats().frames, 1);
    w.e.setScreenSize(90, 160);
    w.g->resize(90, 160);
    Png p = w.shot();
    ASSERT_EQ(p.w, 90);
    ASSERT_EQ(p.h, 160);
    EXPECT_TRUE(near(p.at(45, 80), kRed));      // one unit is 16 pixels now
    EXPECT_TRUE(near(p.at(45 + 20, 80), kBlue));
    EXPECT_FALSE(w.g->saveScreenshot("/nonexistent-dir/zundo.png"));
}

// A window resized to a much larger size needs every piece of art rasterized again. Done all in
// the frame that sees the change, that frame took a quarter of a second with the climb's art
// while the window showed the old picture. Instead that frame draws the whole picture at the
// new size at once, its art scaled from the size it had, rasterizing nothing; the frames after
// rasterize at most a screen's worth of pixels each (always at least one raster), and within a
// few frames the picture is exactly the one a target made at that size draws.
TEST(Graphics, AResizeDrawsAtTheNewSizeAtOnceAndSharpensWithinAFewFrames) {
    constexpr int kW = 360, kH = 639;  // the new size; the old one is a third of it each way
    Engine e{screen(kW / 3, kH / 3)};
    GameObject* cam = e.createObject("Main Camera");
    cam->setTag("MainCamera");
    cam->addCamera().background = {0, 0, 1, 1};
    struct Big { const char* art; Vec2 pos, size; };
    // Some 4 screens of pixels at the new size, about the climb's sky, walls and mountains.
    const Big bigs[] = {{"green_blue.svg", {0, 0}, {5.6f, 10}}, {"red_over_green.svg", {1.4f, 1}, {2.8f, 5.6f}},
                        {"white_square.svg", {-1.4f, -2.5f}, {4, 4}}, {"red_square.svg", {1.4f, -3.5f}, {5, 5}}};
    for (const Big& b : bigs) {
        GameObject* o = e.createObject(b.art);
        o->setLocalPosition({b.pos.x, b.pos.y, 0});
        SpriteRenderer& r = o->addRenderer();
        r.art = b.art;
        r.size = b.size;
    }
    const std::string png = testing::TempDir() + "zundo_resize_" + std::to_string(getpid()) + ".png";
    auto shot = [&](SdlGraphics& g) {
        g.drawFrame(e);
        EXPECT_TRUE(g.saveScreenshot(png));
        Png p(png);
        std::remove(png.c_str());
        return p;
    };
    // A window's graphics keep their textures through a resize: the offscreen target stands in
    // with a game screen that grows inside it.
    auto g = SdlGraphics::offscreen(kData, kW, kH);
    g->setGameScreen(0, 0, kW / 3, kH / 3);
    g->drawFrame(e);
    g->drawFrame(e);
    ASSERT_EQ(g->stats().artRasterized, 4);

    e.setScreenSize(kW, kH);
    g->setGameScreen(0, 0, kW, kH);
    const long arts = g->stats().artRasterized, pixels = g->stats().artPixels;
    const Png first = shot(*g);
    EXPECT_EQ(g->stats().artRasterized - arts, 0) << "art rasterized in the frame of the change";

    auto fresh = SdlGraphics::offscreen(kData, kW, kH);
    const Png want = shot(*fresh);
    // Already the whole picture at the new size: each sprite's colours where they belong.
    int off = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) off += near(first.at(x, y), want.at(x, y), 40) ? 0 : 1;
    EXPECT_LT(off, kW * kH / 100) << "pixels far off the picture at the new size";

    bool settled = false;
    const long screen = long(kW) * kH;
    for (int f = 0; f < 6 && !settled; ++f) {
        const long before = g->stats().artRasterized, beforePixels = g->stats().artPixels;
        g->drawFrame(e);
        const long made = g->stats().artRasterized - before, madePixels = g->stats().artPixels - beforePixels;
        EXPECT_TRUE(made <= 1 || madePixels <= screen) << madePixels << " pixels rasterized in frame " << f;
        EXPECT_LT(made, 4) << "frame " << f;
        settled = made == 0;
    }
    ASSERT_TRUE(settled) << "still rasterizing";
    EXPECT_TRUE(shot(*g).px == want.px) << "not the picture a target of that size draws";
}

// A repeated sprite must look exactly like the tile objects it replaces: the same tiles, one
// object per tile, in the same places (turned, mirrored and scaled with their object).
TEST(Graphics, ARepeatedSpriteDrawsLikeItsTilesOneByOne) {
    struct Case {
        const char* what;
        int axis;
        Vec3 pos;
        float rotation;
        Vec3 scale;
        Vec2 size;
        int count;
    };
    const Case cases[] = {
        {"a column sinking through the view", SpriteRepeat::Y, {0.3f, -7.37f, 0}, 0, {1, 1, 1}, {2, 1}, 12},
        {"a row, turned and mirrored", SpriteRepeat::X, {-2.2f, 1.1f, 0}, 30, {-1, 1, 1}, {1.5f, 1}, 6},
        {"a scaled column", SpriteRepeat::Y, {-1, -4.6f, 0}, 0, {0.5f, 1.5f, 1}, {2, 1}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DrawWorld tiles, strip;
        GameObject* layer = tiles.e.createObject("Layer");
        for (int k = 0; k < c.count; ++k) {
            GameObject* t = tiles.sprite("green_blue.svg", {0, 0}, c.size);
            t->setParent(layer, false);
            t->setLocalPosition(c.axis == SpriteRepeat::X ? Vec3{k * c.size.x, 0, 0} : Vec3{0, k * c.size.y, 0});
        }
        GameObject* one = strip.sprite("green_blue.svg", {0, 0}, c.size);
        one->renderer()->repeat = {c.axis, c.count, 0, false};
        for (GameObject* o : {layer, one}) {
            o->setLocalPosition(c.pos);
            o->setLocalRotation(c.rotation);
            o->setLocalScale(c.scale);
        }
        Png a = tiles.shot(), b = strip.shot();
        ASSERT_EQ(a.px.size(), b.px.size());
        int differ = 0;
        for (size_t i = 0; i < a.px.size(); ++i) differ += a.px[i] != b.px[i] ? 1 : 0;
        EXPECT_EQ(differ, 0);
        EXPECT_GT(b.count(0, 0, 180, 320, [](Rgb p) { return near(p, kGreen); }), 500) << "the strip was drawn";
    }
}

TEST(Graphics, AnEndlessStripCoversTheViewWhereverItIsAndDrawsOnlyTheTilesSeen) {
    DrawWorld w;
    GameObject* col = w.sprite("red_over_green.svg", {0, 0}, {2, 1});  // pixels x 58..122
    col->renderer()->repeat = {SpriteRepeat::Y, 1, 0, true};
    auto art = [](Rgb p) { return near(p, kRed, 6) || near(p, kGreen, 6); };
    for (float y : {0.0f, -3.3f, -987.65f, -54321.5f, 4321.25f, 1e5f}) {
        col->setLocalPosition({0, y, 0});
        long c0 = w.g->stats().copies;
        Png p = w.shot();
        EXPECT_LE(w.g->stats().copies - c0, 12) << y << ": one copy for each of the 10 or 11 tiles in view";
        EXPECT_EQ(p.count(60, 0, 121, 320, art), 61 * 320) << y << ": the column is covered top to bottom";
        EXPECT_EQ(p.count(0, 0, 56, 320, art) + p.count(124, 0, 180, 320, art), 0) << y << ": and nothing beside it";
        // The tiles keep their places: tile k spans y + k - 1/2 .. y + k + 1/2, red above green.
        int wrong = 0;
        for (int row = 0; row < 320; ++row) {
            const double wy = 5.0 - (row + 0.5) / 32.0;
            const double phase = (wy - double(y) + 0.5) - std::floor(wy - double(y) + 0.5);  // 0..1 up a tile
            if (std::fabs(phase - 0.5) < 0.05 || phase < 0.05 || phase > 0.95) continue;  // a seam
            wrong += near(p.at(90, row), phase > 0.5 ? kRed : kGreen, 6) ? 0 : 1;
        }
        EXPECT_EQ(wrong, 0) << y;
    }
}

// A strip given by length stops there, its last tile cut to the part nearest the strip's start.
TEST(Graphics, AStripByLengthCutsItsLastTile) {
    DrawWorld w;
    w.cam->camera()->background = {0, 0, 0, 1};
    const Rgb kBlack{0, 0, 0};
    // Along x: tiles 2 wide from x = -2 (first tile -3..-1); 3 units long ends at x = 0 with the
    // left (green) half of the second tile.
    GameObject* row = w.sprite("green_blue.svg", {-2, 3}, {2, 1});
    row->renderer()->repeat = {SpriteRepeat::X, 1, 3, false};
    // Along y: tiles 2 high from y = -2 (first tile -3..-1); 3 units long ends at y = 0 with the
    // bottom (green) half of the second tile.
    GameObject* col = w.sprite("red_over_green.svg", {2, -2}, {1, 2});
    col->renderer()->repeat = {SpriteRepeat::Y, 1, 3, false};
    Png p = w.shot();
    struct Probe { const char* what; float x, y; Rgb want; };
    const Probe probes[] = {
        {"row: first tile, green half", -2.5f, 3, kGreen},
        {"row: first tile, blue half", -1.5f, 3, kBlue},
        {"row: cut tile keeps its green half", -0.5f, 3, kGreen},
        {"row: nothing past the length", 0.5f, 3, kBlack},
        {"col: first tile, green half", 2, -2.5f, kGreen},
        {"col: first tile, red half", 2, -1.5f, kRed},
        {"col: cut tile keeps its green half", 2, -0.5f, kGreen},
        {"col: nothing past the length", 2, 0.5f, kBlack},
    };
    for (const Probe& pr : probes) {
        const int x = int(90 + pr.x * 32), y = int(160 - pr.y * 32);
        EXPECT_TRUE(near(p.at(x, y), pr.want, 6)) << pr.what << ": " << str(p.at(x, y));
    }
}
