// World transforms are worked out once and kept until something changes: every way a transform
// changes must be seen, at every depth, after the cache has been read. Each case builds a small
// tree, reads every world value (so all of it is cached), makes one change and compares every
// object with the same values worked out from the local transforms alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/animation/Animator.h"
#include "platform/core/Registry.h"
#include "platform/engine/Engine.h"
#include "platform/graphics/Camera.h"
#include "platform/graphics/Renderer.h"
#include "platform/physics/Physics.h"

using namespace eng;

namespace {

constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;

// The world transform of o from its local transform and its parents', walked from the root.
struct Pose {
    // The defaults are the identity, so an empty Pose stands for "no parent" when the walk reaches
    // the top.
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;  // x, y -> (a·x + b·y + tx, c·x + d·y + ty)
    float rotation = 0;
    Vec3 scale{1, 1, 1};
    float z = 0;
};
// Recurses to the top first, then puts each local transform after its parent's on the way back
// down. It reads the local values and the parent links only, so a stale world value cannot leak
// into the expected result.
Pose fromLocals(const GameObject* o) {
    if (!o) return {};
    const Pose p = fromLocals(o->parent());
    const float r = o->localRotation() * kDegToRad;
    const Vec3 s = o->localScale(), l = o->localPosition();
    // The local matrix scales first and then turns, so each column carries one scale factor. For
    // Other (turn 90, scale 0.5 and 3) it is about a = 0, b = -3, c = 0.5, d = 0: local (1, 0)
    // lands at (0, 0.5) before the move.
    const float la = std::cos(r) * s.x, lb = -std::sin(r) * s.y, lc = std::sin(r) * s.x, ld = std::cos(r) * s.y;
    Pose w;
    // Parent matrix times local matrix, in that order. With uneven scales and turns the two do not
    // commute, so swapping them would give a different pose.
    w.a = p.a * la + p.b * lc;
    w.b = p.a * lb + p.b * ld;
    w.c = p.c * la + p.d * lc;
    w.d = p.c * lb + p.d * ld;
    // The object's own origin goes through the parent's matrix only; its own turn and scale do not
    // move it. Mid at (0.5, -1) under Root (1, 2, turn 30, scale 2 and 1.5) comes out near (2.616,
    // 1.201).
    w.tx = p.a * l.x + p.b * l.y + p.tx;
    w.ty = p.c * l.x + p.d * l.y + p.ty;
    // Rotation and scale are not taken out of the matrix: a turned child under an unevenly scaled
    // parent is sheared, and no single angle and scale describe that. The angle is a plain sum,
    // not wrapped to a range.
    w.rotation = o->localRotation();  // summed and multiplied from the object up
    w.scale = s;
    for (const GameObject* q = o->parent(); q; q = q->parent()) {
        w.rotation += q->localRotation();
        w.scale = {w.scale.x * q->localScale().x, w.scale.y * q->localScale().y, w.scale.z * q->localScale().z};
    }
    float z = l.z;
    // Depth is scaled and offset one ancestor at a time, and a z scale of 0 counts as 1 so that it
    // does not flatten the children's depth. Leaf in the tree below: 1, then 0.25 + 1 * 2 = 2.25
    // at Mid, then 0.5 + 2.25 * 1 = 2.75 at Root.
    for (const GameObject* q = o->parent(); q; q = q->parent())
        z = q->localPosition().z + z * (q->localScale().z == 0 ? 1.0f : q->localScale().z);
    w.z = z;
    return w;
}

// Every world value the object model answers, against the walk from the root.
void expectFresh(const GameObject* o, const char* what) {
    SCOPED_TRACE(o->path() + " after " + what);
    const Pose w = fromLocals(o);
    // The allowance grows with the size of the values, because float error does. Other at (-3, 4)
    // turned 90 gets 1e-4 * 97 = 0.0097; small values keep the floor of 1e-4.
    const float tol = 1e-4f * std::max(1.0f, std::fabs(w.tx) + std::fabs(w.ty) + std::fabs(w.rotation));
    const Vec3 p = o->worldPosition();
    EXPECT_NEAR(p.x, w.tx, tol);
    EXPECT_NEAR(p.y, w.ty, tol);
    EXPECT_NEAR(p.z, w.z, tol);
    // Each accessor is asked for itself, even where two should agree, so a value that is stale in
    // just one of them still fails.
    EXPECT_NEAR(o->worldXY().x, w.tx, tol);
    EXPECT_NEAR(o->worldXY().y, w.ty, tol);
    EXPECT_NEAR(o->worldRotation(), w.rotation, tol);
    EXPECT_NEAR(o->lossyScale().x, w.scale.x, tol);
    EXPECT_NEAR(o->lossyScale().y, w.scale.y, tol);
    float c = 0, s = 0;
    o->worldTurn(c, s);
    // The turn is compared with the summed angle alone, so a negative scale must not show in it.
    EXPECT_NEAR(c, std::cos(w.rotation * kDegToRad), tol);
    EXPECT_NEAR(s, std::sin(w.rotation * kDegToRad), tol);
    // A point away from the origin brings in the four matrix terms; worldPosition alone would only
    // check the translation.
    const Vec3 q = o->transformPoint({0.5f, -2, 0});
    EXPECT_NEAR(q.x, w.a * 0.5f + w.b * -2 + w.tx, tol);
    EXPECT_NEAR(q.y, w.c * 0.5f + w.d * -2 + w.ty, tol);
}

// Reads every cached value of every object.
void readAll(const std::vector<GameObject*>& objs) {
    // The results are thrown away: the calls are made for what they leave behind in the objects.
    for (const GameObject* o : objs) {
        (void)o->worldPosition();
        (void)o->lossyScale();
        float c, s;
        o->worldTurn(c, s);
    }
}

// Builds the smallest controller that plays something: one looping state holding one clip. The
// curves are taken by value and moved into the clip, so a caller can reuse its own list.
std::shared_ptr<const Controller> oneClip(std::vector<Curve> curves, float length = 1) {
    auto clip = std::make_shared<Clip>();
    clip->name = "Move";
    clip->length = length;
    clip->curves = std::move(curves);
    auto c = std::make_shared<Controller>();
    c->name = "move";
    c->states.resize(1);
    c->states[0].name = "Move";
    c->states[0].clip = clip;
    c->states[0].loop = true;
    return c;
}

// The path names the object to drive, starting below the one that holds the Animator: "Mid/Leaf"
// leads from Root to Leaf. The keys sit at times 0 and 1, which fits oneClip's default length.
Curve curve(std::string path, AnimProperty p, float from, float to) {
    Curve c;
    c.path = std::move(path);
    c.property = p;
    c.keys = {{0, from}, {1, to}};
    return c;
}

// Root (moved, turned, scaled) -> Mid -> Leaf, plus a second root Other to reparent under.
struct Tree {
    // The engine is a member, so it lives as long as the object pointers kept beside it.
    Engine e{EngineConfig{}};
    GameObject* root = nullptr;
    GameObject* mid = nullptr;
    GameObject* leaf = nullptr;
    GameObject* other = nullptr;
    std::vector<GameObject*> all;
    Tree() {
        // The builder keeps this tree's address and fills its pointers when the scene loads, so a
        // Tree must stay where it was constructed and not be copied or moved.
        e.registerScene("tree", [this](Engine& en) {
            root = en.createObject("Root");
            root->setLocalPosition({1, 2, 0.5f});
            root->setLocalRotation(30);
            // Uneven scales over turned children shear the lower objects, so a value put together
            // in the wrong order or from an old parent differs clearly from the right one.
            root->setLocalScale({2, 1.5f, 1});
            mid = en.createObject("Mid", root);
            mid->setLocalPosition({0.5f, -1, 0.25f});
            mid->setLocalRotation(-15);
            mid->setLocalScale({1, 0.5f, 2});
            leaf = en.createObject("Leaf", mid);
            leaf->setLocalPosition({2, 1, 1});
            leaf->setLocalRotation(45);
            other = en.createObject("Other");
            other->setLocalPosition({-3, 4, 0});
            other->setLocalRotation(90);
            other->setLocalScale({0.5f, 3, 1});
        });
        e.loadScene("tree");
        // Has to follow loadScene: the four pointers are null until the builder has run.
        all = {root, mid, leaf, other};
    }
};

}  // namespace

TEST(TransformCache, EveryChangeReachesEveryCachedValueBelowIt) {
    struct Row {
        const char* what;
        std::function<void(Tree&)> change;
    };
    // Rows cover the object itself, an object above it and a change of parent. No expected numbers
    // are listed, since expectFresh works them out from whatever locals the change leaves.
    const Row rows[] = {
        {"root local position", [](Tree& t) { t.root->setLocalPosition({-4, 3, 1}); }},
        {"root local rotation", [](Tree& t) { t.root->setLocalRotation(100); }},
        {"root local scale", [](Tree& t) { t.root->setLocalScale({0.5f, -2, 3}); }},
        {"mid local position", [](Tree& t) { t.mid->setLocalPosition({3, 3, 3}); }},
        {"mid local rotation", [](Tree& t) { t.mid->setLocalRotation(170); }},
        {"mid local scale", [](Tree& t) { t.mid->setLocalScale({4, 4, 1}); }},
        {"leaf local position", [](Tree& t) { t.leaf->setLocalPosition({-1, -1, 0}); }},
        {"mid world position", [](Tree& t) { t.mid->setWorldPosition({7, -7, 2}); }},
        {"mid world rotation", [](Tree& t) { t.mid->setWorldRotation(-60); }},
        {"root translate", [](Tree& t) { t.root->translate({1, 2, 0}); }},
        {"mid translate", [](Tree& t) { t.mid->translate({-2, 0.5f, 0}); }},
        {"mid to another parent, keeping the world", [](Tree& t) { t.mid->setParent(t.other, true); }},
        {"mid to another parent, keeping the locals", [](Tree& t) { t.mid->setParent(t.other, false); }},
        {"mid to the root of the scene", [](Tree& t) { t.mid->setParent(nullptr, false); }},
        {"root under another parent", [](Tree& t) { t.root->setParent(t.other, false); }},
        {"switched off, moved, switched on", [](Tree& t) {
             // The moves happen while Mid is off, so values kept from before the switch must not
             // come back with it.
             t.mid->setActive(false);
             t.root->setLocalPosition({9, 9, 0});
             t.mid->setLocalRotation(12);
             t.mid->setActive(true);
         }},
        {"the same value again, then a new one", [](Tree& t) {
             // Setting an equal value may be treated as no change, but that must not hide the real
             // change that follows.
             t.root->setLocalPosition(t.root->localPosition());
             t.root->setLocalPosition({0, 0, 0});
         }},
        {"two changes with no read between", [](Tree& t) {
             // The later changes arrive when the kept values are already out of date. Marking that
             // stops early at an object marked before must still end with the final values, here
             // with Root changed both before and after Mid.
             t.root->setLocalPosition({5, 5, 0});
             t.mid->setLocalScale({2, 2, 2});
             t.root->setLocalRotation(-90);
         }},
    };
    for (const Row& r : rows) {
        // A new tree for each row, so one change cannot prepare or hide the effect of the next.
        Tree t;
        // Without this read nothing would be kept yet, and the check below would pass even if
        // changes went unnoticed.
        readAll(t.all);
        r.change(t);
        // Objects the change did not touch are checked too, so a change that disturbs the wrong
        // branch also fails.
        for (const GameObject* o : t.all) expectFresh(o, r.what);
    }
}

TEST(TransformCache, StateMachineCurvesAndRootMotionMoveCachedChildren) {
    struct Row {
        const char* what;
        std::vector<Curve> curves;
        bool rootMotion;
    };
    const Row rows[] = {
        {"x of a child", {curve("Mid", AnimProperty::PositionX, 0, 3)}, false},
        {"y of a grandchild", {curve("Mid/Leaf", AnimProperty::PositionY, 0, -2)}, false},
        {"rotation of a child", {curve("Mid", AnimProperty::Rotation, 0, 90)}, false},
        {"scale of a child", {curve("Mid", AnimProperty::ScaleX, 1, 3)}, false},
        {"root motion of the object", {curve("", AnimProperty::PositionX, 0, 4), curve("", AnimProperty::PositionY, 0, 1)},
         true},
    };
    for (const Row& r : rows) {
        Tree t;
        // The animator sits on Root, while most rows drive an object below it. The curve's write
        // has to reach that object's kept values and those of its children.
        Animator& a = t.root->addAnimator();
        a.setController(oneClip(r.curves));
        a.applyRootMotion = r.rootMotion;
        // Twelve updates of 0.05 add up to 0.6 of the one-second clip, so the curves are still
        // between their two keys throughout.
        for (int i = 0; i < 12; ++i) {
            // Read again before each update, so each step starts from filled values and not just
            // the first.
            readAll(t.all);
            a.update(0.05f);
            for (const GameObject* o : t.all) expectFresh(o, r.what);
        }
    }
}

TEST(TransformCache, PhysicsWriteBackMovesCachedChildren) {
    Engine e{EngineConfig{}};
    GameObject* rock = nullptr;
    GameObject* glow = nullptr;
    GameObject* ember = nullptr;
    e.registerScene("fall", [&](Engine& en) {
        rock = en.createObject("Rock");
        rock->setLocalPosition({0, 5, 0});
        rock->setLocalRotation(20);
        // The body, not a setter called by the test, moves Rock, so the result written back by the
        // simulation is what has to be noticed.
        rock->addBody();  // dynamic, falls under gravity
        rock->addCollider(Collider::Circle).radius = 0.3f;
        glow = en.createObject("Glow", rock);
        // Rock is turned by 20, so this offset starts as about (0.47, 0.17) in the world. A later
        // turn of Rock would move Glow as well as a fall.
        glow->setLocalPosition({0.5f, 0, 0});
        ember = en.createObject("Ember", glow);
        ember->setLocalPosition({0, 0.25f, 0});
    });
    e.loadScene("fall");
    const float startY = rock->worldPosition().y;
    // Thirty frames of 1/60 make half a second. The values are read before each frame, so each
    // step has something to outdate.
    for (int f = 0; f < 30; ++f) {
        readAll({rock, glow, ember});
        e.runFrame(1.0f / 60);
        for (const GameObject* o : {rock, glow, ember}) expectFresh(o, "a physics step");
    }
    // Guards the loop above: had the rock stayed still, each comparison would have held without
    // showing anything.
    EXPECT_LT(rock->worldPosition().y, startY - 0.1f);  // it did fall
}

// Random changes and reads on a wider tree: any change the cache misses shows as a difference.
TEST(TransformCache, RandomChangesAndReadsNeverLeaveAStaleValue) {
    Engine e{EngineConfig{}};
    std::vector<GameObject*> objs;
    e.registerScene("forest", [&](Engine& en) {
        // Parents follow a binary heap: object i hangs under (i - 1) / 2, and 0 is the root. N23
        // goes up through N11, N5 and N2 to N0, so the tree starts out five levels deep.
        for (int i = 0; i < 24; ++i) objs.push_back(en.createObject("N" + std::to_string(i), i ? objs[size_t(i - 1) / 2] : nullptr));
    });
    e.loadScene("forest");
    // A fixed seed makes a failing run repeatable with the same standard library; the engine's
    // sequence is standardised, but the distributions built on it are not.
    std::mt19937 rng(7);
    auto uni = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    auto pick = [&] { return objs[std::uniform_int_distribution<size_t>(0, objs.size() - 1)(rng)]; };
    for (int step = 0; step < 3000; ++step) {
        GameObject* o = pick();
        // Six changes against four reads (6 to 9 fall to the default). The reads touch two random
        // objects, which leaves some values fresh and others out of date, a mixture readAll would
        // not give.
        switch (std::uniform_int_distribution<int>(0, 9)(rng)) {
            case 0: o->setLocalPosition({uni(-5, 5), uni(-5, 5), uni(-1, 1)}); break;
            case 1: o->setLocalRotation(uni(-180, 180)); break;
            // The y scale may be negative, so mirrored parents occur; x and z stay clear of zero.
            case 2: o->setLocalScale({uni(0.2f, 2), uni(-2, 2), uni(0.5f, 2)}); break;
            case 3: o->setWorldPosition({uni(-9, 9), uni(-9, 9), 0}); break;
            case 4: o->translate({uni(-1, 1), uni(-1, 1), 0}); break;
            case 5: {
                GameObject* p = pick();
                // Walks up from the chosen parent. Meeting o means the parent is o or lies below
                // it, and the link would close a loop: with N5 still under N2, moving N2 under N5
                // is turned into a move to the top. Clearing p does not disturb the walk, which
                // goes on with q.
                for (GameObject* q = p; q; q = q->parent())
                    if (q == o) p = nullptr;  // not under itself: to the scene's root instead
                o->setParent(p, std::uniform_int_distribution<int>(0, 1)(rng) == 1);
                break;
            }
            default: (void)pick()->worldPosition(); (void)pick()->lossyScale(); break;  // reads fill caches
        }
        // The full check runs 60 times, not on each step: it reads all objects and so fills their
        // values, and doing that each time would wipe out the partly filled states this test is
        // after.
        if (step % 50 == 0)
            for (const GameObject* q : objs) expectFresh(q, "random changes");
        // One missed change can spoil many later comparisons, so the run stops at the first
        // failing round.
        if (::testing::Test::HasFailure()) break;
    }
}

// Visibility answers from what it last worked out while nothing it depends on changed, and
// skips far sprites while only their parent moves: every answer must still equal the one worked
// out from scratch, and every visible -> hidden change must be told once.
class HiddenCounter : public Script {
public:
    static constexpr const char* kClassName = "HiddenCounter";
    // Counted per tile and compared at the end with the changes the test itself saw.
    int hidden = 0;
    void onBecameHidden() override { ++hidden; }
};
// The body is empty because no method here is called by name; the callback is reached as an
// override.
ZUNDO_SCRIPT(HiddenCounter) {}

TEST(TransformCache, VisibilityKeptAnswersEqualFreshOnes) {
    EngineConfig cfg;
    Engine e{cfg};
    GameObject* cam = nullptr;
    GameObject* layer = nullptr;
    GameObject* other = nullptr;  // a second layer tiles move to and from
    std::vector<GameObject*> tiles;
    e.registerScene("layers", [&](Engine& en) {
        cam = en.createObject("Main Camera");
        cam->setTag("MainCamera");
        cam->addCamera().orthographicSize = 5;
        layer = en.createObject("Layer");
        other = en.createObject("Other");
        // A tile that changes layer keeps its local position, so with the layers this far apart
        // the switch is a large jump.
        other->setLocalPosition({0, 30, 0});
        for (int i = 0; i < 60; ++i) {
            GameObject* t = en.createObject("Tile", layer);
            // Three columns at x = -2, 0 and 2, with y running from -10 to 78.5, so many tiles
            // begin far from the camera.
            t->setLocalPosition({float(i % 3) * 2 - 2, float(i) * 1.5f - 10, 0});
            t->addRenderer().size = {1.5f, 1.5f};
            t->addScript<HiddenCounter>();
            tiles.push_back(t);
        }
    });
    e.loadScene("layers");
    // Works out visibility with nothing remembered between calls: the box around the turned sprite
    // against the camera's rectangle.
    auto fresh = [&](const GameObject* t) {
        const Camera* c = Camera::main();
        const Vec3 cp = c->owner->worldPosition();
        const float hw = c->viewWidth() * 0.5f, hh = c->viewHeight() * 0.5f;
        const Vec3 p = t->worldPosition(), s = t->lossyScale();
        const SpriteRenderer* r = t->renderer();
        const float a = t->worldRotation() * kDegToRad;
        const float w = std::fabs(r->size.x * s.x) * 0.5f, h = std::fabs(r->size.y * s.y) * 0.5f;
        // Half the width and height of the upright box around the turned sprite. A 1.5 by 1.5 tile
        // turned 45 degrees gives 0.75 * 0.707 * 2 = 1.06 each way; at 90 degrees width and height
        // swap.
        const float ex = w * std::fabs(std::cos(a)) + h * std::fabs(std::sin(a));
        const float ey = w * std::fabs(std::sin(a)) + h * std::fabs(std::cos(a));
        // Edges that just touch count as visible, since the comparisons include equality. An
        // inactive tile or a disabled renderer is hidden wherever it lies.
        return t->activeInHierarchy() && r->enabled && p.x - ex <= cp.x + hw && cp.x - hw <= p.x + ex &&
               p.y - ey <= cp.y + hh && cp.y - hh <= p.y + ey;
    };
    std::mt19937 rng(11);
    auto uni = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    // Tiles start as not visible, so the first frame can show a tile but cannot add to the hidden
    // count.
    std::vector<bool> was(tiles.size(), false);
    std::vector<int> expectedHidden(tiles.size(), 0);
    for (int frame = 0; frame < 2000; ++frame) {
        const int what = std::uniform_int_distribution<int>(0, 21)(rng);
        // Drawn on each frame, even when the change does not use it, so the sequence of random
        // draws does not depend on which branch runs.
        GameObject* t = tiles[std::uniform_int_distribution<size_t>(0, tiles.size() - 1)(rng)];
        // Twelve of the 22 draws are small drifts. Many small steps add up, so a far tile that is
        // being skipped must still be noticed once the layer has carried it into view.
        if (what < 12) layer->translate({0, uni(-0.3f, 0.3f), 0});  // the usual: the layer drifts
        else if (what == 12) layer->setLocalPosition({0, uni(-60, 40), 0});  // a jump
        else if (what == 13) t->setLocalPosition({uni(-4, 4), uni(-40, 40), 0});
        else if (what == 14) t->setLocalRotation(uni(0, 90));
        else if (what == 15) t->renderer()->size = {uni(0.5f, 8), uni(0.5f, 30)};
        else if (what == 16) t->renderer()->enabled = !t->renderer()->enabled;
        else if (what == 17) t->setActive(!t->activeSelf());
        else if (what == 18) cam->setWorldPosition({uni(-1, 1), uni(-3, 3), -10});
        else if (what == 19) layer->setLocalScale({1, uni(0.5f, 2), 1});
        else if (what == 20) t->setParent(t->parent() == layer ? other : layer, false);
        else other->translate({0, uni(-1, 1), 0});
        // The frame has to run between the change and the comparison, so that the renderer's
        // answer and the callbacks belong to the new state.
        e.runFrame(1.0f / 60);
        for (size_t i = 0; i < tiles.size(); ++i) {
            const bool now = fresh(tiles[i]);
            ASSERT_EQ(tiles[i]->renderer()->isVisible(), now) << "tile " << i << " at frame " << frame;
            // Counts only a tile that left the view while still active and enabled; switching it
            // or its renderer off is not expected to call the script. If it is switched off on one
            // frame and back on out of view later, "was" is already false and nothing is added.
            if (was[i] && !now && tiles[i]->activeInHierarchy() && tiles[i]->renderer()->enabled) ++expectedHidden[i];
            was[i] = now;
        }
    }
    for (size_t i = 0; i < tiles.size(); ++i) EXPECT_EQ(tiles[i]->script<HiddenCounter>()->hidden, expectedHidden[i]) << i;
}

// translate is setWorldPosition of the point moved along the object's own axes. Under a parent
// that neither moves, turns nor scales it takes a shorter way, and an object whose world
// transform was worked out takes its new world position at once: the local and world positions
// it reaches, and those of its child, must be the full computation's bit for bit, signed zeros
// included; under any other parent (or turned, or once the parent's own parent scales it) it
// must still be the full one; and its transform version must move with it.
TEST(TransformCache, TranslateGivesTheFullComputationsPositionsBitForBit) {
    // Negative zero equals zero under ==, so it takes a comparison of bits to tell whether a
    // shortcut lost the sign.
    const float nz = -0.0f, inf = std::numeric_limits<float>::infinity();
    struct Parent {
        const char* title;
        Vec3 pos, scale;
        float rot;
    };
    // The first rows leave x and y untouched and the later ones each break that in one way, so
    // both routes through translate are compared with the same full computation.
    const Parent parents[] = {
        {"at the origin", {0, 0, 0}, {1, 1, 1}, 0},
        {"at -0", {nz, nz, nz}, {1, 1, 1}, 0},
        {"z scale 0", {0, 0, 0}, {1, 1, 0}, 0},
        {"moved", {0.5f, -2, 0}, {1, 1, 1}, 0},
        {"raised in z", {0, 0, 3}, {1, 1, 1}, 0},
        {"scaled", {0, 0, 0}, {2, 0.5f, 1}, 0},
        {"turned", {0, 0, 0}, {1, 1, 1}, 30},
    };
    // Below the float limit of about 3.4e38, so a start or a step is finite alone and overflows
    // only when added. This shows whether a shortcut overflows at the same point as the full sum.
    const float huge = 3e38f;  // twice over is infinite
    const Vec3 starts[] = {{0, -100, 0}, {nz, 5, 0}, {3, nz, 0}, {0, 0, nz}, {0, 0, 0}, {1e-30f, -7, 2}, {inf, 1, 0},
                           {huge, 1, 0}, {1, huge, 0}, {1, 2, huge}};
    const Vec3 deltas[] = {{0, -0.1f, 0}, {nz, nz, nz}, {0.25f, 0, 0}, {-3, 3, 0}, {0, 0, 1}, {0, inf, 0},
                           {huge, 0, 0}, {0, huge, 0}, {0, 0, huge}};
    const float ownTurns[] = {0, nz, 90};
    // Compares bytes, not values. It tells -0 from 0, and it accepts two NaNs with equal bits,
    // which == would reject; those occur here, as an infinite y step times a sine of 0 is NaN.
    auto same = [](Vec3 u, Vec3 v) { return std::memcmp(&u, &v, sizeof u) == 0; };
    // to_string prints six decimals, so 1e-30 appears as 0.000000 and two differing values can
    // look alike in a message.
    auto text = [](Vec3 v) {
        return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + ")";
    };
    EngineConfig cfg;
    Engine e{cfg};
    for (const Parent& pd : parents)
        for (float turn : ownTurns)
            for (const Vec3& start : starts)
                for (const Vec3& d : deltas) {
                    // The grandparent, kept at identity at first; scaling it later changes the
                    // parent's world without touching the parent's own locals.
                    GameObject* g = e.createObject("Folder");
                    GameObject* p = e.createObject("Parent", g);
                    p->setLocalPosition(pd.pos);
                    p->setLocalScale(pd.scale);
                    p->setLocalRotation(pd.rot);
                    // Twins under one parent: A is moved by translate, B by the full computation,
                    // and they must stay equal after each move.
                    GameObject* a = e.createObject("A", p);
                    GameObject* b = e.createObject("B", p);
                    for (GameObject* o : {a, b}) {
                        o->setLocalPosition(start);
                        o->setLocalRotation(turn);
                        // The child shows whether the new position also reaches what hangs below,
                        // not just the moved object.
                        e.createObject("Child", o)->setLocalPosition({0.5f, -0.25f, 1});
                    }
                    // Five moves in a row, so a difference left by one is carried into the next.
                    // Before move 3 the folder's scale changes and A is not read, so translate
                    // starts from a world value that is out of date.
                    for (int i = 0; i < 5; ++i) {
                        if (i == 2) g->setLocalScale({2, 2, 1});  // the parent's world is not the identity now
                        if (i == 3) g->setLocalScale({1, 1, 1});
                        const bool clean = i % 2 == 0;
                        if (clean) (void)a->worldPosition();  // worked out (else still to be)
                        const uint64_t version = a->transformVersion();
                        const Vec3 before = a->localPosition();
                        a->translate(d);
                        // Taken from B, which has not moved yet and has the same parent and turn
                        // as A. A parent turned 30 and an own turn of 90 make 120 degrees, so a
                        // step of (0.25, 0) becomes about (-0.125, 0.217).
                        const float rad = b->worldRotation() * kDegToRad;
                        const float cs = std::cos(rad), sn = std::sin(rad);
                        const Vec3 w = b->worldPosition();
                        // The order of the additions matters: grouping the two products first
                        // could round or overflow differently and break the bitwise match. The
                        // step is in world units, turned but not scaled, and z is simply added.
                        b->setWorldPosition({w.x + cs * d.x - sn * d.y, w.y + sn * d.x + cs * d.y, w.z + d.z});
                        const std::string what = std::string(pd.title) + ", turned " + std::to_string(turn) + ", from " +
                                                 text(start) + " by " + text(d) + ", move " + std::to_string(i);
                        ASSERT_TRUE(same(a->localPosition(), b->localPosition()))
                            << what << ": " << text(a->localPosition()) << " vs " << text(b->localPosition());
                        ASSERT_TRUE(same(a->worldPosition(), b->worldPosition()))
                            << what << ": " << text(a->worldPosition()) << " vs " << text(b->worldPosition());
                        const Vec2 axy = a->worldXY(), bxy = b->worldXY();
                        // The two-part result is padded with the same z on both sides so that the
                        // byte comparison can be reused.
                        ASSERT_TRUE(same({axy.x, axy.y, 0}, {bxy.x, bxy.y, 0})) << what;
                        ASSERT_TRUE(same(a->children()[0]->worldPosition(), b->children()[0]->worldPosition()))
                            << what << ": child " << text(a->children()[0]->worldPosition()) << " vs "
                            << text(b->children()[0]->worldPosition());
                        // A new version is required only if A's world value had been read just
                        // before and its local position really changed; a step of zero, or one too
                        // small to alter the float, may leave the version alone.
                        if (clean && !same(a->localPosition(), before)) {
                            ASSERT_NE(a->transformVersion(), version) << what;
                        }
                    }
                }
}
