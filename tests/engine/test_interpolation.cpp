// Drawing between physics steps: sprites moved by fixed steps are drawn along their last step,
// so they advance evenly at any frame rate, while logic and the state dump keep the step pattern.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/Graphics.h"
#include "platform/physics/Physics.h"
#include "platform/core/Registry.h"
#include "platform/graphics/Renderer.h"

using namespace eng;

namespace {

// Moves its object 0.1 units right (and 2 degrees) every physics step; `wrapAt` sends it back
// by `wrapBy` once it passes there; `bounceAt` switches it off and on again, a little back.
class ItStepMover : public Script {
public:
    static constexpr const char* kClassName = "ItStepMover";
    static float wrapAt, wrapBy, bounceAt;
    void onPhysicsStep() override {
        GameObject& o = gameObject();
        Vec3 p = o.localPosition();
        p.x += 0.1f;
        if (p.x > wrapAt) p.x -= wrapBy;
        o.setLocalPosition(p);
        o.setLocalRotation(o.localRotation() + 2.0f);
        if (p.x > bounceAt) {
            bounceAt = 1e9f;
            o.setActive(false);
            o.setLocalPosition({p.x - 0.5f, p.y, p.z});
            o.setActive(true);
        }
    }
};
float ItStepMover::wrapAt = 1e9f, ItStepMover::wrapBy = 0, ItStepMover::bounceAt = 1e9f;
ZUNDO_SCRIPT(ItStepMover) {}

// Moves its object in frame logic: onFrame (like a clip) or after a step in onLateFrame.
class ItFrameMover : public Script {
public:
    static constexpr const char* kClassName = "ItFrameMover";
    bool late = false;
    void onFrame() override {
        if (!late) gameObject().translate({0.05f, 0, 0});
    }
    void onLateFrame() override {
        if (late) gameObject().translate({0, 0.01f, 0});
        if (bob) gameObject().setLocalPosition({0.5f, 0.1f * static_cast<float>(gameObject().engine().frameCount() % 3), 0});
    }
    bool bob = false;  // a hand waved by a clip: its local position set every frame
};
ZUNDO_SCRIPT(ItFrameMover) {}

// Spawns a sprite object at x = 0.5 in its 7th physics step.
class ItSpawner : public Script {
public:
    static constexpr const char* kClassName = "ItSpawner";
    int steps = 0;
    void onPhysicsStep() override {
        if (++steps != 7) return;
        GameObject* o = gameObject().engine().createObject("Spawned");
        o->addRenderer().art = "x.svg";
        o->setLocalPosition({0.5f, 0, 0});
        o->addScript<ItStepMover>();
        gameObject().engine().startTree(o);
    }
};
ZUNDO_SCRIPT(ItSpawner) {}

// Stands in for the window: at each draw, notes where the watched objects are and are drawn.
class WatchGraphics : public Graphics {
public:
    std::string watched = "Mover", watched2 = "Hand";
    struct Sample { bool seen; Vec3 real, drawn; float realRot, drawnRot; };
    std::vector<Sample> samples, samples2;
    static Sample look(Engine& e, const std::string& name) {
        for (auto& o : e.objects())
            if (o->name() == name && o->activeInHierarchy()) {
                Engine::Pose p = e.drawnPose(*o);
                return {true, o->worldPosition(), p.position, o->worldRotation(), p.rotation};
            }
        return {false, {}, {}, 0, 0};
    }
    void drawFrame(Engine& e) override {
        samples.push_back(look(e, watched));
        samples2.push_back(look(e, watched2));
    }
    bool saveScreenshot(const std::string&) override { return false; }
};

enum class Kind { Script, Body, Child, FrameMoved, LateNudged, WavingChild };

GameObject* build(Engine& e, Kind kind) {
    GameObject* mover = nullptr;
    if (kind == Kind::Child || kind == Kind::WavingChild) {  // the parent moves; the sprite hangs below it
        GameObject* parent = e.createObject("Parent");
        parent->addScript<ItStepMover>();
        mover = e.createObject("Mover", parent);
        if (kind == Kind::WavingChild) {
            GameObject* hand = e.createObject("Hand", parent);
            hand->addRenderer().art = "x.svg";
            hand->addScript<ItFrameMover>()->bob = true;
        }
    } else {
        mover = e.createObject("Mover");
    }
    mover->addRenderer().art = "x.svg";
    if (kind == Kind::Script) mover->addScript<ItStepMover>();
    if (kind == Kind::Body) {
        Body& b = mover->addBody();
        b.setGravityScale(0);
        b.setVelocity({5, 0});  // 0.1 units a step
        mover->addCollider(Collider::Circle);
    }
    if (kind == Kind::FrameMoved) mover->addScript<ItFrameMover>();
    if (kind == Kind::LateNudged) {
        mover->addScript<ItStepMover>();
        mover->addScript<ItFrameMover>()->late = true;
    }
    return mover;
}

struct Rig {
    Engine engine{EngineConfig{}};
    WatchGraphics gfx;
    explicit Rig(Kind kind) {
        ItStepMover::wrapAt = ItStepMover::wrapBy = 1e9f;
        ItStepMover::bounceAt = 1e9f;
        engine.registerScene("S", [kind](Engine& e) { build(e, kind); });
        engine.loadScene("S");
        engine.setGraphics(&gfx);
    }
    ~Rig() { engine.setGraphics(nullptr); }
    void run(int frames, float dt) {
        for (int i = 0; i < frames; ++i) engine.runFrame(dt);
    }
};

TEST(Interpolation, StepMotionIsDrawnEvenlyWhileLogicKeepsItsSteps) {
    struct Case { const char* name; Kind kind; float dt; float scale; };
    const Case cases[] = {
        {"script at 60 Hz", Kind::Script, 1.0f / 60, 1},
        {"script at 144 Hz", Kind::Script, 1.0f / 144, 1},
        {"script at 30 Hz", Kind::Script, 1.0f / 30, 1},
        {"script at 60 Hz, time scale 0.7", Kind::Script, 1.0f / 60, 0.7f},
        {"dynamic body at 60 Hz", Kind::Body, 1.0f / 60, 1},
        {"child of a moved parent at 60 Hz", Kind::Child, 1.0f / 60, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.kind);
        rig.engine.setTimeScale(c.scale);
        rig.run(120, c.dt);
        const auto& s = rig.gfx.samples;
        ASSERT_EQ(s.size(), 120u);
        const float perFrame = 0.1f * c.dt * c.scale / 0.02f;  // 0.1 units per 0.02 s of game time
        int stillFrames = 0;
        for (size_t i = 4; i < s.size(); ++i) {
            const float realStep = s[i].real.x - s[i - 1].real.x;
            if (std::fabs(realStep) < 1e-6f) ++stillFrames;
            EXPECT_NEAR(s[i].drawn.x - s[i - 1].drawn.x, perFrame, 2e-4f) << "frame " << i;
            // Never ahead of the logic, never more than one step behind it.
            EXPECT_LE(s[i].drawn.x, s[i].real.x + 1e-5f);
            EXPECT_GE(s[i].drawn.x, s[i].real.x - 0.1f - 1e-5f);
            EXPECT_EQ(s[i].drawn.y, s[i].real.y);
        }
        // The logic itself still moves in whole steps: at 144 Hz or 60 Hz some frames run none.
        if (c.dt < 0.02f) {
            EXPECT_GT(stillFrames, 0);
        }
        if (c.kind == Kind::Script) {  // rotation is drawn along the step as well
            for (size_t i = 4; i < s.size(); ++i)
                EXPECT_NEAR(s[i].drawnRot - s[i - 1].drawnRot, perFrame * 20, 2e-3f) << "frame " << i;
        }
    }
}

TEST(Interpolation, PauseFreezesTheDrawingAndResumingGoesOnWithoutAJump) {
    Rig rig(Kind::Script);
    rig.run(17, 1.0f / 60);
    rig.engine.setTimeScale(0);
    rig.run(10, 1.0f / 60);
    rig.engine.setTimeScale(1);
    rig.run(10, 1.0f / 60);
    const auto& s = rig.gfx.samples;
    for (size_t i = 17; i < 27; ++i) {
        EXPECT_EQ(s[i].drawn.x, s[16].drawn.x) << "paused frame " << i;
        EXPECT_EQ(s[i].real.x, s[16].real.x);
    }
    for (size_t i = 27; i < s.size(); ++i)
        EXPECT_NEAR(s[i].drawn.x - s[i - 1].drawn.x, 0.1f * 50 / 60, 2e-4f) << "frame " << i;
}

TEST(Interpolation, TeleportsAreDrawnAtOnceNotSwept) {
    struct Case { const char* name; float wrapAt, wrapBy, bounceAt; };
    const Case cases[] = {
        {"recycled a screen height back", 1.0f, 10.0f, 1e9f},
        {"switched off and on again half a unit back", 1e9f, 0, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(Kind::Script);
        ItStepMover::wrapAt = c.wrapAt;
        ItStepMover::wrapBy = c.wrapBy;
        ItStepMover::bounceAt = c.bounceAt;
        rig.run(40, 1.0f / 60);
        const auto& s = rig.gfx.samples;
        int jumps = 0;
        for (size_t i = 1; i < s.size(); ++i) {
            if (s[i].real.x >= s[i - 1].real.x) {
                EXPECT_GE(s[i].drawn.x, s[i].real.x - 0.1f - 1e-5f) << "frame " << i;
                continue;
            }
            ++jumps;  // the frame the logic jumped back: drawn right where it landed
            EXPECT_EQ(s[i].drawn.x, s[i].real.x) << "frame " << i;
            EXPECT_EQ(s[i].drawnRot, s[i].realRot);
        }
        EXPECT_EQ(jumps, 1);
    }
}

TEST(Interpolation, ObjectMadeDuringAStepIsDrawnWhereItIs) {
    Engine engine{EngineConfig{}};
    WatchGraphics gfx;
    gfx.watched = "Spawned";
    engine.registerScene("S", [](Engine& e) { e.createObject("Spawner")->addScript<ItSpawner>(); });
    engine.loadScene("S");
    engine.setGraphics(&gfx);
    for (int i = 0; i < 20; ++i) engine.runFrame(1.0f / 60);
    engine.setGraphics(nullptr);
    size_t first = 0;
    while (first < gfx.samples.size() && !gfx.samples[first].seen) ++first;
    ASSERT_LT(first + 1, gfx.samples.size());
    EXPECT_EQ(gfx.samples[first].drawn.x, gfx.samples[first].real.x);
    EXPECT_EQ(gfx.samples[first].real.x, 0.5f);  // where it was placed: not swept from the origin
    // From its first full step on it is drawn along the steps like any other.
    EXPECT_LT(gfx.samples[first + 3].drawn.x, gfx.samples[first + 3].real.x);
}

TEST(Interpolation, FrameMovedObjectsAndTheSwitchOffAreDrawnWhereTheyAre) {
    struct Case { const char* name; Kind kind; bool interpolation; };
    const Case cases[] = {
        {"moved in onFrame", Kind::FrameMoved, true},
        {"stepped, then nudged in onLateFrame", Kind::LateNudged, true},
        {"stepped, interpolation off", Kind::Script, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.kind);
        rig.engine.setInterpolation(c.interpolation);
        rig.run(30, 1.0f / 60);
        const auto& s = rig.gfx.samples;
        float moved = s.back().real.x - s.front().real.x + s.back().real.y - s.front().real.y;
        EXPECT_GT(moved, 0.2f);
        for (size_t i = 0; i < s.size(); ++i) {
            EXPECT_EQ(s[i].drawn, s[i].real) << "frame " << i;
            EXPECT_EQ(s[i].drawnRot, s[i].realRot);
        }
    }
}

TEST(Interpolation, FrameAnimatedChildStaysWithItsSteppedParent) {
    Rig rig(Kind::WavingChild);
    rig.run(60, 1.0f / 60);
    const auto& body = rig.gfx.samples;  // at the parent's origin: the parent's pose
    const auto& hand = rig.gfx.samples2;
    int lagging = 0;
    for (size_t i = 0; i < body.size(); ++i) {
        ASSERT_TRUE(hand[i].seen);
        if (std::fabs(body[i].drawn.x - body[i].real.x) > 1e-3f) {
            ++lagging;
            EXPECT_NE(hand[i].drawn, hand[i].real) << "frame " << i;
        }
        // The hand keeps its real offset from the body, turned as the body is drawn turned.
        const float turn = (body[i].drawnRot - body[i].realRot) * 3.14159265f / 180;
        const float ox = hand[i].real.x - body[i].real.x, oy = hand[i].real.y - body[i].real.y;
        EXPECT_NEAR(hand[i].drawn.x - body[i].drawn.x, ox * std::cos(turn) - oy * std::sin(turn), 1e-5f) << "frame " << i;
        EXPECT_NEAR(hand[i].drawn.y - body[i].drawn.y, ox * std::sin(turn) + oy * std::cos(turn), 1e-5f) << "frame " << i;
        EXPECT_NEAR(hand[i].drawnRot - hand[i].realRot, body[i].drawnRot - body[i].realRot, 1e-4f);
    }
    EXPECT_GT(lagging, 40);
}

TEST(Interpolation, DrawingLeavesTheStateDumpUntouched) {
    for (Kind kind : {Kind::Script, Kind::Body, Kind::WavingChild}) {
        std::string dumps[2];
        for (int drawn = 0; drawn < 2; ++drawn) {
            Rig rig(kind);
            if (!drawn) rig.engine.setGraphics(nullptr);
            for (int i = 0; i < 50; ++i) {
                rig.engine.runFrame(1.0f / 60);
                dumps[drawn] += rig.engine.dumpState();
            }
            EXPECT_EQ(rig.gfx.samples.size(), drawn ? 50u : 0u);
        }
        EXPECT_EQ(dumps[0], dumps[1]) << "kind " << static_cast<int>(kind);
    }
}

}  // namespace
