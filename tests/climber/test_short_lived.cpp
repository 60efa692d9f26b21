// Orbs and faders: pooled objects that end themselves through their own animation, and the
// time-scale handlers on them.
#include "ClimberFixture.h"
#include "menu/XpDestroyer.h"
#include "platform/engine/Time.h"

TEST_F(ClimberTest, OrbsAndFadersEndThemselvesAndComeBackFromThePool) {
    quietWorld();
    struct Row {
        const char* key;
        const char* name;
        float seconds;  // how long its animation shows it
    } rows[] = {{"3xp", "Orb3xp", 0.9f}, {"6xp", "Orb6xp", 0.9f}, {"9xp", "Orb9xp", 0.9f},
                {"fader", "Fader", 1.2f}, {"faderBlack", "FaderBlack", 0.45f}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.key);
        int poolSize = 0;
        for (const auto& p : ObjectPoolerState::Istance->pools)
            if (p.tag == r.key) poolSize = p.size;
        ASSERT_GT(poolSize, 0);
        std::vector<eng::GameObject*> got;
        for (int i = 0; i < poolSize; ++i) got.push_back(drop(r.key, {0.5f, -2, 0}));
        EXPECT_EQ(activeNamed(r.name), poolSize);
        const int shown = int(r.seconds * 60);
        frames(shown - 6);
        EXPECT_EQ(activeNamed(r.name), poolSize) << "ended too early";
        frames(12);
        EXPECT_EQ(activeNamed(r.name), 0) << "never ended";
        // The pool hands the first one out again, and it plays (and ends) once more.
        eng::GameObject* again = drop(r.key, {-0.5f, -2, 0});
        EXPECT_EQ(again, got.front());
        EXPECT_TRUE(again->activeInHierarchy());
        EXPECT_FALSE(again->destroyed());
        frames(shown - 6);
        EXPECT_TRUE(again->activeInHierarchy());
        frames(12);
        EXPECT_FALSE(again->activeInHierarchy());
    }
}

TEST_F(ClimberTest, TheTimeScaleHandlersStopAndRestartTheRun) {
    quietWorld();
    eng::GameObject* orb = drop("3xp", {0.5f, -2, 0});
    XpDestroyer* x = orb->script<XpDestroyer>();
    ASSERT_NE(x, nullptr);
    x->sss();
    const int score = GamePlayControllerState::score;
    frames(30);
    EXPECT_EQ(GamePlayControllerState::score, score);
    EXPECT_TRUE(orb->activeInHierarchy());  // its own animation stands still too
    x->HalveTimeScale();
    EXPECT_EQ(eng::Time::scale(), 0.5f);
    x->NormalizeTimeScale();
    frames(60);
    EXPECT_GT(GamePlayControllerState::score, score);
    EXPECT_FALSE(orb->activeInHierarchy());
    // Without a tutorial controller there is no tutorial to leave: nothing happens.
    x->BackToMenuFromTutorial();
    frames(1);
    EXPECT_EQ(e->sceneName(), "GamePlay");
    // A copy that is not pooled is destroyed, not kept.
    eng::GameObject* copy = eng::World::instantiate(e->templateRef("Orb3xp"), {0, 0, 0});
    const eng::ObjRef ref(copy);
    copy->script<XpDestroyer>()->DestroyObject();
    frames(1);
    EXPECT_FALSE(ref);
}
