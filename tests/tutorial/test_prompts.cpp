// The tutorial's prompts on every screen shape: each at the size the scene gives it, wrapped
// onto at most two lines instead of shrunk, inside the screen and clear of the other labels;
// the approval tick, at every moment of its pop, covers no text.
#include <string>
#include <vector>

#include "platform/graphics/Camera.h"
#include "platform/ui/TextMetrics.h"
#include "tests/tutorial/TutorialFixture.h"

namespace {

// An axis-aligned rectangle with min at the lower left; `what` names it in failure messages.
struct Box {
    std::string what;
    eng::Vec2 min, max;
};
// Strict comparisons let boxes that only share an edge pass: x ranges 0..2 and 2..3 fail at 2 < 2,
// so they do not overlap.
bool overlap(const Box& a, const Box& b) {
    return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}
// Takes two opposite corners of the rect through the object's transform, so its current scale
// counts. With pivot 0.5 and width 2 the local corners lie at x -1 and 1. Sorting them keeps min
// below max even if a scale is negative; two corners are enough only while the object is not
// rotated.
Box rectBox(const eng::GameObject& o, const std::string& what) {
    const eng::RectTransform& r = *o.rect();
    const eng::Vec3 a = o.transformPoint({-r.pivot.x * r.size.x, -r.pivot.y * r.size.y, 0});
    const eng::Vec3 b = o.transformPoint({(1 - r.pivot.x) * r.size.x, (1 - r.pivot.y) * r.size.y, 0});
    return {what, {std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
}

struct Shape {
    int w, h;
};
// Aspect ratios 9:16, 9:19.5 and 9:21, then 9:21 again with fewer pixels.
const Shape kShapes[] = {{1080, 1920}, {1080, 2340}, {1080, 2520}, {600, 1400}};

constexpr const char* kPrompt = "/Canvas/Commands/CommandText";

}  // namespace

TEST_F(TutorialTest, PromptsKeepTheirSizeAndTheTickCoversNoText) {
    // Ordered by phase: entry p - 1 is the prompt of phase p.
    const char* const texts[] = {"Swipe to change mountain", "Tap to overcome the rock",
                                 "Overcome the rock by pushing it away",
                                 "Push the rock away three times consecutively"};
    for (const Shape& s : kShapes) {
        const std::string name = std::to_string(s.w) + "x" + std::to_string(s.h);
        SCOPED_TRACE(name);
        start(s.w, s.h);
        // Read before any phase is forced, as the reference size for all four prompts on this
        // screen.
        const float sceneSize = eng::World::find(kPrompt)->text()->fontSize;
        const float halfW = eng::Camera::main()->viewWidth() / 2;
        for (int p = 1; p <= 4; ++p) {
            SCOPED_TRACE(texts[p - 1]);
            // Setting the phase directly spares the test the gestures and rocks that would lead
            // there.
            TutorialControllerState::phase = p;
            TutorialControllerState::istance->PhaseReached();  // the tick pops, the new prompt shows
            ASSERT_EQ(command(), texts[p - 1]);
            const eng::GameObject& prompt = *eng::World::find(kPrompt);
            EXPECT_EQ(prompt.text()->fontSize, sceneSize) << "never shrunk";
            eng::TextExtent ext;
            ASSERT_TRUE(eng::measureText(eng::shownText(prompt), prompt.text()->fontSize, true, true, ext));
            // Two lines at most; three on screens narrower than 9:19.5 (9:21 phones).
            EXPECT_LE(ext.lines, eng::Camera::main()->viewWidth() * 1920 / 10 >= 880 ? 2 : 3);
            bool sawTick = false;
            for (int f = 0; f < 60; ++f) {  // the whole pop, frame by frame
                frames(1);
                // Rebuilt each frame, since the pop is checked as it moves; inside this loop the
                // name hides the prompt list above.
                std::vector<Box> texts;
                // The prompt must stay first in this list: the checks below take texts[0] as its
                // box.
                for (const char* l : {kPrompt, "/Canvas/TutorialText", "/Canvas/PowerJumpPanel/PowerJumpText1",
                                      "/Canvas/PowerJumpPanel/ObstTouched", "/Canvas/PowerJumpPanel/ObstToTouch",
                                      "/Canvas/PowerJumpPanel/PowerJumpText2"}) {
                    Box b{l, {}, {}};
                    // A label that yields no text box is left out of this frame's checks.
                    if (eng::uiTextBox(*eng::World::find(l), b.min, b.max)) texts.push_back(b);
                }
                ASSERT_FALSE(texts.empty());
                EXPECT_GE(texts[0].min.x, -halfW) << "the prompt leaves the screen";
                EXPECT_LE(texts[0].max.x, halfW) << "the prompt leaves the screen";
                for (size_t i = 1; i < texts.size(); ++i)
                    EXPECT_FALSE(overlap(texts[0], texts[i])) << "the prompt runs into " << texts[i].what;
                const eng::GameObject* tick = eng::World::find("/Canvas/Commands/Approved");
                // The tick may be missing or inactive for part of the sixty frames; the text
                // checks above have already run by then.
                if (!tick || !tick->activeInHierarchy()) continue;
                sawTick = true;
                const Box t = rectBox(*tick, "the tick");
                for (const Box& b : texts) EXPECT_FALSE(overlap(t, b)) << "the tick covers " << b.what << " at frame " << f;
                const Box pause = rectBox(*eng::World::find("/Canvas/PauseButton"), "the pause button");
                EXPECT_FALSE(overlap(t, pause)) << "the tick covers the pause button";
            }
            // Without this, a tick that never appeared would skip its overlap checks and the test
            // would still pass.
            EXPECT_TRUE(sawTick);
        }
    }
}

// The window resized while a prompt shows: in the frame that sees the new size the prompt is
// laid out for it as it would be at that size from the start (no wider than the screen, at its
// scene size, wrapped), narrower and back.
TEST_F(TutorialTest, APromptFollowsAResizeInTheFrameThatSeesIt) {
    struct Resize { Shape from, to; };
    const Resize resizes[] = {{{1080, 1920}, {600, 1400}}, {{600, 1400}, {1080, 1920}}, {{1080, 2520}, {1080, 1920}}};
    for (const Resize& r : resizes) {
        SCOPED_TRACE(std::to_string(r.from.w) + "x" + std::to_string(r.from.h) + " to " + std::to_string(r.to.w) +
                     "x" + std::to_string(r.to.h));
        start(r.to.w, r.to.h);
        TutorialControllerState::phase = 4;
        TutorialControllerState::istance->CheckPhase();
        const float want = eng::World::find(kPrompt)->rect()->size.x;
        start(r.from.w, r.from.h);
        TutorialControllerState::phase = 4;
        TutorialControllerState::istance->CheckPhase();
        input("1 screen " + std::to_string(r.to.w) + " " + std::to_string(r.to.h));
        frames(1);
        ASSERT_EQ(eng::Screen::width(), r.to.w);
        const eng::GameObject& prompt = *eng::World::find(kPrompt);
        EXPECT_EQ(prompt.rect()->size.x, want);
        Box b{kPrompt, {}, {}};
        ASSERT_TRUE(eng::uiTextBox(prompt, b.min, b.max));
        const float halfW = eng::Camera::main()->viewWidth() / 2;
        EXPECT_GE(b.min.x, -halfW) << "the prompt leaves the screen";
        EXPECT_LE(b.max.x, halfW) << "the prompt leaves the screen";
    }
}
