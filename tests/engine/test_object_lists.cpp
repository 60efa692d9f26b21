// The frame's passes and the lookups walk lists of the objects that concern them (scripts with a
// hook, renderers, cameras, tags, roots) kept by the engine: a script, component, tag or parent
// that changes after the lists were last used must be in them the next time they are.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/World.h"
#include "platform/core/Registry.h"
#include "platform/graphics/Camera.h"
#include "platform/graphics/Renderer.h"

using namespace eng;

namespace {

std::vector<std::string> gRan;

// Overrides nothing itself: its hooks come from the base it derives from.
class ListsFrameBase : public Script {
public:
    void onFrame() override { gRan.push_back(gameObject().name() + ".frame"); }
};
class ListsInherited : public ListsFrameBase {
public:
    static constexpr const char* kClassName = "ListsInherited";
};
ZUNDO_SCRIPT(ListsInherited) {}

class ListsLateOnly : public Script {
public:
    static constexpr const char* kClassName = "ListsLateOnly";
    void onLateFrame() override { gRan.push_back(gameObject().name() + ".late"); }
};
ZUNDO_SCRIPT(ListsLateOnly) {}

class ListsStepOnly : public Script {
public:
    static constexpr const char* kClassName = "ListsStepOnly";
    void onPhysicsStep() override { gRan.push_back(gameObject().name() + ".step"); }
};
ZUNDO_SCRIPT(ListsStepOnly) {}

struct Lists : ::testing::Test {
    Engine e{EngineConfig{}};
    GameObject* a = nullptr;
    GameObject* b = nullptr;
    GameObject* child = nullptr;
    void SetUp() override {
        gRan.clear();
        e.registerScene("lists", [this](Engine& en) {
            a = en.createObject("A");
            b = en.createObject("B");
            child = en.createObject("Child", b);
        });
        e.loadScene("lists");
        e.runFrame(0.02f);  // every list has been used once
        gRan.clear();
    }
};

}  // namespace

TEST_F(Lists, HooksComeFromTheClassOrItsBasesAndRunInSceneOrder) {
    b->addScript<ListsInherited>();
    a->addScript<ListsLateOnly>();
    child->addScript<ListsStepOnly>();
    a->addScript<ListsInherited>();
    e.runFrame(0.02f);  // set-ups first; the hooks from this frame on
    gRan.clear();
    e.runFrame(0.02f);  // one physics step, one frame
    EXPECT_EQ(gRan, (std::vector<std::string>{"Child.step", "A.frame", "B.frame", "A.late"}));
}

TEST_F(Lists, ComponentsTagsAndParentsAddedLaterAreFound) {
    // A renderer added to an object made long ago is looked at by the next visibility pass
    // (once someone watches it).
    GameObject* cam = e.createObject("Main Camera");
    cam->setTag("MainCamera");
    e.runFrame(0.02f);
    EXPECT_EQ(Camera::main(), nullptr);
    cam->addCamera();
    EXPECT_EQ(Camera::main(), cam->camera());
    a->watchVisibility();
    e.runFrame(0.02f);
    a->addRenderer();
    e.runFrame(0.02f);
    EXPECT_TRUE(a->renderer()->isVisible());

    // A tag given later.
    EXPECT_EQ(World::findWithTag("Marked"), nullptr);
    b->setTag("Marked");
    EXPECT_EQ(World::findWithTag("Marked"), b);
    std::vector<GameObject*> all;
    child->setTag("Marked");
    World::findAllWithTag("Marked", all);
    EXPECT_EQ(all, (std::vector<GameObject*>{b, child}));
    b->setTag("Other");
    World::findAllWithTag("Marked", all);
    EXPECT_EQ(all, (std::vector<GameObject*>{child}));

    // An object made now is found by its path.
    EXPECT_EQ(World::find("/Late"), nullptr);
    GameObject* late = e.createObject("Late");
    EXPECT_EQ(World::find("/Late"), late);

    // A child that becomes a root is found by its own path, and no longer by the old one.
    EXPECT_EQ(World::find("/B/Child"), child);
    child->setParent(nullptr);
    EXPECT_EQ(World::find("/Child"), child);
    EXPECT_EQ(World::find("/B/Child"), nullptr);
}

TEST_F(Lists, DestroyedObjectsLeaveTheLists) {
    GameObject* cam = e.createObject("Main Camera");
    cam->addCamera();
    a->addRenderer();
    a->setTag("Gone");
    e.runFrame(0.02f);
    e.destroy(a);
    e.destroy(cam);
    e.runFrame(0.02f);  // freed at the end of this frame
    e.runFrame(0.02f);  // the passes walk what is left
    EXPECT_TRUE(e.objectsWith(Runtime::Listed::Renderers).empty());
    EXPECT_TRUE(e.objectsWith(Runtime::Listed::Cameras).empty());
    // Every list holds only objects the engine still has.
    for (int k = 0; k < int(Runtime::Listed::Count); ++k)
        for (GameObject* o : e.objectsWith(Runtime::Listed(k))) {
            bool held = false;
            for (const auto& live : e.objects()) held = held || live.get() == o;
            ASSERT_TRUE(held) << "list " << k;
        }
    ASSERT_TRUE(e.objectsTagged("Gone").empty());
    EXPECT_EQ(World::findWithTag("Gone"), nullptr);
    EXPECT_EQ(Camera::main(), nullptr);
}
