// Object lifecycle: creation and set-up order, activation, deferred destroy, empty references,
// missing references, instantiation and the transform tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/core/Registry.h"
#include "platform/engine/World.h"

using namespace eng;

namespace {

// Entries read "Object.hook" in the order the hooks ran, for all objects together, so a test can
// compare the order across objects and not only within one.
std::vector<std::string> gLog;
// Switched off where only the one-time hooks matter, so the physics, frame and late entries do not
// fill the log.
bool gLogFrames = true;

void note(const Script& s, const char* hook) { gLog.push_back(s.gameObject().name() + "." + hook); }

// Records every hook it gets.
class LcProbe : public Script {
public:
    static constexpr const char* kClassName = "LcProbe";
    void onCreate() override { note(*this, "create"); }
    void onActivate() override { note(*this, "activate"); }
    void onDeactivate() override { note(*this, "deactivate"); }
    void onSetUp() override { note(*this, "setup"); }
    void onPhysicsStep() override {
        if (gLogFrames) note(*this, "physics");
    }
    void onFrame() override {
        if (gLogFrames) note(*this, "frame");
    }
    void onLateFrame() override {
        if (gLogFrames) note(*this, "late");
    }
    void onDestroy() override { note(*this, "destroy"); }
    // Not a hook: it is called by name through a delayed invoke, and directly through a script
    // reference.
    void Ping() { note(*this, "Ping"); }
};
// Ties the name to the method, since invoke("Ping", ...) passes only the string.
ZUNDO_SCRIPT(LcProbe) { r.method("Ping", &LcProbe::Ping); }

// Set-up order classes: early (-100) and late (100).
class LcEarly : public Script {
public:
    static constexpr const char* kClassName = "LcEarly";
    void onSetUp() override { note(*this, "early.setup"); }
};
// Lower numbers are set up first; the set-up order test relies on -100 running before 100.
ZUNDO_SCRIPT(LcEarly) { r.order(-100); }
class LcLate : public Script {
public:
    static constexpr const char* kClassName = "LcLate";
    void onSetUp() override { note(*this, "late.setup"); }
};
ZUNDO_SCRIPT(LcLate) { r.order(100); }

// Switches its `target` on in its first onFrame.
class LcActivator : public Script {
public:
    static constexpr const char* kClassName = "LcActivator";
    ObjRef target;
    void onFrame() override {
        // The activeSelf test keeps this to one switch although onFrame runs every frame. An empty
        // target is skipped.
        if (target && !target->activeSelf()) target->setActive(true);
    }
};
ZUNDO_SCRIPT(LcActivator) { r.field("target", &LcActivator::target); }

// Uses an empty reference every frame.
class LcBroken : public Script {
public:
    static constexpr const char* kClassName = "LcBroken";
    static bool otherFailure;  // fail with a standard exception instead of an empty reference
    // Stays empty on purpose: using it through -> throws MissingReference.
    ObjRef nothing;
    void onFrame() override {
        // at(3) on an empty vector throws std::out_of_range, a failure that has nothing to do with
        // references.
        if (otherFailure) (void)std::vector<int>().at(3);
        else nothing->setActive(false);
        // Logged only if the line before did not throw, so a test can tell from its absence that
        // the call was cut short.
        note(*this, "unreachable");
    }
};
bool LcBroken::otherFailure = false;
ZUNDO_SCRIPT(LcBroken) {}

// Keeps a static reference to the first instance that is set up. A later one takes the place only
// once the reference has become empty, which happens when the object it points to is destroyed.
class LcSingle : public Script {
public:
    static constexpr const char* kClassName = "LcSingle";
    static ScriptRef<LcSingle> istance;
    void onSetUp() override {
        if (istance.empty()) istance = this;
    }
};
ScriptRef<LcSingle> LcSingle::istance;
ZUNDO_SCRIPT(LcSingle) {}

// Each test gets a fresh fixture and with it its own Engine. The log and its switch are globals
// that outlive the fixture, so SetUp puts them back.
struct Lifecycle : ::testing::Test {
    Engine engine{EngineConfig{}};
    void SetUp() override {
        gLog.clear();
        gLogFrames = true;
    }
    GameObject* probe(const std::string& name, GameObject* parent = nullptr, bool active = true) {
        GameObject* o = engine.createObject(name, parent);
        o->addScript<LcProbe>();
        // Switched off only after the script is attached. Inside a scene builder this still logs
        // nothing, because creation hooks wait until the builder has finished.
        if (!active) o->setActive(false);
        return o;
    }
    size_t indexOf(const std::string& entry) const {
        auto it = std::find(gLog.begin(), gLog.end(), entry);
        // A missing entry gets an index past the end of the log, so logged() is false for it and a
        // comparison that needs it to come first fails.
        return it == gLog.end() ? gLog.size() + 1000 : static_cast<size_t>(it - gLog.begin());
    }
    bool logged(const std::string& entry) const { return indexOf(entry) < gLog.size(); }
};

// B is inactive and must appear in neither log. The second log shows that each pass visits all
// objects before the next pass begins, rather than running one object through all its hooks.
TEST_F(Lifecycle, SceneLoadCreatesEveryActiveObjectBeforeAnySetUp) {
    engine.registerScene("S", [this](Engine&) {
        GameObject* a = probe("A");
        probe("A1", a);
        probe("B", nullptr, false);
        probe("C");
    });
    engine.loadScene("S");
    // Creation hooks ran during the load, in scene order, parents first; nothing else yet.
    EXPECT_EQ(gLog, (std::vector<std::string>{"A.create", "A.activate", "A1.create", "A1.activate", "C.create",
                                              "C.activate"}));
    gLog.clear();
    engine.runFrame(0.02f);  // exactly one physics step
    EXPECT_EQ(gLog, (std::vector<std::string>{"A.setup", "A1.setup", "C.setup", "A.physics", "A1.physics",
                                              "C.physics", "A.frame", "A1.frame", "C.frame", "A.late", "A1.late",
                                              "C.late"}));
}

// Second comes before First although it was made later, so class order wins over scene order.
// Third carries both scripts with the late one added first, which shows that the order on the
// object does not matter either.
TEST_F(Lifecycle, SetUpsRunByClassOrderThenSceneOrder) {
    engine.registerScene("S", [this](Engine& e) {
        e.createObject("First")->addScript<LcLate>();
        e.createObject("Second")->addScript<LcEarly>();
        GameObject* third = e.createObject("Third");
        third->addScript<LcLate>();
        third->addScript<LcEarly>();
    });
    engine.loadScene("S");
    engine.runFrame(0.01f);
    EXPECT_EQ(gLog, (std::vector<std::string>{"Second.early.setup", "Third.early.setup", "First.late.setup",
                                              "Third.late.setup"}));
}

TEST_F(Lifecycle, ObjectInactiveAtLoadIsCreatedAtFirstActivation) {
    GameObject* hidden = nullptr;
    engine.registerScene("S", [&](Engine&) {
        hidden = probe("Hidden", nullptr, false);
        // The child is switched on itself but sits below an inactive parent, so it gets no hooks
        // until the parent is activated.
        probe("Child", hidden);
    });
    engine.loadScene("S");
    engine.runFrame(0.01f);
    EXPECT_TRUE(gLog.empty());

    hidden->setActive(true);  // hooks run inside the call, parent before child
    EXPECT_EQ(gLog, (std::vector<std::string>{"Hidden.create", "Hidden.activate", "Child.create", "Child.activate"}));
    gLog.clear();
    // The two frames of 0.01 add up to one physics step of 0.02 s, so physics entries appear in
    // this frame, after the set-ups.
    engine.runFrame(0.01f);
    EXPECT_EQ(gLog, (std::vector<std::string>{"Hidden.setup", "Child.setup", "Hidden.physics", "Child.physics",
                                              "Hidden.frame", "Child.frame", "Hidden.late", "Child.late"}));

    // Again: no second creation or set-up.
    gLog.clear();
    // Only the one-time and activation hooks are of interest from here on, so the passes are kept
    // out of the log.
    gLogFrames = false;
    hidden->setActive(false);
    hidden->setActive(true);
    engine.runFrame(0.01f);
    EXPECT_EQ(gLog, (std::vector<std::string>{"Hidden.deactivate", "Child.deactivate", "Hidden.activate",
                                              "Child.activate"}));
}

TEST_F(Lifecycle, ObjectSwitchedOnDuringAFramePassGetsSetUpBeforeItsFirstFrame) {
    engine.registerScene("S", [this](Engine& e) {
        GameObject* trigger = e.createObject("Trigger");
        GameObject* late = probe("Late", nullptr, false);
        // Adding a script by name returns the base type, so a cast is needed to reach `target`.
        static_cast<LcActivator*>(trigger->addScript("LcActivator"))->target = late;
    });
    engine.loadScene("S");
    engine.runFrame(0.01f);  // Trigger switches Late on inside the frame pass
    // Late was switched on in the middle of the frame pass but gets no onFrame or onLateFrame in
    // that frame, because its set-up has not run yet.
    EXPECT_EQ(gLog, (std::vector<std::string>{"Late.create", "Late.activate"}));
    engine.runFrame(0.01f);  // the next physics step drains the set-up first
    EXPECT_EQ(gLog, (std::vector<std::string>{"Late.create", "Late.activate", "Late.setup", "Late.physics",
                                              "Late.frame", "Late.late"}));
}

TEST_F(Lifecycle, DestroyTakesEffectAtTheEndOfTheFrame) {
    GameObject* parent = nullptr;
    engine.registerScene("S", [&](Engine&) {
        probe("Keep");
        parent = probe("Parent");
        probe("Kid", parent);
    });
    engine.loadScene("S");
    engine.runFrame(0.01f);

    // The references are taken before the destroy: unlike raw pointers, they can be asked
    // afterwards whether their object still exists.
    ObjRef parentRef(parent), kidRef(parent->findChild("Kid"));
    ScriptRef<LcProbe> probeRef(parent->script<LcProbe>());
    // Due after 0.05 s, later than the 0.01 s frame that ends with the destroy, so the call is
    // still waiting when its object goes.
    parent->script<LcProbe>()->invoke("Ping", 0.05f);
    World::destroy(parent);
    ASSERT_TRUE(parentRef);  // still there until the frame ends
    gLog.clear();
    engine.runFrame(0.01f);
    // The doomed objects still had their whole last frame.
    EXPECT_LT(indexOf("Parent.late"), indexOf("Parent.deactivate"));
    // The child is already switched off when the parent's destroy hook runs, so deactivation
    // reaches down the tree before destruction begins.
    EXPECT_LT(indexOf("Kid.deactivate"), indexOf("Parent.destroy"));
    // indexOf gives a missing entry a large index, which would satisfy the comparison above, so
    // its presence is checked on its own.
    EXPECT_LT(indexOf("Parent.destroy"), gLog.size());
    EXPECT_LT(indexOf("Kid.destroy"), gLog.size());
    EXPECT_FALSE(parentRef);
    EXPECT_FALSE(kidRef);
    EXPECT_TRUE(probeRef.empty());
    // Asking an empty reference for its object gives null, while going through -> throws, as the
    // next checks show.
    EXPECT_EQ(probeRef.object(), nullptr);
    EXPECT_THROW((void)parentRef->name(), MissingReference);
    EXPECT_THROW(probeRef->Ping(), MissingReference);
    ASSERT_EQ(engine.objects().size(), 1u);
    EXPECT_EQ(engine.objects()[0]->name(), "Keep");
    EXPECT_EQ(World::find("/Parent"), nullptr);

    gLog.clear();
    // Ten frames of 0.01 make 0.1 s, twice the delay of the scheduled Ping.
    for (int i = 0; i < 10; ++i) engine.runFrame(0.01f);  // the scheduled call went with it
    EXPECT_FALSE(logged("Parent.Ping"));
}

TEST_F(Lifecycle, SingleInstanceReferenceEmptiesWithItsObjectAndIsTakenAgain) {
    engine.registerScene("S", [](Engine& e) { e.createObject("One")->addScript<LcSingle>(); });
    // The static outlives engines and tests, so it is emptied here and the first set-up can fill
    // it.
    LcSingle::istance = nullptr;
    engine.loadScene("S");
    engine.runFrame(0.01f);
    ASSERT_FALSE(LcSingle::istance.empty());
    EXPECT_EQ(LcSingle::istance.object()->name(), "One");
    // A filled reference prints as the quoted path of its object, an empty one as null.
    EXPECT_EQ(detail::printValue(LcSingle::istance), "\"/One\"");
    // The reference is already empty when loadScene returns, with no frame needed in between;
    // set-up waits for the next runFrame.
    engine.loadScene("S");  // the old instance is destroyed; the new one registers at set-up
    EXPECT_TRUE(LcSingle::istance.empty());
    EXPECT_EQ(detail::printValue(LcSingle::istance), "null");
    engine.runFrame(0.01f);
    EXPECT_FALSE(LcSingle::istance.empty());
}

// An empty reference, or any other failure a script throws, stops only that one call.
TEST_F(Lifecycle, MissingReferenceStopsOnlyThatCall) {
    // Both rounds use the same engine. Loading "S" again replaces the objects of the round before,
    // so each round has one Bad and one Good.
    for (bool other : {false, true}) {
        SCOPED_TRACE(other ? "a standard exception" : "an empty reference");
        LcBroken::otherFailure = other;
        gLog.clear();
        engine.registerScene("S", [this](Engine& e) {
            e.createObject("Bad")->addScript<LcBroken>();
            probe("Good");
        });
        engine.loadScene("S");
        testing::internal::CaptureStderr();
        engine.runFrame(0.01f);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(logged("Bad.unreachable"));
        // Bad was created first, so Good's entries show that the frame pass went on after the
        // failure and that the late pass still ran.
        EXPECT_TRUE(logged("Good.frame"));
        EXPECT_TRUE(logged("Good.late"));
        // One failing call in one frame prints exactly one line, which names the object's path and
        // the hook.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find("/Bad onFrame"), std::string::npos) << err;
    }
    // Static, so it would otherwise stay set after this test.
    LcBroken::otherFailure = false;
}

TEST_F(Lifecycle, InstantiateRunsCreationHooksInsideTheCallWhenStoredActive) {
    // A template builder makes its objects in the engine and returns the root, which instantiate
    // then hands back placed and turned.
    engine.addTemplate("On", [](Engine& e) {
        GameObject* root = e.createObject("On");
        root->addScript<LcProbe>();
        e.createObject("Part", root)->addScript<LcProbe>();
        return root;
    });
    engine.addTemplate("Off", [](Engine& e) {
        GameObject* root = e.createObject("Off");
        root->addScript<LcProbe>();
        root->setActive(false);
        return root;
    });
    // An empty scene, so the log holds only entries from the instantiated copies.
    engine.registerScene("S", [](Engine&) {});
    engine.loadScene("S");
    TemplateRef on = engine.templateRef("On");
    GameObject* copy = World::instantiate(on, {3, 4, 0}, 90);
    // No frame has run, so these hooks ran inside instantiate, parent before part. Set-up is not
    // among them.
    EXPECT_EQ(gLog, (std::vector<std::string>{"On.create", "On.activate", "Part.create", "Part.activate"}));
    EXPECT_EQ(copy->worldPosition(), (Vec3{3, 4, 0}));
    EXPECT_FLOAT_EQ(copy->worldRotation(), 90);

    gLog.clear();
    GameObject* off = World::instantiate(engine.templateRef("Off"), {}, 0);
    // The root was stored switched off, so its creation hooks wait for the first activation, as
    // for an object inactive at load.
    EXPECT_TRUE(gLog.empty());
    off->setActive(true);
    EXPECT_EQ(gLog, (std::vector<std::string>{"Off.create", "Off.activate"}));

    // The lookup and the instantiation are both inside the check, so either of them may be the one
    // to throw for an unknown name.
    EXPECT_THROW(World::instantiate(engine.templateRef("Nope"), {}, 0), MissingReference);
}

// ---- transforms ----------------------------------------------------------------------------

void expectNear(Vec3 a, Vec3 b) {
    // The tolerance absorbs the rounding left by the sine and cosine of the rotations.
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

TEST_F(Lifecycle, TransformTreeWithNonUniformScale) {
    GameObject* p = engine.createObject("P");
    p->setLocalPosition({1, 1, 0});
    p->setLocalRotation(90);
    p->setLocalScale({2, 1, 1});
    GameObject* c = engine.createObject("C", p);
    c->setLocalPosition({1, 0, 0});
    // Scale first, then rotation, then the parent's position: (1,0) -> (2,0) -> (0,2) -> (1,3).
    expectNear(c->worldPosition(), {1, 3, 0});
    expectNear(p->inverseTransformPoint(c->worldPosition()), {1, 0, 0});
    // The same steps backwards: (-1,1) less the parent's (1,1) is (-2,0), turned back by 90
    // degrees it is (0,2), and divided by the scale (2,1) it stays (0,2).
    c->setWorldPosition({-1, 1, 0});
    expectNear(c->localPosition(), {0, 2, 0});
    c->setLocalScale({3, 0.5f, 1});
    // Scales multiply axis by axis down the tree: 3 * 2 = 6 and 0.5 * 1 = 0.5.
    expectNear(c->lossyScale(), {6, 0.5f, 1});
    c->setLocalRotation(10);
    EXPECT_FLOAT_EQ(c->worldRotation(), 100);
}

TEST_F(Lifecycle, SetParentKeepsWorldPositionAndScale) {
    GameObject* p = engine.createObject("P");
    p->setLocalPosition({5, -2, 0});
    p->setLocalRotation(30);
    p->setLocalScale({2, 4, 0});  // a zero z scale counts as 1
    GameObject* c = engine.createObject("C");
    c->setLocalPosition({1, 2, 0});
    c->setLocalScale({1, 2, 1});

    // Keeping the world values means recomputing the local ones: the scale (1,2) under a parent of
    // (2,4) becomes (0.5,0.5), and the rotation becomes -30 to cancel the parent's 30.
    c->setParent(p);
    expectNear(c->worldPosition(), {1, 2, 0});
    EXPECT_NEAR(c->lossyScale().x, 1, 1e-5f);
    EXPECT_NEAR(c->lossyScale().y, 2, 1e-5f);
    EXPECT_NEAR(c->worldRotation(), 0, 1e-4f);
    EXPECT_EQ(p->children().size(), 1u);

    c->setParent(nullptr);
    expectNear(c->worldPosition(), {1, 2, 0});
    // z is compared with itself, which leaves it out of the check; the parent's z scale was zero.
    expectNear(c->localScale(), {1, 2, c->localScale().z});
    EXPECT_TRUE(p->children().empty());

    // The same numbers now count from the parent, so the object moves in the world.
    c->setParent(p, false);  // keeps the local values instead
    expectNear(c->localPosition(), {1, 2, 0});

    // A parent never becomes its own descendant.
    testing::internal::CaptureStderr();
    // c hangs below p at this point, so the call is refused with a message on stderr and p stays a
    // root.
    p->setParent(c);
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
    EXPECT_EQ(p->parent(), nullptr);
}

TEST_F(Lifecycle, TranslateMovesAlongOwnRotationNotScale) {
    GameObject* p = engine.createObject("P");
    p->setLocalRotation(90);
    p->setLocalScale({3, 3, 1});
    GameObject* c = engine.createObject("C", p);
    // The parent's scale of 3 does not stretch the move: one unit stays one unit in the world.
    c->translate({1, 0, 0});  // the child faces +y in the world
    expectNear(c->worldPosition(), {0, 1, 0});
    c->setLocalRotation(90);  // now faces -x
    // Parent and child rotations add up to 180 degrees, so the move of 2 takes (0,1) to (-2,1).
    c->translate({2, 0, 0});
    expectNear(c->worldPosition(), {-2, 1, 0});
}

TEST_F(Lifecycle, ReparentingUnderAnInactiveParentDeactivates) {
    GameObject* off = nullptr;
    GameObject* kid = nullptr;
    engine.registerScene("S", [&](Engine&) {
        off = probe("Off", nullptr, false);
        kid = probe("Kid");
    });
    engine.loadScene("S");
    // Drops Kid's creation and activation entries from the load, leaving only what the new parent
    // causes.
    gLog.clear();
    kid->setParent(off);
    EXPECT_FALSE(kid->activeInHierarchy());
    // Its own switch is untouched; only the parent makes it inactive. That is why moving it back
    // to the root is enough to make it active again.
    EXPECT_TRUE(kid->activeSelf());
    EXPECT_EQ(gLog, (std::vector<std::string>{"Kid.deactivate"}));
    kid->setParent(nullptr);
    EXPECT_TRUE(kid->activeInHierarchy());
}

}  // namespace
