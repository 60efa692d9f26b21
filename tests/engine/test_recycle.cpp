// Objects made and destroyed in play (hearts) allocate nothing once one like them has been freed:
// the engine takes back their memory (object, components, scripts, lists, names) and hands it out
// again. Every malloc of the process is counted while a test asks for it (sanitizer builds hand
// everything to the system and skip this).
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>

#include "platform/animation/Animator.h"
#include "platform/audio/Audio.h"
#include "platform/content/Content.h"
#include "platform/core/Recycle.h"
#include "platform/core/Registry.h"
#include "platform/engine/Engine.h"
#include "platform/engine/World.h"
#include "platform/graphics/Renderer.h"
#include "platform/physics/Physics.h"

#if !defined(__SANITIZE_ADDRESS__)
namespace {
bool gCounting = false;
long gMallocs = 0;
}  // namespace
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* malloc(std::size_t n) noexcept {
    if (gCounting) ++gMallocs;
    return __libc_malloc(n);
}
void* calloc(std::size_t n, std::size_t s) noexcept {
    if (gCounting) ++gMallocs;
    return __libc_calloc(n, s);
}
void* realloc(void* p, std::size_t n) noexcept {
    if (gCounting) ++gMallocs;
    return __libc_realloc(p, n);
}
}
#endif

using namespace eng;

namespace {

// A script with what a heart's has: fields, a routine, a scheduled call.
class RecycleProbe : public Script {
public:
    static constexpr const char* kClassName = "RecycleProbe";
    SoundClip sound;
    ObjRef glow;
    int ticks = 0;
    void onSetUp() override {
        startRoutine(Tick());
        invoke("Ping", 0.05f);
    }
    void onPhysicsStep() override { gameObject().translate({0, -0.01f, 0}); }
    void Ping() { ++ticks; }
    Routine Tick() {
        for (;;) {
            co_await waitSeconds(0.02f);
            ++ticks;
        }
    }
};
ZUNDO_SCRIPT(RecycleProbe) { r.method("Ping", &RecycleProbe::Ping); }

std::shared_ptr<const Controller> pulse() {
    auto clip = std::make_shared<Clip>();
    clip->name = "Pulse";
    clip->length = 0.5f;
    Curve c;
    c.path = "Glow";
    c.property = AnimProperty::ScaleX;
    c.keys = {{0, 1}, {0.25f, 1.3f}, {0.5f, 1}};
    clip->curves = {c};
    auto ctrl = std::make_shared<Controller>();
    ctrl->name = "pulse";
    ctrl->triggers = {"catch"};
    ctrl->states.resize(1);
    ctrl->states[0].name = "Pulse";
    ctrl->states[0].clip = clip;
    ctrl->states[0].loop = true;
    return ctrl;
}

struct Hearts {
    Engine e{[] {
        EngineConfig c;
        c.contentDir = ZUNDO_SOURCE_DIR "/tests/engine/data";
        return c;
    }()};
    std::shared_ptr<const Controller> ctrl = pulse();
    TemplateRef heart, pebble, crate;
    Hearts() {
        std::vector<std::string> errors;
        loadContent(e, e.config().contentDir, errors);  // its Crate template is built from its file
        e.addTemplate("Pebble", [](Engine& en) {
            GameObject* p = en.createObject("Pebble");
            p->addRenderer().art = "p.svg";
            return p;
        });
        e.addTemplate("Heart", [this](Engine& en) {
            GameObject* h = en.createObject("A heart with a long name to store");
            SpriteRenderer& r = h->addRenderer();
            r.art = "run_heart_with_a_long_file_name.svg";
            h->addBody().setGravityScale(0);
            h->addCollider(Collider::Circle).radius = 0.2f;
            AudioPlayer& a = h->addAudio();
            a.clip.name = "run_heartCatch_and_more_letters";
            Animator& an = h->addAnimator();
            an.owner = h;
            an.setController(ctrl);
            GameObject* g = en.createObject("Glow", h);
            g->addRenderer().art = "run_heartGlow_with_a_long_name.svg";
            auto* s = static_cast<RecycleProbe*>(h->addScript("RecycleProbe"));
            s->sound.name = "run_heartCatch";  // a script's own strings are its own (short here, as a heart's)
            s->glow = g;
            an.bindEvents();
            return h;
        });
        heart = e.templateRef("Heart");
        pebble = e.templateRef("Pebble");
        crate = e.templateRef("Crate");
        e.registerScene("sky", [](Engine& en) { en.createObject("Sky")->addRenderer().art = "sky.svg"; });
        e.loadScene("sky");
    }
    // One heart's life, beside a crate from a content file and a pebble with a short art name:
    // made, falls for a while, destroyed. What they free is handed out in turn to the others.
    void oneHeart() {
        GameObject* p = World::instantiate(pebble, {2, 0, 0});
        GameObject* h = World::instantiate(heart, {0, 3, 0});
        GameObject* c = World::instantiate(crate, {-2, 0, 0});
        for (int f = 0; f < 20; ++f) e.runFrame(1.0f / 60);
        World::destroy(h);
        World::destroy(c);
        e.runFrame(1.0f / 60);
        World::destroy(p);
        e.runFrame(1.0f / 60);
    }
};

}  // namespace

TEST(Recycle, HeartsMadeInPlayAllocateNothingOnceOneWasFreed) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "sanitizer builds give every block to the system";
#else
    ASSERT_TRUE(recycle::enabled());
    Hearts h;
    h.oneHeart();  // the first fills the spares
    h.oneHeart();
    gMallocs = 0;
    gCounting = true;
    for (int i = 0; i < 30; ++i) h.oneHeart();
    gCounting = false;
    EXPECT_EQ(gMallocs, 0);
#endif
}

TEST(Recycle, ARecycledObjectIsNewInEveryWay) {
    Hearts h;
    GameObject* first = World::instantiate(h.heart, {1, 2, 0});
    first->setTag("Caught");
    first->setLocalRotation(30);
    first->setActive(false);
    ObjRef old(first);
    ScriptRef<RecycleProbe> oldScript(first->script<RecycleProbe>());
    World::destroy(first);
    h.e.runFrame(1.0f / 60);
    EXPECT_FALSE(old);  // references to the destroyed heart stay empty...
    EXPECT_TRUE(oldScript.empty());

    GameObject* next = World::instantiate(h.heart, {-1, 0, 0});
    EXPECT_FALSE(old);  // ...also once its memory serves the next one
    EXPECT_TRUE(ObjRef(next));
    EXPECT_EQ(next->tag(), "Untagged");
    EXPECT_EQ(next->name(), "A heart with a long name to store");
    EXPECT_TRUE(next->activeSelf());
    EXPECT_EQ(next->localRotation(), 0.0f);
    EXPECT_EQ(next->worldPosition(), (Vec3{-1, 0, 0}));
    EXPECT_EQ(next->children().size(), 1u);
    EXPECT_EQ(next->scripts().size(), 1u);
    EXPECT_EQ(next->colliders().size(), 1u);
    EXPECT_EQ(next->renderer()->art, "run_heart_with_a_long_file_name.svg");
    EXPECT_FALSE(next->renderer()->isVisible());
    EXPECT_EQ(next->audio()->channel, -1);
    EXPECT_EQ(next->animator()->currentStateName(), "Pulse");
    EXPECT_FALSE(next->animator()->isTriggerSet("catch"));
    EXPECT_GT(next->sequence(), 0u);
}
