// Lives and hearts in a small scene: the spawner, the hero stand-in that catches, the lives
// label and the beating icon.
#include <cmath>
#include <set>
#include <string>

#include "RunFixture.h"
#include "platform/animation/Animator.h"
#include "platform/core/Rng.h"
#include "platform/physics/Physics.h"
#include "run/HeartScript.h"
#include "run/HeartSpawnerScript.h"

namespace {

// Follows a heart from its spawn to its catch or loss in the HeartLab scene. SetUp leaves that
// scene one frame old, and drop places a heart directly, so the catch tests need not wait out the
// spawner's delay. Results are read from shared state (health and the hearts' speed), the label
// text, animator states and recorded audio.
class HeartTest : public RunFixture {
protected:
    void SetUp() override {
        RunFixture::SetUp();
        std::vector<std::string> errs;
        // The content has to be loaded before loadScene can ask for the scene by name. When
        // GoogleTest itself calls SetUp, a failure here skips the test body.
        ASSERT_TRUE(eng::loadContentFile(*e, ZUNDO_SOURCE_DIR "/content", ZUNDO_SOURCE_DIR "/tests/run/scenes/HeartLab.json",
                                         "scene", errs))
            << (errs.empty() ? "" : errs[0]);
        e->loadScene("HeartLab");
        frames(1);
    }
    eng::GameObject* drop(float y) {
        eng::GameObject* h = eng::World::instantiate(e->templateRef("Heart"), {0, y, 0}, 0);
        frames(1);
        return h;
    }
    int cues() { return countAudio("/HeartSpawner", "run_heartCue", eng::AudioEvent::Play); }
};

// A spawn is only seen at a frame boundary, so the time checks allow one step of 0.1 s plus a
// small margin. The limits leave slack too: 600 frames are 60 s against a delay of at most 50 s,
// and 2100 frames are 210 s against 200 s.
TEST_F(HeartTest, FirstHeartAfterTenToFiftySecondsThenEveryTwoHundredOfGameTime) {
    auto* spawner = obj("/HeartSpawner")->script<HeartSpawnerScript>();
    ASSERT_NE(spawner, nullptr);
    EXPECT_GE(spawner->heartStartTime, 10.0f);
    EXPECT_LE(spawner->heartStartTime, 50.0f);
    EXPECT_EQ(spawner->heartSpawnTime, 200.0f);
    EXPECT_FALSE(obj("/HeartSpawner")->audio()->enabled);  // silent before the first heart

    const float dt = 0.1f;
    ASSERT_TRUE(until([&] { return cues() == 1; }, 600, dt));
    const double first = e->gameTime();
    EXPECT_NEAR(first, spawner->heartStartTime, dt + 0.03);
    EXPECT_TRUE(obj("/HeartSpawner")->audio()->enabled);

    // A pause: real time passes, game time and the schedule do not.
    e->setTimeScale(0);
    frames(300, dt);
    EXPECT_EQ(cues(), 1);
    EXPECT_DOUBLE_EQ(e->gameTime(), first);
    e->setTimeScale(1);

    ASSERT_TRUE(until([&] { return cues() == 2; }, 2100, dt));
    EXPECT_NEAR(e->gameTime() - first, 200.0, dt + 0.03);

    // The delay is drawn afresh with each scene: other seeds give other delays, all in 10-50 s.
    std::set<float> delays = {spawner->heartStartTime};
    for (uint64_t seed : {2u, 3u, 4u, 5u}) {
        // Reseeding must come before the load, because the new scene draws its delay from this
        // generator.
        e->random().reseed(seed);
        e->loadScene("HeartLab");
        frames(1);
        const float d = obj("/HeartSpawner")->script<HeartSpawnerScript>()->heartStartTime;
        EXPECT_GE(d, 10.0f) << "seed " << seed;
        EXPECT_LE(d, 50.0f) << "seed " << seed;
        delays.insert(d);
    }
    // A set drops duplicates, so five entries mean the first delay and the four reseeded ones all
    // differ.
    EXPECT_EQ(delays.size(), 5u);
}

TEST_F(HeartTest, CaughtByTheHeroOrItsPushCollidersButNothingElse) {
    struct Row { const char* tag; bool caught; };
    for (const Row& r : {Row{"Zundo", true}, Row{"Obstacle Collider", true}, Row{"Untagged", false}}) {
        SCOPED_TRACE(r.tag);
        // Each row reloads the scene, so a life won in one row cannot leak into the next, which
        // again expects to start from one.
        SetUp();
        obj("/Catcher")->setTag(r.tag);
        eng::GameObject* h = drop(-1.6f);
        eng::ObjRef heart(h);
        // A catch shows as the body turning kinematic. The wait also ends if the heart vanishes,
        // so the caught rows check next that it still exists.
        bool touched = until([&] { return !heart || heart->body()->isKinematic(); }, 120);
        EXPECT_EQ(touched, r.caught);
        if (r.caught) {
            ASSERT_TRUE(heart);
            // The life comes from the catch animation's event, not from the contact.
            EXPECT_EQ(LifeHandlerState::health, 1);
            EXPECT_TRUE(until([&] { return !heart; }, 120));
            EXPECT_EQ(LifeHandlerState::health, 2);
            EXPECT_EQ(text("/Canvas/LivesText"), "x 2");
            EXPECT_EQ(countAudio("/Scaler/Heart", "run_heartCatch", eng::AudioEvent::Play), 1);
        } else {
            EXPECT_EQ(LifeHandlerState::health, 1);
            EXPECT_EQ(text("/Canvas/LivesText"), "x 1");
        }
    }
}

TEST_F(HeartTest, TwoCatchesShowTwoThenThreeAndBeatTheIcon) {
    EXPECT_EQ(text("/Canvas/LivesText"), "x 1");
    for (const char* want : {"x 2", "x 3"}) {
        eng::ObjRef heart(drop(-1.6f));
        ASSERT_TRUE(until([&] { return !heart; }, 180));
        EXPECT_EQ(text("/Canvas/LivesText"), want);
        frames(1);  // the icon takes the trigger at its next update
        EXPECT_EQ(obj("/Canvas/HeartIcon")->animator()->currentStateName(), "Beat");
        // The icon must be back in Normal before the second catch, or its Beat could be left over
        // from the first.
        frames(60);  // the beat ends by its own event
        EXPECT_EQ(obj("/Canvas/HeartIcon")->animator()->currentStateName(), "Normal");
    }
}

TEST_F(HeartTest, SharedSpeedResetsOnEachNewHeartAndDropsWhenLivesRunOut) {
    HeartScriptState::speed = -8;  // a power jump speeds the world up
    eng::GameObject* h = drop(3);
    EXPECT_FLOAT_EQ(HeartScriptState::speed, -1.2f);
    EXPECT_EQ(h->parent(), obj("/Scaler"));
    // The heart now hangs under the scaler, yet its world height and scale must stay as placed.
    // The height tolerance leaves room for the fall during drop's one frame.
    EXPECT_NEAR(h->worldPosition().y, 3, 0.05);
    EXPECT_NEAR(h->lossyScale().x, 1, 1e-4);
    frames(2);
    EXPECT_FLOAT_EQ(h->body()->velocity().y, -1.2f);

    // The heart already in flight must pick up the new shared speed, so its body is checked as
    // well as the variable.
    LifeHandlerState::health = 0;
    frames(2);
    EXPECT_FLOAT_EQ(HeartScriptState::speed, -10.0f);
    EXPECT_FLOAT_EQ(h->body()->velocity().y, -10.0f);
}

TEST_F(HeartTest, HeartLeavingTheViewIsGone) {
    eng::ObjRef heart(drop(-4.5f));
    // With the catcher out of the way, only leaving the view can end the heart; the unchanged life
    // count confirms that no catch took place.
    obj("/Catcher")->setActive(false);
    EXPECT_TRUE(until([&] { return !heart; }, 120));
    EXPECT_EQ(LifeHandlerState::health, 1);
}

}  // namespace
