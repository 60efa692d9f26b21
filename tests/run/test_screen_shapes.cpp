// Any window shape, from a tall phone to a landscape monitor: the game screen is letterboxed
// between 9:21 and 9:16, the HUD's labels and icons never overlap or leave the screen, and both
// walls stay in view. Checked through the UI's own layout (label boxes as drawn) and in a
// screenshot of the letterboxed frame.
#include <cairo/cairo.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "RunFixture.h"
#include "core/StoreKeys.h"
#include "platform/backend/sdl/SdlGraphics.h"
#include "platform/graphics/Camera.h"
#include "platform/engine/Time.h"
#include "platform/graphics/Renderer.h"
#include "platform/ui/TextMetrics.h"
#include "run/GamePlayController.h"

namespace {

struct Box {
    std::string what;
    eng::Vec2 min, max;  // world units
};

bool overlap(const Box& a, const Box& b) {
    return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

class ScreenShapes : public RunFixture {
protected:
    // The screenshots go to a folder of this test's own, so suites running side by side never
    // write the same file; it is removed afterwards unless ZUNDO_SHOTS asks to keep it (its name
    // is printed then).
    void SetUp() override {
        RunFixture::SetUp();
        std::string tmpl = testing::TempDir() + "zundo-shapes-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        shots = tmpl + "/";
    }
    void TearDown() override {
        RunFixture::TearDown();
        if (shots.empty()) return;
        std::error_code ec;
        if (keep) std::printf("screenshots kept in %s\n", shots.c_str());
        else std::filesystem::remove_all(shots, ec);
    }
    const bool keep = std::getenv("ZUNDO_SHOTS") != nullptr;  // keep the screenshots to look at
    std::string shots;

    // The boxes of the HUD as drawn: every shown label's text, and the icons.
    std::vector<Box> hud() {
        std::vector<Box> out;
        const char* labels[] = {"/Canvas/LevelText",
                                "/Canvas/ScorePanel/ScoreText",
                                "/Canvas/HighScore",
                                "/Canvas/PowerJumpPanel/PowerJumpText1",
                                "/Canvas/PowerJumpPanel/ObstTouched",
                                "/Canvas/PowerJumpPanel/ObstToTouch",
                                "/Canvas/PowerJumpPanel/PowerJumpText2",
                                "/Canvas/LivesPanel/LivesText"};
        for (const char* p : labels) {
            Box b{p, {}, {}};
            EXPECT_TRUE(eng::uiTextBox(*obj(p), b.min, b.max)) << p;
            out.push_back(b);
        }
        for (const char* p : {"/Canvas/LivesPanel/HeartIcon", "/Canvas/PauseButton"}) out.push_back(rectBox(p));
        return out;
    }
    Box rectBox(const char* p) {
        eng::GameObject* o = obj(p);
        const eng::RectTransform& r = *o->rect();
        const eng::Vec3 a = o->transformPoint({-r.pivot.x * r.size.x, -r.pivot.y * r.size.y, 0});
        const eng::Vec3 b = o->transformPoint({(1 - r.pivot.x) * r.size.x, (1 - r.pivot.y) * r.size.y, 0});
        return {p, {std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
    }
};

struct Shape {
    int w, h;             // the window
    int screenW, screenH;  // the game screen inside it
};
const Shape kShapes[] = {
    {1080, 2340, 1080, 2340},  // a 19.5:9 phone
    {1080, 1920, 1080, 1920},  // the design's 16:9
    {1200, 1600, 900, 1600},   // a 4:3 tablet upright: bars at the sides
    {1600, 900, 506, 900},     // a landscape monitor
    {600, 1600, 600, 1400},    // narrower than any phone: bars above and below
    {300, 1800, 300, 700},
};

TEST_F(ScreenShapes, TheHudNeverOverlapsAndBothWallsStayInView) {
    for (const Shape& s : kShapes) {
        const std::string name = std::to_string(s.w) + "x" + std::to_string(s.h);
        SCOPED_TRACE(name);
        const eng::Screen::Rect fit = eng::Screen::fit(s.w, s.h);
        ASSERT_EQ(fit.w, s.screenW);
        ASSERT_EQ(fit.h, s.screenH);
        makeEngine(fit.w, fit.h);
        // The widest the HUD gets: level 10, a long best, a long height, a full counter.
        e->store().setInt(storekeys::Level, 10);
        e->store().setInt(storekeys::HighScore, 987654);
        e->loadScene("GamePlay");
        frames(2);
        GamePlayControllerState::score = 123455;
        frames(3);
        ASSERT_EQ(text("/Canvas/ScorePanel/ScoreText").size(), 6u);
        ZundoState::touchobst = 8;
        ZundoState::obstToTouch = 9;
        GamePlayControllerState::istance->PowerJumpHandler();
        LifeHandlerState::health = 3;
        frames(1);

        const std::vector<Box> boxes = hud();
        eng::Camera* cam = eng::Camera::main();
        const float halfW = cam->viewWidth() / 2, halfH = cam->viewHeight() / 2;
        for (size_t i = 0; i < boxes.size(); ++i) {
            const Box& a = boxes[i];
            EXPECT_TRUE(a.min.x >= -halfW && a.max.x <= halfW && a.min.y >= -halfH && a.max.y <= halfH)
                << a.what << " leaves the screen";
            for (size_t j = i + 1; j < boxes.size(); ++j)
                EXPECT_FALSE(overlap(a, boxes[j])) << a.what << " runs into " << boxes[j].what;
        }

        // Both walls show at least half a unit of rock (the hero is one unit wide) in the view.
        float leftRock = -1e9f, rightRock = 1e9f;  // the walls' inner edges
        for (auto& o : e->objects()) {
            if (!o->activeInHierarchy() || !o->renderer()) continue;
            const std::string& art = o->renderer()->art;
            const float x = o->worldPosition().x, half = o->renderer()->size.x * std::fabs(o->lossyScale().x) / 2;
            if (art == "world_wall_left.svg") leftRock = std::max(leftRock, x + half);
            if (art == "world_wall_right.svg") rightRock = std::min(rightRock, x - half);
        }
        EXPECT_GE(leftRock - -halfW, 0.5f) << "the left wall";
        EXPECT_GE(halfW - rightRock, 0.5f) << "the right wall";

        // The frame as a window of that shape shows it: bars outside the game screen, rock at
        // both edges of the screen, halfway up.
        auto g = eng::SdlGraphics::offscreen(ZUNDO_SOURCE_DIR "/content", s.w, s.h);
        ASSERT_TRUE(g);
        g->setGameScreen(fit.x, fit.y, fit.w, fit.h);
        e->setGraphics(g.get());
        frames(1);
        e->setGraphics(nullptr);
        const std::string shot = shots + "shape_" + name + ".png";
        ASSERT_TRUE(g->saveScreenshot(shot));
        cairo_surface_t* png = cairo_image_surface_create_from_png(shot.c_str());
        ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
        ASSERT_EQ(cairo_image_surface_get_width(png), s.w);
        ASSERT_EQ(cairo_image_surface_get_height(png), s.h);
        auto pixel = [&](int px, int py) {
            const auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(png) +
                                                                py * cairo_image_surface_get_stride(png));
            return row[px] & 0xffffffu;
        };
        auto brownish = [](uint32_t c) {
            const int r = int(c >> 16 & 255), gg = int(c >> 8 & 255), b = int(c & 255);
            return r > gg && gg > b && r - b > 40;  // warm rock, not sky or bars
        };
        const int midY = fit.y + fit.h / 2;
        const int inset = std::max(2, fit.w / 60);
        EXPECT_TRUE(brownish(pixel(fit.x + inset, midY))) << std::hex << pixel(fit.x + inset, midY);
        EXPECT_TRUE(brownish(pixel(fit.x + fit.w - 1 - inset, midY))) << std::hex << pixel(fit.x + fit.w - 1 - inset, midY);
        if (fit.x > 0) {
            EXPECT_EQ(pixel(fit.x / 2, midY), 0u) << "a bar at the side";
            EXPECT_EQ(pixel(s.w - 1 - fit.x / 2, midY), 0u) << "a bar at the side";
        }
        if (fit.y > 0) {
            EXPECT_EQ(pixel(s.w / 2, fit.y / 2), 0u) << "a bar above";
            EXPECT_EQ(pixel(s.w / 2, s.h - 1 - fit.y / 2), 0u) << "a bar below";
        }
        cairo_surface_destroy(png);
    }
}

// The window resized in the middle of a run: in the frame that sees the new size the HUD is
// fitted to it exactly as a run started at that size would be (a long best no longer runs into
// the counter and the lives), at every frame step, also while paused (at 60 Hz), and back again.
TEST_F(ScreenShapes, AResizeMidRunFitsTheHudInTheFrameThatSeesIt) {
    struct Resize { Shape from, to; };
    const Resize resizes[] = {
        {kShapes[1], kShapes[4]},  // 1080x1920 to a narrow 600x1600
        {kShapes[4], kShapes[1]},  // and back
        {kShapes[0], kShapes[5]},  // a tall phone to the narrowest window
        {kShapes[3], kShapes[2]},  // landscape to a tablet
    };
    const char* fitted[] = {"/Canvas/ScorePanel/ScoreText", "/Canvas/HighScore"};
    e->store().setInt(storekeys::HighScore, 88888);  // one engine, a new climb for each case
    for (const Resize& r : resizes) {
        const eng::Screen::Rect a = eng::Screen::fit(r.from.w, r.from.h), b = eng::Screen::fit(r.to.w, r.to.h);
        // What a run started at the new size shows for the same numbers.
        e->setScreenSize(b.w, b.h);
        e->loadScene("GamePlay");
        frames(2);
        GamePlayControllerState::score = 123455;
        frames(3);
        std::vector<float> want;
        for (const char* p : fitted) want.push_back(obj(p)->text()->fontSize);
        for (const FrameSteps& st : kFrameSteps)
            for (bool paused : {false, true}) {
                if (paused && st.dts[0] != kFrameSteps[1].dts[0]) continue;
                SCOPED_TRACE(std::to_string(a.w) + "x" + std::to_string(a.h) + " to " + std::to_string(b.w) + "x" +
                             std::to_string(b.h) + ", " + st.name + (paused ? ", paused" : ""));
                e->setScreenSize(a.w, a.h);
                e->loadScene("GamePlay");
                useSteps(st);
                step(2);
                GamePlayControllerState::score = 123455;
                step(3);
                if (paused) {
                    input("1 press PauseButton");
                    for (int k = 0; k < 200 && eng::Time::scale() != 0; ++k) step(1);
                    ASSERT_EQ(eng::Time::scale(), 0);
                }
                const std::string six = text("/Canvas/ScorePanel/ScoreText");
                ASSERT_EQ(six.size(), 6u);
                input("1 screen " + std::to_string(b.w) + " " + std::to_string(b.h));
                step(1);
                ASSERT_EQ(eng::Screen::width(), b.w);
                ASSERT_EQ(text("/Canvas/ScorePanel/ScoreText").size(), 6u);
                for (size_t k = 0; k < std::size(fitted); ++k)
                    EXPECT_FLOAT_EQ(obj(fitted[k])->text()->fontSize, want[k]) << fitted[k];
                const std::vector<Box> boxes = hud();
                for (size_t k = 0; k < boxes.size(); ++k)
                    for (size_t j = k + 1; j < boxes.size(); ++j)
                        EXPECT_FALSE(overlap(boxes[k], boxes[j])) << boxes[k].what << " runs into " << boxes[j].what;
            }
    }
}

// The pause panel and the end panel fit the narrowest screen too: their labels and buttons stay
// inside it and clear of one another.
TEST_F(ScreenShapes, PanelsFitEveryScreen) {
    for (const Shape& s : kShapes) {
        const std::string name = std::to_string(s.w) + "x" + std::to_string(s.h);
        SCOPED_TRACE(name);
        const eng::Screen::Rect fit = eng::Screen::fit(s.w, s.h);
        makeEngine(fit.w, fit.h);
        e->store().setInt(storekeys::HighScore, 987654);
        e->loadScene("GamePlay");
        frames(2);
        eng::Camera* cam = eng::Camera::main();
        const float halfW = cam->viewWidth() / 2, halfH = cam->viewHeight() / 2;
        auto check = [&](const char* panel, std::vector<const char*> labels, std::vector<const char*> rects) {
            SCOPED_TRACE(panel);
            const Box frame = rectBox((std::string("/Canvas/") + panel + "/Box").c_str());
            EXPECT_TRUE(frame.min.x >= -halfW && frame.max.x <= halfW && frame.min.y >= -halfH && frame.max.y <= halfH)
                << "the panel leaves the screen";
            std::vector<Box> boxes;
            for (const char* p : labels) {
                Box b{p, {}, {}};
                EXPECT_TRUE(eng::uiTextBox(*obj(p), b.min, b.max)) << p;
                boxes.push_back(b);
            }
            for (const char* p : rects) boxes.push_back(rectBox(p));
            for (size_t i = 0; i < boxes.size(); ++i) {
                const Box& a = boxes[i];
                EXPECT_TRUE(a.min.x >= -halfW && a.max.x <= halfW && a.min.y >= -halfH && a.max.y <= halfH)
                    << a.what << " leaves the screen";
                if (i < labels.size()) {  // texts stay on the panel; the speaker sits on its corner
                    EXPECT_TRUE(a.min.x >= frame.min.x && a.max.x <= frame.max.x) << a.what << " sticks out of the panel";
                }
                for (size_t j = i + 1; j < boxes.size(); ++j)
                    EXPECT_FALSE(overlap(a, boxes[j])) << a.what << " runs into " << boxes[j].what;
            }
            if (keep) {
                auto g = eng::SdlGraphics::offscreen(ZUNDO_SOURCE_DIR "/content", s.w, s.h);
                g->setGameScreen(fit.x, fit.y, fit.w, fit.h);
                e->setGraphics(g.get());
                frames(1);
                e->setGraphics(nullptr);
                g->saveScreenshot(shots + "panel_" + std::string(panel) + "_" + name + ".png");
            }
        };
        input("1 press PauseButton");
        ASSERT_TRUE(until([] { return eng::Time::scale() == 0; }, 60));
        check("PausePanel",
              {"/Canvas/PausePanel/Box/Title", "/Canvas/PausePanel/Box/Hint",
               "/Canvas/PausePanel/Box/ResumeButton/Label", "/Canvas/PausePanel/Box/MenuButton/Label"},
              {"/Canvas/PausePanel/Box/SoundButton"});
        GamePlayControllerState::score = 123456;
        GamePlayControllerState::istance->SetEndScoreText();
        GamePlayControllerState::istance->GameOver();
        frames(120);  // the panel's opening
        check("EndPanel",
              {"/Canvas/EndPanel/Box/Title", "/Canvas/EndPanel/Box/EndScore", "/Canvas/EndPanel/Box/LevelText",
               "/Canvas/EndPanel/Box/PlayAgainButton/Label", "/Canvas/EndPanel/Box/MenuButton/Label"},
              {});
    }
}

}  // namespace
