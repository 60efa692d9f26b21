// State machines: triggers, clip-end and any-state transitions, direct plays, events in time
// order across long frames and loop passes, root motion, curves on children and UI parts, and
// scaled versus unscaled updates driven by the engine.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/animation/Animator.h"
#include "platform/engine/Engine.h"
#include "platform/core/Registry.h"
#include "platform/graphics/Renderer.h"
#include "platform/physics/Physics.h"
#include "platform/ui/UI.h"

using namespace eng;

namespace {

std::vector<std::string> gEvents;

// Logs every event as "Method@State"; a few methods also act on the state machine.
class AnimProbe : public Script {
public:
    static constexpr const char* kClassName = "AnimProbe";
    void log(const char* m) { gEvents.push_back(std::string(m) + "@" + gameObject().animator()->currentStateName()); }
    void A() { log("A"); }
    void B() { log("B"); }
    void C() { log("C"); }
    void End() { log("End"); }
    void PlayOther() { log("PlayOther"); gameObject().animator()->play("Other"); }
    void SwitchOff() { log("SwitchOff"); gameObject().setActive(false); }
    void FireGo() { log("FireGo"); gameObject().animator()->setTrigger("go"); }
    void RootOn() { gameObject().animator()->applyRootMotion = true; }
    void RootOff() { gameObject().animator()->applyRootMotion = false; }
    void Mark() { gAfter.push_back(gameObject().animator()->timeAfterEvent()); }
    static inline std::vector<float> gAfter;  // timeAfterEvent() at each Mark
};
ZUNDO_SCRIPT(AnimProbe) {
    r.method("A", &AnimProbe::A)
        .method("B", &AnimProbe::B)
        .method("C", &AnimProbe::C)
        .method("End", &AnimProbe::End)
        .method("PlayOther", &AnimProbe::PlayOther)
        .method("SwitchOff", &AnimProbe::SwitchOff)
        .method("FireGo", &AnimProbe::FireGo)
        .method("RootOn", &AnimProbe::RootOn)
        .method("RootOff", &AnimProbe::RootOff)
        .method("Mark", &AnimProbe::Mark);
}
// A second script on the same object that answers only "A".
class AnimEcho : public Script {
public:
    static constexpr const char* kClassName = "AnimEcho";
    void A() { gEvents.push_back("echo.A"); }
};
ZUNDO_SCRIPT(AnimEcho) { r.method("A", &AnimEcho::A); }

std::shared_ptr<const Clip> clip(float length, std::vector<AnimEvent> events, std::vector<Curve> curves = {}) {
    auto c = std::make_shared<Clip>();
    c->length = length;
    c->events = std::move(events);
    c->curves = std::move(curves);
    return c;
}
Curve curve(std::string path, AnimProperty p, std::vector<Keyframe> keys) {
    Curve c;
    c.path = std::move(path);
    c.property = p;
    c.keys = std::move(keys);
    return c;
}

struct StateDef {
    std::string name;
    std::shared_ptr<const Clip> clip;
    bool loop = false;
};
struct TransDef {
    std::string from, to, trigger;
    bool atEnd = false;
};

std::shared_ptr<Controller> machine(std::vector<StateDef> states, std::vector<TransDef> trans,
                                    std::vector<std::string> triggers = {"go", "hit"}) {
    auto c = std::make_shared<Controller>();
    c->name = "test";
    c->triggers = std::move(triggers);
    for (auto& s : states) {
        AnimState st;
        st.name = s.name;
        st.clip = s.clip;
        st.loop = s.loop;
        c->states.push_back(st);
    }
    for (auto& t : trans) {
        Transition tr;
        tr.from = t.from == "*" ? -1 : c->findState(t.from);
        tr.to = c->findState(t.to);
        tr.trigger = t.trigger;
        tr.atEnd = t.atEnd;
        c->transitions.push_back(tr);
    }
    return c;
}

class AnimatorTest : public ::testing::Test {
protected:
    AnimatorTest() : engine(EngineConfig{}) { gEvents.clear(); }

    // An active object with the probe scripts and a state machine; children named in `kids`.
    Animator& make(std::shared_ptr<const Controller> c, std::vector<std::string> kids = {}) {
        obj = engine.createObject("Hero");
        obj->addScript<AnimProbe>();
        obj->addScript<AnimEcho>();
        for (auto& k : kids) engine.createObject(k, obj);
        Animator& a = obj->addAnimator();
        a.owner = obj;
        a.setController(std::move(c));
        engine.startTree(obj);
        return a;
    }

    Engine engine;
    GameObject* obj = nullptr;
};

using Log = std::vector<std::string>;

TEST_F(AnimatorTest, TriggerFiresItsTransitionOnceAndIsConsumed) {
    Animator& a = make(machine({{"Idle", clip(1, {}), true}, {"Walk", clip(0.5f, {{0, "A"}})}},
                               {{"Idle", "Walk", "go"}, {"Walk", "Idle", "", true}}));
    a.update(0.1f);
    EXPECT_EQ(a.currentStateName(), "Idle");
    a.setTrigger("go");
    EXPECT_TRUE(a.isTriggerSet("go"));
    a.update(0.1f);
    EXPECT_EQ(a.currentStateName(), "Walk");
    EXPECT_FALSE(a.isTriggerSet("go"));
    a.update(0.6f);  // the walk ends and goes back to idle ...
    EXPECT_EQ(a.currentStateName(), "Idle");
    a.update(0.6f);  // ... and stays there: the trigger was used up
    EXPECT_EQ(a.currentStateName(), "Idle");
    EXPECT_EQ(gEvents, (Log{"A@Walk", "echo.A"}));
}

TEST_F(AnimatorTest, TriggerWithoutTransitionLingersUntilResetOrUsed) {
    auto c = machine({{"Rest", nullptr}, {"Idle", clip(1, {}), true}, {"Walk", clip(1, {})}}, {{"Idle", "Walk", "go"}});
    {
        Animator& a = make(c);
        a.setTrigger("go");
        for (int i = 0; i < 5; ++i) a.update(0.2f);
        EXPECT_EQ(a.currentStateName(), "Rest");
        EXPECT_TRUE(a.isTriggerSet("go"));
        a.play("Idle");
        a.update(0.1f);  // the lingering trigger is taken as soon as a transition uses it
        EXPECT_EQ(a.currentStateName(), "Walk");
        EXPECT_FALSE(a.isTriggerSet("go"));
    }
    {
        Animator& a = make(c);
        a.setTrigger("go");
        a.update(0.2f);
        a.resetTrigger("go");
        EXPECT_FALSE(a.isTriggerSet("go"));
        a.play("Idle");
        a.update(0.1f);
        EXPECT_EQ(a.currentStateName(), "Idle");
    }
    {
        // Two set, one reset, one set twice and reset once: the other still fires.
        auto two = machine({{"Idle", clip(1, {}), true}, {"Walk", clip(1, {})}, {"Run", clip(1, {})}},
                           {{"Idle", "Walk", "go"}, {"Idle", "Run", "run"}}, {"go", "run"});
        Animator& a = make(two);
        a.update(0.1f);
        a.setTrigger("run");
        a.setTrigger("go");
        a.setTrigger("go");
        a.resetTrigger("go");
        a.resetTrigger("go");
        a.update(0.1f);
        EXPECT_EQ(a.currentStateName(), "Run");
    }
}

TEST_F(AnimatorTest, LongFramePassesThroughShortStatesFiringEventsInOrder) {
    // Each clip-end event fires before the clip-end transition; the leftover time flows on.
    Animator& a = make(machine({{"S1", clip(0.2f, {{0, "A"}, {0.2f, "End"}})},
                                {"S2", clip(0.2f, {{0, "B"}, {0.1f, "C"}, {0.2f, "End"}})},
                                {"S3", clip(1.0f, {{0, "A"}, {0.5f, "C"}})}},
                               {{"S1", "S2", "", true}, {"S2", "S3", "", true}}));
    a.update(0.55f);
    EXPECT_EQ(gEvents, (Log{"A@S1", "echo.A", "End@S1", "B@S2", "C@S2", "End@S2", "A@S3", "echo.A"}));
    EXPECT_EQ(a.currentStateName(), "S3");
    EXPECT_NEAR(a.stateTime(), 0.15f, 1e-4f);
    a.update(0.35f);
    EXPECT_EQ(gEvents.back(), "C@S3");
}

TEST_F(AnimatorTest, LoopingClipFiresItsEventsEveryPass) {
    Animator& a = make(machine({{"Loop", clip(0.5f, {{0, "B"}, {0.25f, "C"}}), true}}, {}));
    a.update(1.375f);  // passes start at 0, 0.5 and 1.0
    EXPECT_EQ(gEvents, (Log{"B@Loop", "C@Loop", "B@Loop", "C@Loop", "B@Loop", "C@Loop"}));
    gEvents.clear();
    a.update(0.0625f);  // nothing due
    EXPECT_TRUE(gEvents.empty());
    a.update(0.0625f);  // 1.5: a new pass starts
    EXPECT_EQ(gEvents, (Log{"B@Loop"}));
}

TEST_F(AnimatorTest, ClipEndTransitionOfALoopWaitsForTheEndOfAPassAndItsTrigger) {
    Animator& a = make(machine({{"Loop", clip(0.5f, {}), true}, {"Next", clip(1, {})}},
                               {{"Loop", "Next", "go", true}}));
    a.update(0.7f);  // the first pass ends without the trigger: go on looping
    EXPECT_EQ(a.currentStateName(), "Loop");
    a.setTrigger("go");
    a.update(0.1f);  // set, but the pass is not over
    EXPECT_EQ(a.currentStateName(), "Loop");
    a.update(0.3f);  // pass ends at 1.0 with the trigger set: 0.1 s goes into the next state
    EXPECT_EQ(a.currentStateName(), "Next");
    EXPECT_NEAR(a.stateTime(), 0.1f, 1e-4f);
    EXPECT_FALSE(a.isTriggerSet("go"));
}

// A trigger that waits for a state to take it (a tap made during a hop, for the next hop)
// fires the moment that state is entered, also when that happens inside a long frame: the next
// hop starts where the last one ended, not at the frame's end. A trigger set by this frame's
// scripts, after the last update, came with the frame's input and fires at the frame's end.
TEST(AnimatorWaitingTriggers, AWaitingTriggerFiresTheMomentItsStateIsEnteredWhateverTheFrames) {
    const std::vector<std::pair<const char*, std::vector<float>>> rates = {
        {"30 Hz", {1 / 30.f}}, {"60 Hz", {1 / 60.f}}, {"120 Hz", {1 / 120.f}},
        {"jittery", {1 / 60.f, 0.041f, 1 / 144.f, 1 / 30.f, 0.06f, 1 / 90.f, 0.008f}},
        {"hitch", {1 / 60.f, 0.2f}},
    };
    constexpr float kHop = 0.455f;
    for (bool waiting : {true, false})
        for (const auto& [name, dts] : rates) {
            SCOPED_TRACE(std::string(waiting ? "set during the hop, " : "set in the frame the hop ends, ") + name);
            Engine engine{EngineConfig{}};
            GameObject* o = engine.createObject("Hero");
            Animator& a = o->addAnimator();
            a.owner = o;
            a.setController(machine({{"Hop", clip(kHop, {})}, {"Climb", clip(2, {}), true}},
                                    {{"Hop", "Climb", "", true}, {"Climb", "Hop", "go"}}));
            engine.startTree(o);
            size_t i = 0;
            auto next = [&] { return dts[i % dts.size()]; };
            // The hop starts with the first frame, at game time 0.
            while (engine.gameTime() + next() < kHop - 0.1) engine.runFrame(dts[i++ % dts.size()]);
            if (waiting) a.setTrigger("go");
            while (engine.gameTime() + next() < kHop) engine.runFrame(dts[i++ % dts.size()]);
            if (!waiting) a.setTrigger("go");
            engine.runFrame(dts[i++ % dts.size()]);  // the frame in which the hop ends
            ASSERT_GT(engine.gameTime(), kHop);
            EXPECT_EQ(a.currentStateName(), "Hop");
            EXPECT_FALSE(a.isTriggerSet("go"));
            const float since = waiting ? float(engine.gameTime()) - kHop : 0.0f;
            EXPECT_NEAR(a.stateTime(), since, 1e-4f);
        }
}

TEST_F(AnimatorTest, OwnTransitionsComeBeforeAnyStateOnesWhateverTheFileOrder) {
    auto c = machine({{"X", clip(1, {})}, {"Y", clip(1, {})}, {"Z", clip(1, {})}, {"W", clip(1, {})}},
                     {{"*", "Z", "go"}, {"X", "Y", "go"}, {"*", "W", "go"}});
    Animator& a = make(c);
    a.setTrigger("go");
    a.update(0.1f);
    EXPECT_EQ(a.currentStateName(), "Y");
    a.setTrigger("go");  // Y has none of its own: the first any-state transition in file order
    a.update(0.1f);
    EXPECT_EQ(a.currentStateName(), "Z");
}

TEST_F(AnimatorTest, DirectPlayReplacesFromTheStartAtTheNextUpdate) {
    Animator& a = make(machine({{"Walk", clip(1, {{0, "A"}, {0.5f, "C"}})}, {"Other", clip(1, {{0, "B"}})}},
                               {{"*", "Other", "hit"}}));
    a.update(0.4f);
    a.play("Walk");  // the same state again starts over
    EXPECT_EQ(a.currentStateName(), "Walk");
    a.update(0.2f);
    EXPECT_NEAR(a.stateTime(), 0.2f, 1e-4f);
    a.play("Other");
    EXPECT_EQ(a.currentStateName(), "Walk");  // takes effect at the next update
    a.update(0.05f);
    EXPECT_EQ(a.currentStateName(), "Other");
    EXPECT_EQ(gEvents, (Log{"A@Walk", "echo.A", "A@Walk", "echo.A", "B@Other"}));
}

TEST_F(AnimatorTest, EventsThatReplaceTheStateOrSwitchTheObjectOffStopTheUpdate) {
    auto c = machine({{"Walk", clip(1, {{0.1f, "PlayOther"}, {0.2f, "C"}, {0.3f, "SwitchOff"}, {0.4f, "End"}})},
                      {"Other", clip(1, {{0, "B"}, {0.5f, "C"}})}},
                     {});
    {
        Animator& a = make(c);
        a.update(0.5f);
        EXPECT_EQ(gEvents, (Log{"PlayOther@Walk"}));
        a.update(0.1f);
        EXPECT_EQ(a.currentStateName(), "Other");
        EXPECT_EQ(gEvents, (Log{"PlayOther@Walk", "B@Other"}));
    }
    gEvents.clear();
    {
        auto c2 = machine({{"Walk", clip(1, {{0.2f, "C"}, {0.3f, "SwitchOff"}, {0.4f, "End"}})}}, {});
        Animator& a = make(c2);
        a.update(0.5f);
        EXPECT_EQ(gEvents, (Log{"C@Walk", "SwitchOff@Walk"}));
        EXPECT_FALSE(obj->activeSelf());
        (void)a;
    }
}

TEST_F(AnimatorTest, TriggerSetByAnEventCanFireInTheSameUpdate) {
    Animator& a = make(machine({{"Leap", clip(0.5f, {{0.5f, "FireGo"}})}, {"Climb", clip(1, {{0, "A"}}), true}},
                               {{"Leap", "Climb", "go"}}));
    a.update(0.6f);
    EXPECT_EQ(a.currentStateName(), "Climb");
    EXPECT_EQ(gEvents, (Log{"FireGo@Leap", "A@Climb", "echo.A"}));
}

// Root motion: x 0 -> 2 over 0.5 s on the object itself.
std::shared_ptr<Controller> rootMachine(bool loop) {
    return machine({{"Leap", clip(0.5f, {}, {curve("", AnimProperty::PositionX, {{0, 0}, {0.5f, 2}}),
                                              curve("", AnimProperty::PositionY, {{0, 0}, {0.25f, 1}, {0.5f, 0}})}),
                     loop},
                    {"Far", clip(0.5f, {}, {curve("", AnimProperty::PositionX, {{0, 10}, {0.5f, 11}})})}},
                   {{"Leap", "Far", "go"}});
}

TEST_F(AnimatorTest, RootMotionMovesFromWhereTheObjectStands) {
    Animator& a = make(rootMachine(false));
    obj->setLocalPosition({5, 3, 0});
    a.applyRootMotion = true;
    a.update(0.25f);
    EXPECT_NEAR(obj->localPosition().x, 6, 1e-4f);
    EXPECT_NEAR(obj->localPosition().y, 4, 1e-4f);
    a.update(0.5f);  // clamps at the clip's end
    EXPECT_NEAR(obj->localPosition().x, 7, 1e-4f);
    EXPECT_NEAR(obj->localPosition().y, 3, 1e-4f);
    // A new state restarts the baseline: its curve starting at 10 does not jump the object.
    a.setTrigger("go");
    a.update(0.0f);
    EXPECT_EQ(a.currentStateName(), "Far");
    a.update(0.25f);
    EXPECT_NEAR(obj->localPosition().x, 7.5f, 1e-4f);
}

TEST_F(AnimatorTest, RootMotionOffLeavesTheObjectStill) {
    Animator& a = make(rootMachine(true));
    obj->setLocalPosition({5, 3, 0});
    a.update(0.3f);
    a.update(0.6f);
    EXPECT_EQ(obj->localPosition(), (Vec3{5, 3, 0}));
}

// A clip that moves its object along one axis only (from 0) moves it along that one.
TEST_F(AnimatorTest, RootMotionAlongOneAxisMovesThatAxis) {
    Animator& a = make(machine({{"Rise", clip(0.5f, {}, {curve("", AnimProperty::PositionY, {{0, 0}, {0.5f, 1}})})},
                                {"Slide", clip(0.5f, {}, {curve("", AnimProperty::PositionX, {{0, 0}, {0.5f, 2}})})}},
                               {{"Rise", "Slide", "go"}}));
    obj->setLocalPosition({5, 3, 0});
    a.applyRootMotion = true;
    a.update(0.25f);
    EXPECT_NEAR(obj->localPosition().x, 5, 1e-4f);
    EXPECT_NEAR(obj->localPosition().y, 3.5f, 1e-4f);
    a.setTrigger("go");
    a.update(0.0f);
    EXPECT_EQ(a.currentStateName(), "Slide");
    a.update(0.25f);
    EXPECT_NEAR(obj->localPosition().x, 6, 1e-4f);
    EXPECT_NEAR(obj->localPosition().y, 3.5f, 1e-4f);
}

TEST_F(AnimatorTest, RootMotionAcrossLoopPassesAddsEveryPass) {
    Animator& a = make(rootMachine(true));
    a.applyRootMotion = true;
    a.update(1.125f);  // two full passes (+2 each) and a quarter of the third (+0.5)
    EXPECT_NEAR(obj->localPosition().x, 4.5f, 1e-4f);
    EXPECT_NEAR(obj->localPosition().y, 0.5f, 1e-4f);
}

TEST_F(AnimatorTest, RootMotionSwitchedByEventsAppliesOnlyWhileOn) {
    Animator& a = make(machine({{"Leap", clip(1, {{0.25f, "RootOn"}, {0.75f, "RootOff"}},
                                             {curve("", AnimProperty::PositionX, {{0, 0}, {1, 4}})})}},
                               {}));
    a.update(1.0f);  // only the middle half (x 1 -> 3) moves the object
    EXPECT_NEAR(obj->localPosition().x, 2, 1e-4f);
}

TEST_F(AnimatorTest, CurvesDriveChildrenAndTheirActiveFlag) {
    Animator& a = make(machine({{"Wave", clip(1, {}, {curve("Arm", AnimProperty::Active, {{0, 1}, {0.25f, 0}, {0.5f, 1}}),
                                                     curve("Arm", AnimProperty::Rotation, {{0, 0}, {1, 90}}),
                                                     curve("Arm/Hand", AnimProperty::ScaleX, {{0, 1}, {1, 3}}),
                                                     curve("Arm/Hand", AnimProperty::ScaleY, {{0, 2}}),
                                                     curve("Arm", AnimProperty::PositionY, {{0, 0}, {1, -1}})})}},
                               {}),
                       {"Arm"});
    GameObject* arm = obj->findChild("Arm");
    GameObject* hand = engine.createObject("Hand", arm);
    a.bindEvents();
    engine.startTree(hand);
    struct Step { float dt; bool active; float rot; };
    const Step steps[] = {{0.1f, true, 9}, {0.2f, false, 27}, {0.3f, true, 54}, {0.9f, true, 90}};
    for (const Step& s : steps) {
        a.update(s.dt);
        EXPECT_EQ(arm->activeSelf(), s.active) << "after +" << s.dt;
        EXPECT_NEAR(arm->localRotation(), s.rot, 1e-3f);
    }
    EXPECT_NEAR(hand->localScale().x, 3, 1e-4f);
    EXPECT_NEAR(hand->localScale().y, 2, 1e-4f);
    EXPECT_NEAR(arm->localPosition().y, -1, 1e-4f);
    EXPECT_EQ(obj->localPosition(), (Vec3{}));  // no root motion, and nothing else touched the object
}

TEST_F(AnimatorTest, ColoursGoToTheSpriteElseTheLabelElseTheImage) {
    auto c = machine({{"Tint", clip(1, {}, {curve("S", AnimProperty::ColorR, {{0, 0.5f}}),
                                            curve("T", AnimProperty::ColorG, {{0, 0.25f}}),
                                            curve("I", AnimProperty::ColorB, {{0, 0.75f}}),
                                            curve("I", AnimProperty::Alpha, {{0, 0}, {1, 1}}),
                                            curve("I", AnimProperty::Fill, {{0, 1}, {1, 0}}),
                                            curve("ST", AnimProperty::Alpha, {{0, 0.1f}}),
                                            curve("I", AnimProperty::PositionX, {{0, 0}, {1, 100}})})}},
                     {});
    Animator& a = make(c, {"S", "T", "I", "ST"});
    obj->findChild("S")->addRenderer();
    obj->findChild("T")->addText();
    GameObject* img = obj->findChild("I");
    img->addImage();
    img->addRect().owner = img;
    GameObject* st = obj->findChild("ST");
    st->addRenderer();
    st->addText();
    a.update(0.5f);
    EXPECT_FLOAT_EQ(obj->findChild("S")->renderer()->color.r, 0.5f);
    EXPECT_FLOAT_EQ(obj->findChild("T")->text()->color.g, 0.25f);
    EXPECT_FLOAT_EQ(img->image()->color.b, 0.75f);
    EXPECT_NEAR(img->image()->color.a, 0.5f, 1e-4f);
    EXPECT_NEAR(img->image()->fill, 0.5f, 1e-4f);
    EXPECT_NEAR(img->rect()->anchoredPosition().x, 50, 1e-3f);  // UI elements move their anchored position
    EXPECT_FLOAT_EQ(st->renderer()->color.a, 0.1f);
    EXPECT_FLOAT_EQ(st->text()->color.a, 1.0f);  // the sprite wins over the label
}

TEST_F(AnimatorTest, UnscaledMachinesRunAtTimeScaleZeroScaledOnesDoNot) {
    auto c = machine({{"Run", clip(10, {})}}, {});
    GameObject* scaled = engine.createObject("Scaled");
    GameObject* unscaled = engine.createObject("Unscaled");
    for (GameObject* o : {scaled, unscaled}) {
        Animator& a = o->addAnimator();
        a.owner = o;
        a.setController(c);
        engine.startTree(o);
    }
    unscaled->animator()->updateMode = Animator::UpdateMode::Unscaled;
    engine.setTimeScale(0);
    for (int i = 0; i < 5; ++i) engine.runFrame(0.1f);
    EXPECT_NEAR(unscaled->animator()->stateTime(), 0.5f, 1e-4f);
    EXPECT_EQ(scaled->animator()->stateTime(), 0.0f);
    engine.setTimeScale(0.5f);
    engine.runFrame(0.1f);
    EXPECT_NEAR(scaled->animator()->stateTime(), 0.05f, 1e-4f);
    EXPECT_NEAR(unscaled->animator()->stateTime(), 0.6f, 1e-4f);
}

// A panel's script takes its state machine in its set-up; the panel's opening clip calls it at
// 0 and 0.03 s. Another object's clip switches the panel on in the middle of the animation pass.
class PanelProbe : public Script {
public:
    static constexpr const char* kClassName = "PanelProbe";
    Animator* anim = nullptr;
    void onSetUp() override {
        anim = gameObject().animator();
        gEvents.push_back("setup");
    }
    void Opened() { gEvents.push_back(anim ? "Opened" : "Opened before its set-up"); }
    void Pulse() { gEvents.push_back(anim ? "Pulse" : "Pulse before its set-up"); }
};
ZUNDO_SCRIPT(PanelProbe) { r.method("Opened", &PanelProbe::Opened).method("Pulse", &PanelProbe::Pulse); }
class PanelOpener : public Script {
public:
    static constexpr const char* kClassName = "PanelOpener";
    ObjRef panel;
    void Show() {
        gEvents.push_back("Show");
        panel->setActive(true);
    }
};
ZUNDO_SCRIPT(PanelOpener) { r.method("Show", &PanelOpener::Show); }

// Whatever the frame's length and wherever the panel sits in the scene, its clip starts on the
// pass after the frame that switched it on, once its set-up has run. Meanwhile (the frame that
// switched it on is drawn) it stands where its clip starts, its own colour and its child's
// place at time 0, not as it was stored; no event has fired for that.
TEST(AnimatorSetUpGate, AnObjectSwitchedOnByAClipEventStartsItsClipAfterItsSetUp) {
    for (float dt : {1 / 60.f, 1 / 30.f, 0.05f, 0.1f})
        for (bool panelFirst : {false, true}) {
            SCOPED_TRACE("dt " + std::to_string(dt) + (panelFirst ? ", panel first" : ", panel after"));
            gEvents.clear();
            Engine engine{EngineConfig{}};
            GameObject* panel = nullptr;
            engine.registerScene("S", [&](Engine& e) {
                auto makePanel = [&] {
                    panel = e.createObject("Panel");
                    panel->addScript<PanelProbe>();
                    panel->addRenderer().color = {0, 0, 0, 0.5f};
                    e.createObject("Box", panel)->setLocalPosition({0, 140, 0});
                    Animator& a = panel->addAnimator();
                    a.owner = panel;
                    a.setController(machine(
                        {{"Open", clip(1.5f, {{0, "Opened"}, {0.03f, "Pulse"}},
                                       {curve("", AnimProperty::Alpha, {{0, 0}, {0.3f, 0.5f}}),
                                        curve("Box", AnimProperty::PositionY, {{0, -1300}, {0.35f, 180}}),
                                        curve("Box", AnimProperty::ScaleX, {{0.35f, 1.04f}, {0.45f, 1}})})}},
                        {}));
                    panel->setActive(false);
                };
                if (panelFirst) makePanel();
                GameObject* hero = e.createObject("Hero");
                auto* opener = hero->addScript<PanelOpener>();
                Animator& a = hero->addAnimator();
                a.owner = hero;
                a.setController(machine({{"Fall", clip(2, {{0.01f, "Show"}})}}, {}));
                if (!panelFirst) makePanel();
                opener->panel = panel;
            });
            engine.loadScene("S");
            engine.runFrame(dt);  // the hero's clip switches the panel on
            ASSERT_EQ(gEvents, (Log{"Show"}));
            EXPECT_EQ(panel->animator()->stateTime(), 0.0f) << "advanced before its set-up";
            EXPECT_EQ(panel->renderer()->color.a, 0.0f) << "drawn as stored";
            EXPECT_EQ(panel->findChild("Box")->localPosition().y, -1300.0f);
            EXPECT_EQ(panel->findChild("Box")->localScale().x, 1.04f) << "a curve's first key holds before it";
            engine.runFrame(dt);
            EXPECT_NEAR(panel->animator()->stateTime(), dt, 1e-5f);
            engine.runFrame(dt);
            EXPECT_EQ(gEvents, (Log{"Show", "setup", "Opened", "Pulse"}));
        }
}

// Counts the physics steps and notes the step in which its object's collider first met another.
class StepCounter : public Script {
public:
    static constexpr const char* kClassName = "StepCounter";
    static int steps, metAt;
    static std::vector<float> xs;  // the object's world x as each step begins
    static std::vector<std::string> looks;  // its first child's active flag and alpha then
    void onPhysicsStep() override {
        ++steps;
        xs.push_back(gameObject().worldPosition().x);
        if (gameObject().children().empty()) return;
        const GameObject* c = gameObject().children()[0];
        looks.push_back(std::string(c->activeSelf() ? "on " : "off ") +
                        std::to_string(c->renderer() ? c->renderer()->color.a : -1.0f));
    }
    void onTriggerBegin(const Contact&) override {
        if (metAt < 0) metAt = steps;
    }
    void A() { gEvents.push_back("A at step " + std::to_string(steps)); }
};
int StepCounter::steps = 0, StepCounter::metAt = -1;
std::vector<float> StepCounter::xs;
std::vector<std::string> StepCounter::looks;
ZUNDO_SCRIPT(StepCounter) { r.method("A", &StepCounter::A); }

// A clip carries a kinematic collider across to a trigger gate at x = 1.01 (a hand on a child, as the hero's
// push colliders are, or the object itself by root motion, as in a leap). The collider meets
// the gate in the physics step at which the clip has it there, whatever the frames are; frames
// longer than a step do not leave the steps in between to meet the world where the last frame
// left the clip.
TEST(AnimatorAndPhysics, ACollidersMovedByAClipMeetTheWorldAtTheStepTheClipBringsThemThere) {
    const std::vector<std::pair<const char*, std::vector<float>>> rates = {
        {"30 Hz", {1 / 30.f}},
        {"60 Hz", {1 / 60.f}},
        {"120 Hz", {1 / 120.f}},
        {"jittery", {1 / 60.f, 0.041f, 1 / 144.f, 1 / 30.f, 0.06f, 1 / 90.f, 0.008f}},
        {"hitch", {1 / 60.f, 1 / 60.f, 0.2f}},
    };
    for (bool root : {false, true}) {
        int expected = -1;
        for (const auto& [name, dts] : rates) {
            SCOPED_TRACE(std::string(root ? "root motion" : "a child") + ", " + name);
            StepCounter::steps = 0;
            StepCounter::metAt = -1;
            StepCounter::xs.clear();
            Engine engine{EngineConfig{}};
            GameObject* gate = engine.createObject("Gate");
            gate->setLocalPosition({1.01f, 0, 0});
            gate->addBody().setGravityScale(0);  // a falling rock's kind of body, held still
            gate->addCollider(Collider::Box).size = {0.1f, 1};
            gate->colliders()[0]->setTrigger(true);
            GameObject* mover = engine.createObject("Mover");
            GameObject* hand = root ? mover : engine.createObject("Hand", mover);
            hand->addScript<StepCounter>();
            hand->addBody().setKinematic(true);
            hand->addCollider(Collider::Box).size = {0.1f, 0.1f};
            Animator& a = mover->addAnimator();
            a.owner = mover;
            a.applyRootMotion = root;
            // 0 to 2 in one second, from the first frame on: at step 23 (0.46 s) the hand's right
            // edge is at 0.97, past the gate's left edge at 0.96; at step 22 it is 0.03 short.
            a.setController(machine({{"Swing", clip(1, {}, {curve(root ? "" : "Hand", AnimProperty::PositionX, {{0, 0}, {1, 2}})})}}, {}));
            engine.startTree(gate);
            engine.startTree(mover);
            for (size_t i = 0; StepCounter::metAt < 0 && engine.gameTime() < 2; ++i) engine.runFrame(dts[i % dts.size()]);
            ASSERT_GE(StepCounter::metAt, 0) << "never met the gate";
            // The clip is 0.42 s in at step 22 (0.44 s of game time): the edge at 0.94.
            EXPECT_EQ(StepCounter::metAt, 23);
            if (expected < 0) expected = StepCounter::metAt;
            EXPECT_EQ(StepCounter::metAt, expected);
            // Each step saw the clip where it was at that step's time.
            for (size_t k = 1; k < StepCounter::xs.size() && k < 60; ++k)
                EXPECT_NEAR(StepCounter::xs[k], std::min(2.0f, 2 * 0.02f * float(k + 1)), 1e-3f) << "step " << k + 1;
        }
    }
}

// Between frames only the clip's pose moves ahead: its events, its transitions and the active
// flags and colours it animates wait for the frame's update, as ever.
TEST(AnimatorAndPhysics, BetweenFramesEventsTransitionsAndFlagsWaitForTheFrame) {
    gEvents.clear();
    StepCounter::steps = 0;
    StepCounter::xs.clear();
    Engine engine{EngineConfig{}};
    GameObject* mover = engine.createObject("Mover");
    GameObject* light = engine.createObject("Light", mover);
    mover->addScript<StepCounter>();
    light->addRenderer();
    Animator& a = mover->addAnimator();
    a.owner = mover;
    a.applyRootMotion = true;
    a.setController(machine(
        {{"Swing", clip(0.1f, {{0.05f, "A"}},
                        {curve("", AnimProperty::PositionX, {{0, 0}, {0.1f, 1}}),
                         curve("Light", AnimProperty::Active, {{0, 1}, {0.04f, 1}, {0.05f, 0}}),
                         curve("Light", AnimProperty::Alpha, {{0, 1}, {0.1f, 0}})})},
         {"Rest", clip(1, {})}},
        {{"Swing", "Rest", "", true}}));
    engine.startTree(mover);
    engine.runFrame(0.02f);  // the clip plays its first 0.02 s
    ASSERT_EQ(a.currentStateName(), "Swing");
    StepCounter::xs.clear();
    StepCounter::looks.clear();
    const std::string look = std::string("on ") + std::to_string(light->renderer()->color.a);
    engine.runFrame(0.2f);   // ten steps: the clip at 0.04, 0.06, ..., then held at its end
    ASSERT_EQ(StepCounter::xs.size(), 10u);
    EXPECT_EQ(StepCounter::looks, std::vector<std::string>(10, look));  // flag and colour as the last frame left them
    const std::vector<float> want = {0.4f, 0.6f, 0.8f, 1, 1, 1, 1, 1, 1, 1};
    for (size_t k = 0; k < want.size(); ++k) EXPECT_NEAR(StepCounter::xs[k], want[k], 1e-4f) << "step " << k;
    // The event, the flag and the transition came with the frame's update, after every step.
    EXPECT_EQ(gEvents, (Log{"A at step 11"}));
    EXPECT_EQ(a.currentStateName(), "Rest");
    EXPECT_FALSE(light->activeSelf());
    EXPECT_NEAR(mover->worldPosition().x, 1, 1e-4f);
}

TEST(CurveTest, SamplesLinearlyAndHoldsOutside) {
    const Curve c = curve("", AnimProperty::PositionX, {{0.5f, 1}, {1, 3}, {1, 5}, {2, 5}});
    struct Case { float t, v; };
    const Case cases[] = {{-1, 1}, {0.5f, 1}, {0.75f, 2}, {1.5f, 5}, {9, 5}};
    for (const Case& k : cases) EXPECT_NEAR(c.sample(k.t), k.v, 1e-5f) << "t=" << k.t;
    EXPECT_EQ(Curve{}.sample(1), 0);
}

// The sample that starts from the key found last time gives the plain sample's bits whatever
// order the times come in (forward play, a loop's wrap, jumps back, held keys, few and many keys).
TEST(CurveTest, SamplingFromTheLastKeyFoundGivesThePlainSampleBitForBit) {
    std::mt19937 rng(7);
    for (int keys : {1, 2, 3, 8, 9, 17, 40}) {
        Curve c;
        float time = 0;
        for (int k = 0; k < keys; ++k) {
            if (k % 5 != 3) time += std::uniform_real_distribution<float>(0.01f, 0.3f)(rng);  // every fifth: a held key
            c.keys.push_back({time, std::uniform_real_distribution<float>(-3, 3)(rng)});
        }
        uint32_t hint = 0;
        float t = -0.1f;
        for (int i = 0; i < 3000; ++i) {
            const int how = std::uniform_int_distribution<int>(0, 9)(rng);
            if (how < 7) t += std::uniform_real_distribution<float>(0, 0.05f)(rng);  // played forward
            else if (how == 7) t = std::uniform_real_distribution<float>(-0.5f, time + 0.5f)(rng);  // a jump
            else if (how == 8) t = c.keys[std::uniform_int_distribution<size_t>(0, c.keys.size() - 1)(rng)].time;  // on a key
            else t = -0.1f;  // back to the start
            const float plain = c.sample(t), fromHint = c.sample(t, hint);
            ASSERT_EQ(std::memcmp(&plain, &fromHint, sizeof plain), 0) << keys << " keys, t=" << t;
        }
    }
}

// A curve that holds one value throughout puts its property back when something else moved it
// in between (and keeps the other axis as it is).
TEST_F(AnimatorTest, AFlatCurvePutsBackWhatElseMovedItsTarget) {
    Animator& a = make(machine({{"Hold", clip(1, {}, {curve("Arm", AnimProperty::PositionX, {{0, 2}, {0.5f, 2}, {1, 2}}),
                                                     curve("Arm", AnimProperty::ScaleY, {{0, 3}})}),
                                 true}},
                               {}),
                       {"Arm"});
    GameObject* arm = obj->findChild("Arm");
    a.update(0.1f);
    EXPECT_EQ(arm->localPosition(), (Vec3{2, 0, 0}));
    for (float dt : {0.1f, 0.3f, 0.7f}) {
        arm->setLocalPosition({-1, 4, 0});
        arm->setLocalScale({5, 5, 1});
        a.update(dt);
        EXPECT_EQ(arm->localPosition(), (Vec3{2, 4, 0})) << dt;
        EXPECT_EQ(arm->localScale(), (Vec3{5, 3, 1})) << dt;
        a.update(dt);  // nothing moved it: it stays
        EXPECT_EQ(arm->localPosition(), (Vec3{2, 4, 0})) << dt;
    }
}

// A flat curve is not set again while its target holds its value: each transform property is
// put back when moved, however the target's other properties stand (here all at that value).
TEST(AnimatorFlatCurves, EachPropertyIsPutBackWhateverTheOthersHold) {
    const AnimProperty props[] = {AnimProperty::PositionX, AnimProperty::PositionY, AnimProperty::Rotation,
                                  AnimProperty::ScaleX, AnimProperty::ScaleY};
    auto valueOf = [](const GameObject& o, AnimProperty p) {
        switch (p) {
            case AnimProperty::PositionX: return o.localPosition().x;
            case AnimProperty::PositionY: return o.localPosition().y;
            case AnimProperty::Rotation: return o.localRotation();
            case AnimProperty::ScaleX: return o.localScale().x;
            default: return o.localScale().y;
        }
    };
    for (AnimProperty p : props) {
        SCOPED_TRACE(static_cast<int>(p));
        Engine engine{EngineConfig{}};
        GameObject* o = engine.createObject("O");
        GameObject* arm = engine.createObject("Arm", o);
        Animator& a = o->addAnimator();
        a.owner = o;
        a.setController(machine({{"Hold", clip(1, {}, {curve("Arm", p, {{0, 7}, {1, 7}})}), true}}, {}));
        a.update(0.1f);
        ASSERT_EQ(valueOf(*arm, p), 7);
        for (int round = 0; round < 3; ++round) {
            arm->setLocalPosition({7, 7, 0});
            arm->setLocalRotation(7);
            arm->setLocalScale({7, 7, 1});
            switch (p) {  // all but p hold the curve's value
                case AnimProperty::PositionX: arm->setLocalPosition({-1, 7, 0}); break;
                case AnimProperty::PositionY: arm->setLocalPosition({7, -1, 0}); break;
                case AnimProperty::Rotation: arm->setLocalRotation(-1); break;
                case AnimProperty::ScaleX: arm->setLocalScale({-1, 7, 1}); break;
                default: arm->setLocalScale({7, -1, 1}); break;
            }
            a.update(0.1f);
            EXPECT_EQ(valueOf(*arm, p), 7) << "round " << round;
        }
    }
}

}  // namespace

// An event's method can tell how much of the update was still to play after the event's moment
// (so when, inside a long frame, the event happened): within one clip, in a state entered in the
// middle of the update, at that state's time 0, and 0 outside events.
TEST_F(AnimatorTest, AnEventKnowsHowMuchOfTheUpdateCameAfterIt) {
    struct Case {
        const char* name;
        std::vector<StateDef> states;
        std::vector<TransDef> trans;
        std::vector<float> updates;
        std::vector<float> after;  // at each Mark
    };
    const Case cases[] = {
        {"one clip", {{"S", clip(1, {{0.25f, "Mark"}, {0.5f, "Mark"}})}}, {}, {0.2f, 0.4f}, {0.35f, 0.1f}},
        {"entered at a clip's end",
         {{"A", clip(0.1f, {})}, {"B", clip(1, {{0.05f, "Mark"}})}},
         {{"A", "B", "", true}},
         {0.3f},
         {0.15f}},
        {"at the entered state's start",
         {{"A", clip(0.1f, {})}, {"B", clip(1, {{0, "Mark"}})}},
         {{"A", "B", "", true}},
         {0.3f},
         {0.2f}},
        {"at the update's end", {{"S", clip(1, {{0.3f, "Mark"}})}}, {}, {0.3f}, {0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnimProbe::gAfter.clear();
        Animator& a = make(machine(c.states, c.trans));
        for (float dt : c.updates) a.update(dt);
        ASSERT_EQ(AnimProbe::gAfter.size(), c.after.size());
        for (size_t i = 0; i < c.after.size(); ++i) EXPECT_NEAR(AnimProbe::gAfter[i], c.after[i], 1e-5f) << i;
        EXPECT_EQ(a.timeAfterEvent(), 0.0f) << "outside events";
    }
}
