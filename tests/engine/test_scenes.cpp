// Scenes: switching at the end of the frame, background loads with held-back activation,
// finding objects, and the state dump.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/animation/Animator.h"
#include "platform/engine/Engine.h"
#include "platform/store/PersistentStore.h"
#include "platform/core/Registry.h"
#include "platform/engine/Scenes.h"
#include "platform/ui/UI.h"
#include "platform/engine/World.h"

using namespace eng;

namespace {

// Drives scene changes through whole engine frames and reads the outcome from the engine and from
// gLog, to which ScLoader writes its callbacks in order. The fixture clears the log and the static
// counter, then registers small scenes; the tests load one and step the frames by hand. A load
// asked for by a script takes effect by the time runFrame returns, while a background load needs
// several frames and can be held back by its flag. The last two tests find objects by tag and path
// and read the state dump back as JSON.
std::vector<std::string> gLog;

// Loads `next` in its first frame (by name, or by build index when `index` >= 0).
class ScLoader : public Script {
public:
    static constexpr const char* kClassName = "ScLoader";
    static int loads;  // a class static: scene loads leave it alone
    std::string next;
    int index = -1;
    bool done = false;
    void onFrame() override {
        gLog.push_back(gameObject().name() + ".frame@" + Scenes::current());
        if (done) return;
        // Set before the load, because Scenes::load throws for an unknown scene and nothing after
        // it would run.
        done = true;
        ++loads;
        if (index >= 0)
            Scenes::load(index);
        else
            Scenes::load(next);
        // Reached only when the load call returns, so its place in the log shows that the switch
        // does not happen inside the call.
        gLog.push_back("after load call");
    }
    void onDestroy() override { gLog.push_back(gameObject().name() + ".destroy"); }
};
int ScLoader::loads = 0;
// Registering the static is what puts it into the state dump, under the key ScLoader.loads.
ZUNDO_SCRIPT(ScLoader) { r.stat("loads", &ScLoader::loads); }

struct ScenesTest : ::testing::Test {
    Engine engine{EngineConfig{}};
    void SetUp() override {
        gLog.clear();
        // The counter is a static and outlives each test's engine, so it has to be reset by hand.
        ScLoader::loads = 0;
        // The position in this list is the build index: 0 is A and 1 is B. Index 7, used below,
        // lies outside it and throws.
        engine.setBuildList({"A", "B"});
        auto loader = [](const char* obj, const char* next, int index) {
            // Captures by copy, since the scene is built long after loader has returned. The
            // copied pointers stay valid because they point to string literals.
            return [=](Engine& e) {
                auto* l = static_cast<ScLoader*>(e.createObject(obj)->addScript("ScLoader"));
                l->next = next;
                l->index = index;
            };
        };
        engine.registerScene("A", loader("InA", "B", -1));
        engine.registerScene("B", [](Engine& e) { e.createObject("InB"); });
        engine.registerScene("ByIndex", loader("InIdx", "", 1));
        engine.registerScene("Bad", loader("InBad", "Nowhere", -1));
        engine.registerScene("Empty", [](Engine&) {});
    }
};

TEST_F(ScenesTest, LoadSwitchesAtTheEndOfTheFrame) {
    engine.loadScene("A");
    engine.runFrame(0.01f);
    // The script runs to its end after asking for the switch, and only then is its object
    // destroyed.
    EXPECT_EQ(gLog, (std::vector<std::string>{"InA.frame@A", "after load call", "InA.destroy"}));
    EXPECT_EQ(engine.sceneName(), "B");
    ASSERT_EQ(engine.objects().size(), 1u);
    EXPECT_EQ(engine.objects()[0]->name(), "InB");
    EXPECT_EQ(ScLoader::loads, 1);

    engine.loadScene("ByIndex");
    engine.runFrame(0.01f);
    EXPECT_EQ(engine.sceneName(), "B");
    EXPECT_EQ(ScLoader::loads, 2);  // statics survive loads
}

TEST_F(ScenesTest, UnknownSceneStopsOnlyTheCallingScript) {
    engine.loadScene("Bad");
    testing::internal::CaptureStderr();
    engine.runFrame(0.01f);
    const std::string err = testing::internal::GetCapturedStderr();
    // The exception left the callback at the load, so "after load call" is missing. Inside a
    // script the engine catches it and prints one line; the direct calls below throw to their
    // caller.
    EXPECT_EQ(gLog, (std::vector<std::string>{"InBad.frame@Bad"}));
    EXPECT_NE(err.find("Nowhere"), std::string::npos);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
    EXPECT_EQ(engine.sceneName(), "Bad");
    EXPECT_THROW(Scenes::load(7), MissingReference);
    EXPECT_THROW(Scenes::loadAsync("Nowhere"), MissingReference);
    EXPECT_THROW(engine.loadScene("Nowhere"), MissingReference);
}

TEST_F(ScenesTest, AsyncLoadHoldsAtNinetyPercentUntilActivationIsAllowed) {
    engine.loadScene("Empty");
    engine.runFrame(0.01f);
    AsyncLoad* load = Scenes::loadAsync("B");
    // Must be cleared before the fourth frame, on which the load would otherwise switch scenes.
    load->allowSceneActivation = false;
    std::vector<float> progress;
    for (int i = 0; i < 6; ++i) {
        engine.runFrame(0.01f);
        progress.push_back(load->progress);
    }
    // Each frame adds 0.9 / 4 = 0.225, so the fourth reaches 0.9, and progress stays there while
    // activation is held back.
    EXPECT_EQ(progress, (std::vector<float>{0.225f, 0.45f, 0.675f, 0.9f, 0.9f, 0.9f}));
    EXPECT_FALSE(load->isDone);
    EXPECT_EQ(engine.sceneName(), "Empty");

    load->allowSceneActivation = true;
    engine.runFrame(0.01f);
    EXPECT_TRUE(load->isDone);
    EXPECT_EQ(engine.sceneName(), "B");
    engine.runFrame(0.01f);  // and only once
    EXPECT_EQ(engine.objects().size(), 1u);
}

TEST_F(ScenesTest, AsyncLoadWithActivationAllowedSwitchesOnTheFourthFrame) {
    engine.loadScene("Empty");
    AsyncLoad* load = Scenes::loadAsync(1);
    for (int i = 0; i < 3; ++i) engine.runFrame(0.01f);
    EXPECT_EQ(engine.sceneName(), "Empty");
    engine.runFrame(0.01f);
    EXPECT_EQ(engine.sceneName(), "B");
    // load is read after the switch, so the engine has to keep it alive beyond the activation.
    EXPECT_TRUE(load->isDone);
}

TEST_F(ScenesTest, FindingObjects) {
    engine.registerScene("F", [](Engine& e) {
        GameObject* a = e.createObject("A");
        a->setTag("Rock");
        GameObject* b = e.createObject("B", a);
        b->setTag("Rock");
        GameObject* c = e.createObject("C");
        c->setTag("Rock");
        c->setActive(false);
        e.createObject("D")->setTag("Rock");
    });
    engine.loadScene("F");
    std::vector<GameObject*> rocks;
    World::findAllWithTag("Rock", rocks);
    ASSERT_EQ(rocks.size(), 3u);  // active ones, scene order
    EXPECT_EQ(rocks[0]->name(), "A");
    EXPECT_EQ(rocks[1]->name(), "B");
    EXPECT_EQ(rocks[2]->name(), "D");
    EXPECT_EQ(World::findWithTag("Rock")->name(), "A");
    EXPECT_EQ(World::findWithTag("Nothing"), nullptr);
    World::find("/A")->setActive(false);
    // B is still active itself, but its parent A is not, so the tag search passes over both. C is
    // switched off, which leaves D.
    EXPECT_EQ(World::findWithTag("Rock")->name(), "D");
    EXPECT_EQ(World::find("/A/B")->name(), "B");  // inactive objects are found by path
    EXPECT_EQ(World::find("/C")->name(), "C");
    EXPECT_EQ(World::find("/A/X"), nullptr);
}

TEST_F(ScenesTest, DumpIsOneJsonObjectWithItsKeysInOrder) {
    auto ctrl = std::make_shared<Controller>();
    ctrl->name = "walker";
    ctrl->states.push_back(AnimState{"Idle", nullptr, true, 1});
    engine.registerScene("D", [&](Engine& e) {
        GameObject* hud = e.createObject("Hud");
        hud->setLocalPosition({1.5f, -2, 0});
        hud->setTag("HUD");
        GameObject* label = e.createObject("Label", hud);
        label->addText().text = "BEST: \"7\"";
        e.createObject("Label", hud)->setActive(false);
        e.createObject("Label", hud)->addAnimator().setController(ctrl);
    });
    engine.loadScene("D");
    engine.store().setInt("level", 4);
    engine.store().setFloat("bonus", 0.1f);
    engine.store().setInt("HighScore", 120);
    engine.setTimeScale(0.5f);
    engine.runFrame(0.1f);

    const std::string dump = engine.dumpState();
    EXPECT_EQ(dump.find('\n'), std::string::npos);
    // The ordered variant keeps the keys as they stand in the text; the plain json type would sort
    // them and hide a wrong order.
    const nlohmann::ordered_json j = nlohmann::ordered_json::parse(dump);
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"frame", "time", "scene", "timeScale", "state", "store", "tags",
                                              "objects"}));
    EXPECT_EQ(j["frame"], 1);
    // Scaled time: 0.1 * 0.5 = 0.05. The dump must carry enough digits for the float, as 0.05f
    // widened to double is not the double 0.05.
    EXPECT_DOUBLE_EQ(j["time"].get<double>(), 0.05f);
    EXPECT_EQ(j["scene"], "D");
    EXPECT_EQ(j["timeScale"], 0.5);
    EXPECT_EQ(j["state"]["ScLoader.loads"], 0);

    std::vector<std::string> storeKeys;
    for (auto it = j["store"].begin(); it != j["store"].end(); ++it) storeKeys.push_back(it.key());
    // Keys come out sorted by character code, capitals first, and not in the order they were set,
    // which was level, bonus, HighScore.
    EXPECT_EQ(storeKeys, (std::vector<std::string>{"HighScore", "bonus", "level"}));
    EXPECT_EQ(j["store"]["level"], 4);
    EXPECT_EQ(j["store"]["bonus"].get<float>(), 0.1f);  // round-trips
    // The labels were given no tag and do not appear in the count.
    EXPECT_EQ(j["tags"], nlohmann::ordered_json::parse(R"({"HUD":1})"));

    const auto& objs = j["objects"];
    EXPECT_EQ(objs["/Hud"]["x"], 1.5);
    EXPECT_EQ(objs["/Hud"]["y"], -2);
    EXPECT_EQ(objs["/Hud/Label"]["text"], "BEST: \"7\"");
    // The label has no offset of its own, so 1.5 is its position in the world, taken from Hud.
    EXPECT_EQ(objs["/Hud/Label"]["x"], 1.5);
    // Siblings that share a name are numbered from the second on, in the order they were made:
    // Label, Label[2], Label[3].
    EXPECT_EQ(objs["/Hud/Label[2]"]["active"], false);
    EXPECT_FALSE(objs["/Hud/Label[2]"].contains("text"));
    EXPECT_EQ(objs["/Hud/Label[3]"]["anim"], "Idle");
}

}  // namespace
