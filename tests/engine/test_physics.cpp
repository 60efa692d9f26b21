// Physics world: bodies following objects, contact and trigger callbacks, gravity and velocity.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/physics/Physics.h"
#include "platform/core/Registry.h"
#include "platform/core/Script.h"

using namespace eng;

namespace {

std::vector<std::string> gLog;  // "STEP OBJECT HOOK OTHER#TAG"
// Step number that starts each log line. TinyScene::step raises it before the physics runs, so
// callbacks of the first step are logged as 1.
int gStep = 0;
// Optional reaction run inside a callback (after it was logged).
std::function<void(Script&, const std::string& hook, const Contact&)> gReact;

}  // namespace

// Sits on every object TinyScene builds and turns its six contact and trigger hooks into lines of
// gLog. Both sides of a pair carry a probe, so one touch normally gives two lines, and their order
// in gLog is the order of delivery.
class PhysicsProbe : public Script {
public:
    static constexpr const char* kClassName = "PhysicsProbe";
    void onContactBegin(const Contact& c) override { rec("ContactBegin", c); }
    void onContactContinue(const Contact& c) override { rec("ContactContinue", c); }
    void onContactEnd(const Contact& c) override { rec("ContactEnd", c); }
    void onTriggerBegin(const Contact& c) override { rec("TriggerBegin", c); }
    void onTriggerContinue(const Contact& c) override { rec("TriggerContinue", c); }
    void onTriggerEnd(const Contact& c) override { rec("TriggerEnd", c); }

private:
    // With gStep at 1, A's probe touching B writes "1 A ContactBegin B#tB": the receiver first,
    // then the other object and its tag. The line is stored before gReact runs, so a reaction that
    // deactivates the receiver does not lose the callback that set it off.
    void rec(const char* hook, const Contact& c) {
        gLog.push_back(std::to_string(gStep) + " " + gameObject().name() + " " + hook + " " + c.other->name() +
                       "#" + c.tag());
        if (gReact) gReact(*this, hook, c);
    }
};
ZUNDO_SCRIPT(PhysicsProbe) {}

namespace {

// Static means the object gets no Body at all, just a collider. The other two get a Body and
// differ in its kinematic flag.
enum Kind { Static, Dynamic, Kinematic };

// One object of a tiny scene. Defaults: a dynamic unit circle (radius 0.5) at the origin
// without gravity.
struct ObjDesc {
    // Also gives the tag, "t" plus the name, which the expected lines show after the '#'.
    std::string name;
    Kind kind = Dynamic;
    int shape = Collider::Circle;
    Vec2 pos{};
    bool trigger = false;
    // Switches the collider, while active below switches the whole object; the table tests both
    // ways of keeping a pair from touching.
    bool enabled = true;
    bool active = true;
    Vec3 scale{1, 1, 1};
    Vec2 offset{};
};

ObjDesc circleA() { return ObjDesc{"A"}; }
// At the default x the 1 x 1 box spans 0.3 to 1.3 and circleA reaches 0.5, so the two overlap by
// 0.2 from the first step without having to move.
ObjDesc boxB(float x = 0.8f) {
    ObjDesc d{"B"};
    d.kind = Static;
    d.shape = Collider::Box;
    d.pos = {x, 0};
    return d;
}
// Takes its own copy, lets f change it and hands it back, so a variation of a ready-made
// description can be written inside an initializer list.
template <class F> ObjDesc with(ObjDesc d, F f) {
    f(d);
    return d;
}

// A small engine scene built from descriptions, stepped through physics alone. Constructing one
// resets the file's log, step counter and reaction, so two of them must not be in use at the same
// time.
struct TinyScene {
    Engine e{[] {
        EngineConfig c;
        c.contentDir = ZUNDO_SOURCE_DIR "/content";
        return c;
    }()};
    // Objects in the order of the descriptions, so w[0] is the first one. The pointers are
    // borrowed from the engine.
    std::vector<GameObject*> objs;

    // The globals are reset before the scene loads, since a test may build many scenes in a row.
    // The scene function holds its own copy of descs, because the engine keeps the function beyond
    // the statement that registers it.
    explicit TinyScene(const std::vector<ObjDesc>& descs) {
        gLog.clear();
        gStep = 0;
        gReact = nullptr;
        e.registerScene("physics-test", [this, descs](Engine& en) {
            for (const ObjDesc& d : descs) {
                GameObject* o = en.createObject(d.name);
                o->setTag("t" + d.name);
                o->setLocalPosition({d.pos.x, d.pos.y, 0});
                o->setLocalScale(d.scale);
                // Leaving the Body out is what makes an object static. Gravity is turned off for
                // the others, so a test that sets neither velocity nor gravity sees movement from
                // collisions alone.
                if (d.kind != Static) {
                    Body& b = o->addBody();
                    b.setKinematic(d.kind == Kinematic);
                    b.setGravityScale(0);
                }
                Collider& c = o->addCollider(d.shape);
                c.offset = d.offset;
                c.setTrigger(d.trigger);
                c.setEnabled(d.enabled);
                o->addScript<PhysicsProbe>();
                // Comes after the body, collider and script are attached, so an inactive object is
                // complete and differs from an active one in this flag alone.
                if (!d.active) o->setActive(false);
                objs.push_back(o);
            }
        });
        e.loadScene("physics-test");
    }
    // Reactions may capture locals of a test that were declared after the scene and are already
    // gone here. Dropping the reaction in this body, before the members are destroyed, keeps
    // engine teardown from calling into them.
    ~TinyScene() { gReact = nullptr; }
    GameObject* operator[](size_t i) const { return objs.at(i); }
    // Runs the physics step directly instead of a whole frame, so exactly one step of 0.02 s
    // happens per call. The counter goes up first, because the callbacks delivered inside the step
    // read it.
    void step() {
        ++gStep;
        e.physics().step(e, 0.02f);
    }
    void steps(int n) {
        for (int i = 0; i < n; ++i) step();
    }
};

// An action on the scene, run before the given step.
struct Action {
    // Counted from 1, like gStep: an action with 2 here runs after step 1 has delivered its
    // callbacks and before step 2 starts.
    int beforeStep;
    std::function<void(TinyScene&)> run;
};

// One row of the table. The expected list is compared with the complete log, order included, so an
// empty list demands that no callback came at all.
struct ContactCase {
    const char* title;
    std::vector<ObjDesc> objs;
    int steps;
    std::vector<Action> actions;
    std::vector<std::string> expected;
};

// Both helpers act on the second object of the scene, which is boxB in the rows that use them.
void disableB(TinyScene& w) { w[1]->colliders()[0]->setEnabled(false); }
void enableB(TinyScene& w) { w[1]->colliders()[0]->setEnabled(true); }

}  // namespace

// Runs each row in a scene of its own. Together the rows pin down which pairs report, that a pair
// broken by disabling or deactivating ends silently, and that a pair forgotten in this way starts
// with a new begin when it touches again.
TEST(PhysicsContacts, Table) {
    // The scale rows are set up so that scale alone decides. A box at 1.9 starts at 1.4, out of
    // the circle's reach of 0.5, but three times as wide it starts at 0.4. A box at 1.4 starts at
    // 0.9, which the circle reaches with radius 0.5 * 2 = 1, though not with the smaller factor
    // 0.5.
    const std::vector<ContactCase> cases = {
        {"solid: begin then continue, lower sequence first",
         {circleA(), boxB()},
         3,
         {},
         {"1 A ContactBegin B#tB", "1 B ContactBegin A#tA", "2 A ContactContinue B#tB",
          "2 B ContactContinue A#tA", "3 A ContactContinue B#tB", "3 B ContactContinue A#tA"}},
        {"trigger on the static side",
         {circleA(), with(boxB(), [](ObjDesc& d) { d.trigger = true; })},
         2,
         {},
         {"1 A TriggerBegin B#tB", "1 B TriggerBegin A#tA", "2 A TriggerContinue B#tB",
          "2 B TriggerContinue A#tA"}},
        {"trigger on the dynamic side",
         {with(circleA(), [](ObjDesc& d) { d.trigger = true; }), boxB()},
         1,
         {},
         {"1 A TriggerBegin B#tB", "1 B TriggerBegin A#tA"}},
        {"disabled collider never touches",
         {circleA(), with(boxB(), [](ObjDesc& d) { d.enabled = false; })},
         3,
         {},
         {}},
        {"inactive object never touches",
         {circleA(), with(boxB(), [](ObjDesc& d) { d.active = false; })},
         3,
         {},
         {}},
        {"kinematic against dynamic",
         {with(circleA(), [](ObjDesc& d) { d.kind = Kinematic; }),
          with(boxB(), [](ObjDesc& d) { d.kind = Dynamic; })},
         1,
         {},
         {"1 A ContactBegin B#tB", "1 B ContactBegin A#tA"}},
        {"kinematic against kinematic: none",
         {with(circleA(), [](ObjDesc& d) { d.kind = Kinematic; }),
          with(boxB(), [](ObjDesc& d) { d.kind = Kinematic; })},
         3,
         {},
         {}},
        {"kinematic against a static trigger: none",
         {with(circleA(), [](ObjDesc& d) { d.kind = Kinematic; }),
          with(boxB(), [](ObjDesc& d) { d.trigger = true; })},
         3,
         {},
         {}},
        {"collider disabled mid-contact: no end, nothing after",
         {circleA(), boxB()},
         4,
         {{2, disableB}},
         {"1 A ContactBegin B#tB", "1 B ContactBegin A#tA"}},
        {"collider disabled on an object that keeps its body: no end",
         {circleA(), with(boxB(), [](ObjDesc& d) { d.kind = Kinematic; })},
         4,
         {{2, disableB}},
         {"1 A ContactBegin B#tB", "1 B ContactBegin A#tA"}},
        {"collider enabled again: a fresh begin",
         {circleA(), boxB()},
         3,
         {{2, disableB}, {3, enableB}},
         {"1 A ContactBegin B#tB", "1 B ContactBegin A#tA", "3 A ContactBegin B#tB", "3 B ContactBegin A#tA"}},
        {"object deactivated mid-contact: no end",
         {circleA(), boxB()},
         4,
         {{3, [](TinyScene& w) { w[1]->setActive(false); }}},
         {"1 A ContactBegin B#tB", "1 B ContactBegin A#tA", "2 A ContactContinue B#tB",
          "2 B ContactContinue A#tA"}},
        {"parent deactivated mid-contact: the child's contact ends silently",
         {circleA(), boxB(), with(ObjDesc{"P"}, [](ObjDesc& d) { d.pos = {20, 0}; })},
         3,
         {{2, [](TinyScene& w) {
               // The parent stands at x = 20, but reparenting keeps the child's world position, so
               // B still overlaps A. The contact stops because the parent is inactive, not because
               // B moved away.
               w[1]->setParent(w[2]);
               w[2]->setActive(false);
           }}},
         {"1 A ContactBegin B#tB", "1 B ContactBegin A#tA"}},
        {"trigger made solid while touching: trigger ends, contact begins",
         {circleA(), with(boxB(), [](ObjDesc& d) { d.trigger = true; })},
         3,
         {{2, [](TinyScene& w) { w[1]->colliders()[0]->setTrigger(false); }}},
         {"1 A TriggerBegin B#tB", "1 B TriggerBegin A#tA", "2 A ContactBegin B#tB", "2 B ContactBegin A#tA",
          "2 A TriggerEnd B#tB", "2 B TriggerEnd A#tA", "3 A ContactContinue B#tB", "3 B ContactContinue A#tA"}},
        {"setting the same trigger flag again changes nothing",
         {circleA(), with(boxB(), [](ObjDesc& d) { d.trigger = true; })},
         2,
         {{2, [](TinyScene& w) { w[1]->colliders()[0]->setTrigger(true); }}},
         {"1 A TriggerBegin B#tB", "1 B TriggerBegin A#tA", "2 A TriggerContinue B#tB",
          "2 B TriggerContinue A#tA"}},
        {"static collider follows its object onto a body",
         {circleA(), boxB(5)},
         3,
         {{2, [](TinyScene& w) { w[1]->setWorldPosition({0.8f, 0, 0}); }}},
         {"2 A ContactBegin B#tB", "2 B ContactBegin A#tA", "3 A ContactContinue B#tB",
          "3 B ContactContinue A#tA"}},
        {"box too far at scale 1", {circleA(), boxB(1.9f)}, 2, {}, {}},
        {"box scaled by |scale| reaches",
         {circleA(), with(boxB(1.9f), [](ObjDesc& d) { d.scale = {-3, 3, 1}; })},
         1,
         {},
         {"1 A ContactBegin B#tB", "1 B ContactBegin A#tA"}},
        {"circle too small at scale 1", {circleA(), boxB(1.4f)}, 2, {}, {}},
        {"circle radius scaled by the larger |scale|",
         {with(circleA(), [](ObjDesc& d) { d.scale = {0.5f, -2, 1}; }), boxB(1.4f)},
         1,
         {},
         {"1 A ContactBegin B#tB", "1 B ContactBegin A#tA"}},
        {"offset scaled with its sign",
         {with(circleA(),
               [](ObjDesc& d) {
                   // Offset 1 times scale -2 puts the centre at -2, and the radius becomes 1, so
                   // the circle covers -3 to -1. The box at -3.4 ends at -2.9 and is met. Without
                   // the sign the circle would lie at 1 to 3 and miss it.
                   d.scale = {-2, 2, 1};
                   d.offset = {1, 0};
               }),
          boxB(-3.4f)},
         1,
         {},
         {"1 A ContactBegin B#tB", "1 B ContactBegin A#tA"}},
    };
    for (const ContactCase& c : cases) {
        SCOPED_TRACE(c.title);
        TinyScene w(c.objs);
        for (int s = 1; s <= c.steps; ++s) {
            // Actions go before the step they name. With disableB at 2 and enableB at 3, step 1
            // logs the begins, step 2 logs nothing, and step 3 logs begins again.
            for (const Action& a : c.actions)
                if (a.beforeStep == s) a.run(w);
            w.step();
        }
        EXPECT_EQ(gLog, c.expected);
    }
}

// The circle covers 0.2 per step, so from -3 it reaches the overlap at x = -1 after about 10 steps
// and leaves it at x = 1 after about 20. Forty steps take it to about 5, well clear of the
// trigger.
TEST(PhysicsContacts, PassingThroughATriggerBeginsContinuesAndEndsOnce) {
    TinyScene w({with(circleA(), [](ObjDesc& d) { d.pos = {-3, 0}; }), with(boxB(0), [](ObjDesc& d) {
                 d.trigger = true;
             })});
    w[0]->body()->setVelocity({10, 0});
    w.steps(40);
    ASSERT_GT(w[0]->worldPosition().x, 2.0f);  // went all the way through
    for (const char* who : {"A", "B"}) {
        SCOPED_TRACE(who);
        const std::string other = std::string(who) == "A" ? "B#tB" : "A#tA";
        std::vector<std::string> hooks;
        int lastStep = 0;
        // Splits a line such as "11 A TriggerBegin B#tB": stoi stops at the space and gives 11,
        // rest starts with the receiver, and what follows the receiver's name is the hook with the
        // other object. Lines of the other receiver are skipped.
        for (const std::string& line : gLog) {
            std::string rest = line.substr(line.find(' ') + 1);
            if (rest.rfind(std::string(who) + " ", 0) != 0) continue;
            int s = std::stoi(line);
            EXPECT_GE(s, lastStep);
            lastStep = s;
            hooks.push_back(rest.substr(rest.find(' ') + 1));
        }
        // Needed before front, back and the loop between them: with three entries the begin, a
        // continue and the end are separate lines.
        ASSERT_GE(hooks.size(), 3u);
        EXPECT_EQ(hooks.front(), "TriggerBegin " + other);
        EXPECT_EQ(hooks.back(), "TriggerEnd " + other);
        for (size_t i = 1; i + 1 < hooks.size(); ++i) EXPECT_EQ(hooks[i], "TriggerContinue " + other);
        // Overlap lasts while |x| < 1: about 0.2 s at 10 units/s, i.e. ~10 steps.
        EXPECT_NEAR(double(hooks.size()), 11.0, 2.0);
    }
}

TEST(PhysicsContacts, BeginsThenContinuesThenEndsEachSortedBySequence) {
    // C overlaps A and B; A and B overlap too. Created A, B, C: begins go (A,B), (A,C), (B,C).
    TinyScene w({with(ObjDesc{"A"}, [](ObjDesc& d) { d.trigger = true; }),
             with(ObjDesc{"B"}, [](ObjDesc& d) {
                 d.pos = {0.6f, 0};
                 d.trigger = true;
             }),
             with(ObjDesc{"C"}, [](ObjDesc& d) { d.pos = {0.3f, 0.3f}; })});
    w.step();
    EXPECT_EQ(gLog, (std::vector<std::string>{"1 A TriggerBegin B#tB", "1 B TriggerBegin A#tA",
                                              "1 A TriggerBegin C#tC", "1 C TriggerBegin A#tA",
                                              "1 B TriggerBegin C#tC", "1 C TriggerBegin B#tB"}));
    // Next step: A's pairs go on, B leaves both at once (moved far away).
    gLog.clear();
    // B is 30 units away when the step runs, so both of its pairs end at once while A and C still
    // overlap. This shows continues being delivered before ends, and the ends sorted among
    // themselves.
    w[1]->setWorldPosition({30, 0, 0});
    w.step();
    EXPECT_EQ(gLog, (std::vector<std::string>{"2 A TriggerContinue C#tC", "2 C TriggerContinue A#tA",
                                              "2 A TriggerEnd B#tB", "2 B TriggerEnd A#tA",
                                              "2 B TriggerEnd C#tC", "2 C TriggerEnd B#tB"}));
}

TEST(PhysicsContacts, ObjectDeactivatedDuringDeliveryGetsNoMoreCallbacks) {
    // A meets B and C in the same step; A's first begin deactivates A. B and C still hear of A.
    TinyScene w({with(ObjDesc{"A"}, [](ObjDesc& d) { d.trigger = true; }),
             with(ObjDesc{"B"}, [](ObjDesc& d) {
                 d.kind = Static;
                 d.pos = {0.6f, 0};
             }),
             with(ObjDesc{"C"}, [](ObjDesc& d) {
                 d.kind = Static;
                 d.pos = {-0.6f, 0};
             })});
    // The reaction fires on A's first begin, with B. Its second begin, with C, is then withheld,
    // though C is still told about A. Steps 2 and 3 add neither continues nor ends for the broken
    // pairs.
    gReact = [](Script& s, const std::string& hook, const Contact&) {
        if (s.gameObject().name() == "A" && hook == "TriggerBegin") s.gameObject().setActive(false);
    };
    w.steps(3);
    EXPECT_EQ(gLog, (std::vector<std::string>{"1 A TriggerBegin B#tB", "1 B TriggerBegin A#tA",
                                              "1 C TriggerBegin A#tA"}));
}

// Both contacts are between the same two objects, so the log lines would look alike. The collider
// pointers in the Contact tell them apart and show that each side sees its own collider first, in
// the order B's colliders were added.
TEST(PhysicsContacts, ContactNamesBothCollidersInFixtureOrder) {
    TinyScene w({circleA(), boxB()});
    GameObject* b = w[1];
    Collider& second = b->addCollider(Collider::Circle);
    second.radius = 0.3f;
    std::vector<std::pair<Collider*, Collider*>> seenByA, seenByB;
    gReact = [&](Script& s, const std::string& hook, const Contact& c) {
        if (hook != "ContactBegin") return;
        auto& v = s.gameObject().name() == "A" ? seenByA : seenByB;
        v.push_back({c.ownCollider, c.otherCollider});
    };
    w.step();
    Collider* a0 = w[0]->colliders()[0].get();
    Collider* b0 = b->colliders()[0].get();
    EXPECT_EQ(seenByA, (std::vector<std::pair<Collider*, Collider*>>{{a0, b0}, {a0, &second}}));
    EXPECT_EQ(seenByB, (std::vector<std::pair<Collider*, Collider*>>{{b0, a0}, {&second, a0}}));
}

TEST(PhysicsContacts, DynamicHitsKinematicOnItsWayAndIsStopped) {
    // A rock falling onto a kinematic box: the solid contact begins and the box holds it up.
    TinyScene w({with(ObjDesc{"Rock"}, [](ObjDesc& d) { d.pos = {0, 3}; }),
             with(ObjDesc{"Hero"}, [](ObjDesc& d) {
                 d.kind = Kinematic;
                 d.shape = Collider::Box;
             })});
    w[0]->body()->setVelocity({0, -5});
    // At 0.1 per step the rock needs about 20 steps to fall from 3 to 1, where its radius of 0.5
    // rests on the box's half height of 0.5. The remaining steps check that it stays there.
    w.steps(50);
    ASSERT_FALSE(gLog.empty());
    // The step number is cut off, since the test does not fix the exact step of landing.
    EXPECT_EQ(gLog[0].substr(gLog[0].find(' ') + 1), "Rock ContactBegin Hero#tHero");
    EXPECT_NEAR(w[0]->worldPosition().y, 1.0f, 0.05f);  // resting on the box's top
    EXPECT_NEAR(w[1]->worldPosition().y, 0.0f, 1e-6f);  // the kinematic box is not pushed
}

TEST(PhysicsContacts, ClearDropsEverythingWithoutEnds) {
    TinyScene w({circleA(), boxB()});
    w.step();
    gLog.clear();
    // Must come before the move. Were the pair still remembered, pulling A away to x = 50 would
    // produce two end lines in the next step.
    w.e.physics().clear();
    w[0]->setWorldPosition({50, 0, 0});  // apart: a remembered pair would now end
    w.steps(2);
    EXPECT_TRUE(gLog.empty());
}

// ---- motion ------------------------------------------------------------------------------

TEST(PhysicsMotion, GravityScaleAndFreezeHorizontal) {
    TinyScene w({with(ObjDesc{"One"}, [](ObjDesc& d) { d.pos = {-5, 0}; }),
             with(ObjDesc{"Twenty"}, [](ObjDesc& d) { d.pos = {5, 0}; })});
    Body* one = w[0]->body();
    Body* twenty = w[1]->body();
    one->setGravityScale(1);
    twenty->setGravityScale(20);
    twenty->setFreezeX(true);
    twenty->setVelocity({4, 0});  // frozen: the sideways push must not move it
    // Sets a depth that the 2D simulation does not know about; the position written back after the
    // steps must still carry the 7.
    w[1]->setLocalPosition({5, 0, 7});
    const int n = 10;
    w.steps(n);
    // Velocity is updated before position, so step k moves by g dt^2 k. Ten steps give 9.81 *
    // 0.0004 * 55, about 0.216, and a gravity scale of 20 gives about 4.32.
    const float dropOne = -w[0]->worldPosition().y;
    const float dropTwenty = -w[1]->worldPosition().y;
    // Semi-implicit Euler: g dt^2 n(n+1)/2.
    EXPECT_NEAR(dropOne, 9.81f * 0.02f * 0.02f * n * (n + 1) / 2, 1e-4f);
    EXPECT_NEAR(dropTwenty / dropOne, 20.0f, 0.01f);
    EXPECT_EQ(w[1]->worldPosition().x, 5.0f);
    EXPECT_EQ(w[1]->worldPosition().z, 7.0f);  // depth is kept
    EXPECT_EQ(twenty->velocity().x, 0.0f);
    EXPECT_NEAR(twenty->velocity().y, -9.81f * 20 * 0.02f * n, 1e-2f);
    EXPECT_EQ(w[0]->worldPosition().x, -5.0f);
}

TEST(PhysicsMotion, FrozenBodyIsNotPushedSideways) {
    // A circle overlapping a box to its right is pushed left, unless its x is frozen.
    for (bool frozen : {false, true}) {
        SCOPED_TRACE(frozen ? "frozen" : "free");
        TinyScene w({circleA(), boxB()});
        w[0]->body()->setFreezeX(frozen);
        w.steps(10);
        if (frozen) {
            // Compared exactly: a frozen x must not drift even by a rounding error while the
            // overlap is being resolved.
            EXPECT_EQ(w[0]->worldPosition().x, 0.0f);
            EXPECT_EQ(w[0]->body()->velocity().x, 0.0f);
        } else {
            EXPECT_LT(w[0]->worldPosition().x, -0.05f);
        }
        // Holds in both runs, so the frozen body stayed in place despite a contact and not for
        // want of one.
        EXPECT_FALSE(gLog.empty());
    }
}

TEST(PhysicsMotion, BodyWithItsCollidersOffStillFalls) {
    // The hero's game-over drop: collider off, made dynamic, gravity 20, frozen sideways.
    TinyScene w({with(ObjDesc{"Hero"}, [](ObjDesc& d) {
        d.kind = Kinematic;
        d.shape = Collider::Box;
        d.pos = {1.5f, 0};
    })});
    // Lets the world make the body as a kinematic one first, so the changes below act on a body
    // already in use.
    w.step();
    EXPECT_EQ(w[0]->worldPosition().y, 0.0f);  // kinematic, no velocity
    w[0]->colliders()[0]->setEnabled(false);
    Body* b = w[0]->body();
    b->setKinematic(false);
    b->setFreezeX(true);
    b->setGravityScale(20);
    w.steps(10);
    // Gravity scale 20 over ten steps drops it about 4.32. A body left without an enabled collider
    // must still have mass to fall like this.
    EXPECT_LT(w[0]->worldPosition().y, -4.0f);
    EXPECT_EQ(w[0]->worldPosition().x, 1.5f);
}

TEST(PhysicsMotion, VelocityMovesTheObjectAndReadsBack) {
    struct Row {
        Kind kind;
        Vec2 v;
    };
    for (Row row : {Row{Dynamic, {0, -5}}, Row{Dynamic, {3, 2}}, Row{Kinematic, {-2, -6}}}) {
        SCOPED_TRACE(row.kind == Dynamic ? "dynamic" : "kinematic");
        TinyScene w({with(ObjDesc{"Rock"}, [&](ObjDesc& d) {
            d.kind = row.kind;
            d.pos = {1, 2};
        })});
        w[0]->body()->setVelocity(row.v);
        w.steps(10);  // 0.2 s
        // Ten steps last 0.2 s: with velocity (3, 2) the object goes from (1, 2) to (1.6, 2.4).
        EXPECT_NEAR(w[0]->worldPosition().x, 1 + row.v.x * 0.2f, 1e-4f);
        EXPECT_NEAR(w[0]->worldPosition().y, 2 + row.v.y * 0.2f, 1e-4f);
        EXPECT_NEAR(w[0]->body()->velocity().x, row.v.x, 1e-4f);
        EXPECT_NEAR(w[0]->body()->velocity().y, row.v.y, 1e-4f);
        // The velocity written before the steps has been taken over by the body, so the flag is
        // down again.
        EXPECT_FALSE(w[0]->body()->velocityDirty_);
        // A script moving the object teleports the body; motion goes on from there.
        w[0]->setWorldPosition({-4, 0, 0});
        // The velocity outlives the teleport: for (3, 2) this single step leads from (-4, 0) to
        // (-3.94, 0.04).
        w.step();
        EXPECT_NEAR(w[0]->worldPosition().x, -4 + row.v.x * 0.02f, 1e-4f);
        EXPECT_NEAR(w[0]->worldPosition().y, row.v.y * 0.02f, 1e-4f);
    }
}

TEST(PhysicsMotion, ChildOfAScaledParentMovesInWorldUnits) {
    TinyScene w({with(ObjDesc{"Scaler"}, [](ObjDesc& d) {
                 d.kind = Static;
                 d.pos = {0, 10};
                 d.scale = {2, 2, 1};
             }),
             with(ObjDesc{"Rock"}, [](ObjDesc& d) { d.pos = {0, -10}; })});
    w[1]->setParent(w[0]);  // keeps world position (0, -10)
    w[1]->body()->setVelocity({0, -5});
    w.steps(10);
    EXPECT_NEAR(w[1]->worldPosition().y, -11.0f, 1e-4f);
    // The parent stands at y = 10 with scale 2, so world -11 is local (-11 - 10) / 2 = -10.5. The
    // body moved one world unit, which is half a local unit.
    EXPECT_NEAR(w[1]->localPosition().y, -10.5f, 1e-4f);
}

// A collider reshaped in place (its fields written directly, or its object's scale changed)
// after the world has made its fixture: the next step meets the new shape. Two triggers a
// little apart come to overlap.
TEST(PhysicsContacts, AColliderReshapedInPlaceMeetsTheWorldAtTheNextStep) {
    struct Row {
        const char* title;
        std::function<void(TinyScene&)> change;
    };
    // Each change closes the gap of 0.2 on its own. A's right edge goes from 0.5 to 0.8 by radius
    // or offset and to 0.75 by scale, past B's edge at 0.7. B's left edge goes to 0.4 as a wider
    // box and to 0.45 as a circle.
    const Row rows[] = {
        {"radius written", [](TinyScene& w) { w[0]->colliders()[0]->radius = 0.8f; }},
        {"box size written", [](TinyScene& w) { w[1]->colliders()[0]->size = {1.6f, 1}; }},
        {"offset written", [](TinyScene& w) { w[0]->colliders()[0]->offset = {0.3f, 0}; }},
        {"object scaled", [](TinyScene& w) { w[0]->setLocalScale({1.5f, 1.5f, 1}); }},
        {"shape switched", [](TinyScene& w) { w[1]->colliders()[0]->shape = Collider::Circle; w[1]->colliders()[0]->radius = 0.75f; }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.title);
        // A: circle radius 0.5 at 0; B: box 1 x 1 at 1.2 (its left edge at 0.7): 0.2 apart.
        TinyScene w({with(circleA(), [](ObjDesc& d) { d.trigger = true; }), with(boxB(1.2f), [](ObjDesc& d) {
                         d.trigger = true;
                     })});
        // Three steps without contact make sure the fixtures exist in their old shape, so the
        // change has to reach a fixture already made.
        w.steps(3);
        EXPECT_TRUE(gLog.empty());
        r.change(w);
        w.steps(2);
        ASSERT_FALSE(gLog.empty());
        // Step 4 is the first after the change; a shape picked up one step late would be logged
        // with 5.
        EXPECT_EQ(gLog.front(), "4 A TriggerBegin B#tB");
    }
}

// A kinematic body standing still and touching nothing sleeps through steps, which must change
// nothing Box2D works out. The same scripted scene runs with and without that, and after every
// step every body, fixture, contact and the broadphase tree are compared bit for bit, with the
// objects' positions, velocities and callbacks: a hero and its two push boxes (children) that
// stand, turn, slide on their velocity and stop, stand at a coordinate or an angle of -0, rocks
// that land on them and rest there, two touching rocks landing on a kinematic box made after
// them, which later turns dynamic and back.
TEST(PhysicsSleep, StillKinematicBodiesSleepingChangesNothing) {
    // What one pass leaves for comparison: a text snapshot per step, the callback log, and two
    // counts that show whether sleeping took place.
    struct Run {
        std::vector<std::string> states;
        std::vector<std::string> callbacks;
        int maxAsleep = 0;
        int stepsWithSleep = 0;
    };
    // Plays the whole scene in a new engine. The flag is the one difference between passes, and
    // the script below depends on the step index alone, so both passes get the same input.
    auto run = [](bool sleep) {
        Engine e{EngineConfig{}};
        gLog.clear();
        gStep = 0;
        gReact = nullptr;
        // Filled by make in creation order: 0 is the hero, 1 and 2 its push boxes, 3 to 6 the
        // rocks R1 to R4, and 7 is Late. The index loops below rely on this order.
        std::vector<GameObject*> o;
        e.registerScene("rest", [&](Engine& en) {
            auto make = [&](const char* name, Kind kind, int shape, Vec2 pos, GameObject* parent = nullptr) {
                GameObject* g = en.createObject(name, parent);
                g->setTag(std::string("t") + name);
                g->setLocalPosition({pos.x, pos.y, 0});
                Body& b = g->addBody();
                b.setKinematic(kind == Kinematic);
                b.setGravityScale(0);
                Collider& c = g->addCollider(shape);
                if (shape == Collider::Circle) c.radius = 0.23f;
                g->addScript<PhysicsProbe>();
                o.push_back(g);
                return g;
            };
            GameObject* hero = make("Hero", Kinematic, Collider::Box, {1.3f, -2.5f});
            hero->colliders()[0]->size = {0.56f, 0.66f};
            hero->setLocalScale({1.15f, 1.15f, 1});
            hero->setLocalRotation(2);
            make("Push1", Kinematic, Collider::Box, {-0.76f, 0.1f}, hero)->colliders()[0]->size = {0.28f, 0.3f};
            make("Push2", Kinematic, Collider::Box, {-0.76f, 0.4f}, hero)->colliders()[0]->size = {0.28f, 0.3f};
            make("R1", Dynamic, Collider::Circle, {0.43f, 1.0f})->body()->setVelocity({0, -4});
            make("R2", Dynamic, Collider::Circle, {2.6f, 1.0f})->body()->setVelocity({0, -3});
            // Starts 0.46 above R2, twice the radius of 0.23, so the two rocks touch from the
            // start and fall at the same speed.
            make("R3", Dynamic, Collider::Circle, {2.6f, 1.46f})->body()->setVelocity({0, -3});
            GameObject* r4 = make("R4", Dynamic, Collider::Circle, {1.35f, 2.0f});
            r4->body()->setGravityScale(1);
            for (size_t i = 3; i < 6; ++i) o[i]->body()->setFreezeX(true);
            GameObject* late = make("Late", Kinematic, Collider::Box, {2.6f, -1.0f});
            late->setLocalRotation(-3);
            late->setActive(false);
        });
        // Set before the scene loads, so the choice holds from the first step.
        e.physics().setStillBodiesSleep(sleep);
        e.loadScene("rest");
        GameObject* hero = o[0];
        GameObject* late = o[7];
        Run out;
        // Steps without an entry here leave the hero standing, which gives the still bodies time
        // to sleep; the entries then disturb them by rotation, velocity, position or body kind.
        for (int k = 0; k < 230; ++k) {
            if (k == 30) late->setActive(true);  // its body is made after the rocks'
            if (k >= 40 && k < 100) hero->setLocalRotation(2.5f * std::sin(static_cast<float>(k) * 0.15f));
            // Ten steps at -6 carry the hero 1.2 down, on its velocity alone, before the zero
            // stops it.
            if (k == 100) hero->body()->setVelocity({0, -6});
            if (k == 110) hero->body()->setVelocity({0, 0});
            if (k >= 150 && k < 160) hero->setLocalPosition({1.3f - 0.12f * static_cast<float>(k - 149), -3.5f, 0});
            // Coordinates and an angle of -0, one at a time: a step of Box2D makes them +0.
            if (k == 160) hero->setLocalPosition({-0.0f, -3.5f, 0});
            if (k == 163) hero->setLocalPosition({1.3f, -0.0f, 0});
            if (k == 166) {
                hero->setLocalPosition({1.3f, 5, 0});
                hero->setLocalRotation(-0.0f);
            }
            if (k == 169) hero->setLocalRotation(2);
            if (k == 175) late->body()->setKinematic(false);
            if (k == 185) {
                late->body()->setKinematic(true);
                // A kinematic body keeps moving on its velocity, so whatever it picked up while
                // dynamic has to be cleared for it to stand still again.
                late->body()->setVelocity({0, 0});
            }
            ++gStep;
            e.physics().step(e, 0.02f);
            std::string s = e.physics().box2dState();
            for (GameObject* g : o) {
                const Vec3 p = g->worldPosition();
                const Vec2 v = g->body()->velocity();
                char buf[160];
                // %a writes a float exactly, in hexadecimal, so a difference in the last bit
                // shows. It also tells -0 from +0, which a comparison with == would treat as
                // equal.
                std::snprintf(buf, sizeof buf, "%s %a %a %a %a %a\n", g->name().c_str(), p.x, p.y, g->worldRotation(), v.x, v.y);
                s += buf;
            }
            out.states.push_back(s);
            const int asleep = e.physics().sleepingBodies();
            out.maxAsleep = std::max(out.maxAsleep, asleep);
            out.stepsWithSleep += asleep > 0 ? 1 : 0;
        }
        // Copied out because the next pass clears the shared log.
        out.callbacks = gLog;
        return out;
    };
    const Run awake = run(false), resting = run(true);
    EXPECT_EQ(awake.maxAsleep, 0);
    // Guards the comparison itself: if nothing ever slept, the two passes would agree without
    // proving anything.
    EXPECT_GE(resting.maxAsleep, 3);  // the hero and both push boxes at once
    EXPECT_GE(resting.stepsWithSleep, 100);
    EXPECT_FALSE(resting.callbacks.empty());
    EXPECT_EQ(resting.callbacks, awake.callbacks);
    ASSERT_EQ(resting.states.size(), awake.states.size());
    // Stops at the first step that differs, since later differences would mostly follow from it.
    // The index plus one matches gStep.
    for (size_t i = 0; i < awake.states.size(); ++i) ASSERT_EQ(resting.states[i], awake.states[i]) << "after step " << i + 1;
}

