// The object pool: pre-creation, strict rotation, activation before placement, failures.
#include "WorldFixture.h"
#include "platform/core/Registry.h"
#include "world/ObjectPooler.h"

using namespace eng;

// Records what its activations saw.
class PoolProbe : public Script {
public:
    static constexpr const char* kClassName = "PoolProbe";
    int activations = 0;
    Vec3 seenAt{};
    // Notes the position inside the activation itself, which lets a test tell whether the object
    // was already moved when its handlers ran.
    void onActivate() override {
        ++activations;
        seenAt = gameObject().worldPosition();
    }
};
ZUNDO_SCRIPT(PoolProbe) {}

namespace {

struct PoolScene {
    std::unique_ptr<Engine> e;
    ObjectPooler* pool = nullptr;
    // The entries are a list and not a map, so their order is kept and a tag can be repeated on
    // purpose.
    explicit PoolScene(std::vector<std::pair<std::string, int>> entries, bool templateActive = false) {
        // The pooler's instance is static, so it is reset before this engine creates a new one.
        wt::resetStatics();
        e = std::make_unique<Engine>(wt::config());
        e->addTemplate("Probe", [templateActive](Engine& en) {
            GameObject* o = en.createObject("Probe");
            o->setLocalPosition({0, 40, 0});
            o->setActive(templateActive);
            o->addScript<PoolProbe>();
            return o;
        });
        // The builder captures this and runs within loadScene() below, which is how it can fill in
        // pool while the object is still being constructed.
        e->registerScene("Pool", [this, entries](Engine& en) {
            wt::addCamera(en);
            pool = en.createObject("ObjectPooler")->addScript<ObjectPooler>();
            // The entries are added after the script is attached, so the queues can only be filled
            // later; the tests look at them after one frame.
            for (auto& [tag, size] : entries) pool->pools.push_back({tag, en.templateRef("Probe"), size});
        });
        e->loadScene("Pool");
        e->runFrame(1 / 60.f);
    }
    static PoolProbe* probe(GameObject* o) { return o->script<PoolProbe>(); }
};

}  // namespace

TEST(ObjectPool, PreCreatesInactiveCopiesAtTheTemplatePosition) {
    for (bool activeTemplate : {false, true}) {
        PoolScene s({{"a", 3}, {"b", 2}}, activeTemplate);
        ASSERT_EQ(s.pool->poolDictionary.size(), 2u);
        const auto& q = s.pool->poolDictionary.at("a");
        ASSERT_EQ(q.items.size(), 3u);
        for (const ObjRef& r : q.items) {
            EXPECT_FALSE(r->activeSelf());
            EXPECT_EQ(r->worldPosition(), Vec3(0, 40, 0));
            // A template stored active runs its handlers once at creation, then is put away.
            EXPECT_EQ(PoolScene::probe(r.get())->activations, activeTemplate ? 1 : 0);
        }
        // The static instance is how code without a pointer to the pooler reaches it.
        EXPECT_EQ(ObjectPoolerState::Istance.get(), s.pool);
    }
}

TEST(ObjectPool, SizeOneTeleportsTheActiveObjectWithoutReactivating) {
    PoolScene s({{"a", 1}});
    // The object stays active between the two calls, so the second only moves it. A script that
    // resets itself in onActivate() gets no reset in that case.
    GameObject* first = s.pool->SpawnFromPool("a", {1, 2, 0}, 0);
    GameObject* second = s.pool->SpawnFromPool("a", {-1, 5, 0}, 0);
    EXPECT_EQ(first, second);
    EXPECT_EQ(PoolScene::probe(first)->activations, 1);
    EXPECT_EQ(second->worldPosition(), Vec3(-1, 5, 0));
}

TEST(ObjectPool, RotationHandsOutNDifferentObjectsThenTheFirstAgain) {
    PoolScene s({{"a", 3}});
    std::vector<GameObject*> got;
    // Four calls on three objects: the fourth returns the first object and moves it from x 0 to x
    // 3, although it is still in play.
    for (int i = 0; i < 4; ++i) {
        got.push_back(s.pool->SpawnFromPool("a", {static_cast<float>(i), 0, 0}, 0));
        EXPECT_EQ(s.pool->poolDictionary.at("a").peekBack(), got.back()) << "returned object is now at the back";
    }
    EXPECT_NE(got[0], got[1]);
    EXPECT_NE(got[1], got[2]);
    EXPECT_NE(got[0], got[2]);
    EXPECT_EQ(got[3], got[0]);
    EXPECT_EQ(got[0]->worldPosition(), Vec3(3, 0, 0));
}

TEST(ObjectPool, ActivationSeesThePreviousPosition) {
    PoolScene s({{"a", 1}});
    GameObject* o = s.pool->SpawnFromPool("a", {1, 2, 0}, 0);
    EXPECT_EQ(PoolScene::probe(o)->seenAt, Vec3(0, 40, 0));
    // Without putting the object away first, the next call would not activate it again and seenAt
    // would keep its old value.
    o->setActive(false);
    s.pool->SpawnFromPool("a", {3, 4, 0}, 0);
    EXPECT_EQ(PoolScene::probe(o)->seenAt, Vec3(1, 2, 0));
    EXPECT_EQ(PoolScene::probe(o)->activations, 2);
    EXPECT_EQ(o->worldPosition(), Vec3(3, 4, 0));
}

TEST(ObjectPool, UnknownTagEmptyPoolAndRepeatedTagFail) {
    // "empty" is a known tag with no objects, which must fail just as an unknown tag does. "late"
    // stands after the repeated "a" to show where the set-up stops.
    PoolScene s({{"a", 2}, {"empty", 0}, {"a", 1}, {"late", 1}});
    EXPECT_THROW(s.pool->SpawnFromPool("nope", {}, 0), MissingReference);
    EXPECT_THROW(s.pool->SpawnFromPool("empty", {}, 0), MissingReference);
    // The repeated "a" ended the set-up there: "late" got no pool, the first "a" kept its two.
    EXPECT_EQ(s.pool->poolDictionary.count("late"), 0u);
    EXPECT_EQ(s.pool->poolDictionary.at("a").items.size(), 2u);
    // The pools made before the repeated tag still work.
    EXPECT_NO_THROW(s.pool->SpawnFromPool("a", {}, 0));
}

TEST(ObjectPool, LastPoolCreatedIsTheInstance) {
    wt::resetStatics();
    Engine e(wt::config());
    ObjectPooler *a = nullptr, *b = nullptr;
    e.registerScene("Two", [&](Engine& en) {
        a = en.createObject("PoolA")->addScript<ObjectPooler>();
        b = en.createObject("PoolB")->addScript<ObjectPooler>();
    });
    e.loadScene("Two");
    // Shows that the scene builder really ran; otherwise the check below could pass by comparing
    // null with null.
    EXPECT_NE(a, nullptr);
    EXPECT_EQ(ObjectPoolerState::Istance.get(), b);
}
