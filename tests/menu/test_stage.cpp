// The menu picture: walls that stand still, a set-up that spawns no rocks, the hero standing
// on the published anchor.
#include "MenuFixture.h"

#include "core/Tags.h"
#include "platform/engine/Time.h"
#include "world/MountainsMover.h"
#include "world/ObjectPooler.h"

namespace {

class Stage : public MenuFixture {};

TEST_F(Stage, WallsStandStillEvenAfterAGameplayScene) {
    // What a gameplay scene leaves behind.
    GamePlayLoaderState::menu = false;
    MountainsMoverState::moveSpeed = 0.1f;
    eng::Time::setScale(1.1f);
    loadMenu();
    frames(1);
    EXPECT_TRUE(GamePlayLoaderState::menu);
    EXPECT_FLOAT_EQ(MountainsMoverState::moveSpeed, 0.0f);
    EXPECT_FLOAT_EQ(eng::Time::scale(), 1.0f);

    std::vector<eng::GameObject*> walls;
    eng::World::findAllWithTag(tags::SideBound, walls);
    ASSERT_FALSE(walls.empty());
    std::vector<eng::Vec3> before;
    for (auto* w : walls) before.push_back(w->worldPosition());
    const float smallMax = SmallObstacleScriptState::obstacleRandomSpeedMax;
    const float bigMin = BigObstacleScriptState::obstacleRandomSpeedMin;
    frames(180);
    for (size_t i = 0; i < walls.size(); ++i) EXPECT_EQ(walls[i]->worldPosition(), before[i]) << walls[i]->path();
    // Nothing recycled: the difficulty ramps never moved.
    EXPECT_EQ(eng::Time::scale(), 1.0f);
    EXPECT_EQ(MountainsMoverState::timeScale, 1.0f);
    EXPECT_EQ(SmallObstacleScriptState::obstacleRandomSpeedMax, smallMax);
    EXPECT_EQ(BigObstacleScriptState::obstacleRandomSpeedMin, bigMin);
}

// A pool full of rocks and a scroller with spawn points beside the menu controller: the
// controller's set-up asks the scroller to spawn before the scroller has set itself up, which
// spawns nothing. (Were the scroller first, this call would draw a real pattern.)
TEST_F(Stage, SetUpSpawnCallFindsTheScrollerNotYetSetUp) {
    e->registerScene("SpawnProbe", [](eng::Engine& en) {
        eng::GameObject* cam = en.createObject("Main Camera");
        cam->setTag("MainCamera");
        cam->addCamera().orthographicSize = 5;
        eng::GameObject* scaler = en.createObject("Scaler");
        scaler->setTag(tags::Scaler);
        eng::GameObject* pool = en.createObject("ObjectPooler");
        auto* pooler = pool->addScript<ObjectPooler>();
        pooler->pools = {{tags::SmallObstacle, en.templateRef("SmallRock"), 12},
                         {tags::BigObstacle, en.templateRef("BigRock"), 6}};
    });
    e->loadScene("SpawnProbe");
    frames(1);  // the pool fills

    eng::GameObject* points = e->createObject("SpawnPoints");
    std::vector<eng::ObjRef> small, big;
    for (int i = 0; i < 6; ++i) {
        eng::GameObject* p = e->createObject("Small" + std::to_string(i), points);
        p->setLocalPosition({i % 2 ? 1.3f : -1.3f, 6.0f + 2.5f * (i / 2)});
        small.emplace_back(p);
    }
    for (int i = 0; i < 4; ++i) {
        eng::GameObject* p = e->createObject("Big" + std::to_string(i), points);
        p->setLocalPosition({i % 2 ? 1.3f : -1.3f, 6.5f + 6.5f * (i / 2)});
        big.emplace_back(p);
    }
    eng::GameObject* wall = e->createObject("Segment00");
    wall->setTag(tags::SideBound);
    auto* mover = wall->addScript<MountainsMover>();
    mover->spawnPositionSmall = small;
    mover->spawnPositionBig = big;

    eng::GameObject* canvas = e->createObject("Canvas");
    canvas->addCanvas();
    eng::GameObject* button = e->createObject("StartButton", canvas);
    button->addRect();
    button->addButton();
    button->addAudio();
    eng::GameObject* ctrl = e->createObject("MenuController");
    ctrl->addAudio();
    auto* menu = ctrl->addScript<GamePlayLoader>();
    menu->startButton = button;

    for (eng::GameObject* root : {points, wall, canvas, ctrl}) e->startTree(root);
    frames(2);
    EXPECT_TRUE(GamePlayLoaderState::menu);
    EXPECT_FLOAT_EQ(MountainsMoverState::moveSpeed, 0.0f);
    EXPECT_EQ(eng::World::findWithTag(tags::SmallObstacle), nullptr);
    EXPECT_EQ(eng::World::findWithTag(tags::BigObstacle), nullptr);

    // The same call once the scroller is set up does spawn: the probe can see rocks.
    int spawned = 0;
    for (int tries = 0; tries < 20 && spawned == 0; ++tries) {
        mover->SpawnObstacles();
        std::vector<eng::GameObject*> rocks;
        eng::World::findAllWithTag(tags::SmallObstacle, rocks);
        spawned += static_cast<int>(rocks.size());
        eng::World::findAllWithTag(tags::BigObstacle, rocks);
        spawned += static_cast<int>(rocks.size());
    }
    EXPECT_GT(spawned, 0);
}

struct Screen {
    int w, h;
};

class Anchor : public MenuFixture, public ::testing::WithParamInterface<Screen> {};

// The anchor is a UI element: the point it publishes must put the hero's feet on the ledge on
// every portrait screen.
TEST_P(Anchor, HeroStandsOnTheLedgeAtThePublishedPoint) {
    makeEngine(GetParam().w, GetParam().h);
    THEPositionGetterState::pos = {9, 9, 0};  // left by an earlier scene
    loadMenu();
    frames(1);
    const eng::Vec3 pos = THEPositionGetterState::pos;
    eng::GameObject* z = &hero->gameObject();
    EXPECT_NEAR(z->worldPosition().x, pos.x, 1e-4);
    EXPECT_NEAR(z->worldPosition().y, pos.y, 1e-4);
    EXPECT_NEAR(pos.x, 0.0f, 1e-3);

    // Feet (the lowest foot sprite's bottom) on the ledge's top edge.
    eng::GameObject* ledge = eng::World::find("/SideBounds/Ledge");
    const float ledgeTop = ledge->worldPosition().y + 0.8f;  // its sprite is 1.6 high
    eng::GameObject* foot = eng::World::find("/Zundo/Pose/FootLower");
    const float feet = foot->worldPosition().y - 0.0825f * foot->lossyScale().y;  // half its 0.165 sprite
    EXPECT_NEAR(feet, ledgeTop, 0.08f);
    eng::Camera* cam = eng::Camera::main();
    const eng::Vec3 vp = cam->worldToViewport(pos);
    EXPECT_GT(vp.y, 0.05f);
    EXPECT_LT(vp.y, 0.5f);
}

INSTANTIATE_TEST_SUITE_P(Screens, Anchor, ::testing::Values(Screen{1080, 1920}, Screen{1080, 2340}, Screen{1440, 2560},
                                                            Screen{900, 1200}));

TEST_F(Stage, HeroFollowsTheAnchorAndIsHeldAboveItWhileShaken) {
    loadMenu();
    frames(2);
    // Every frame the hero goes back to the anchor.
    const eng::Vec3 anchor = THEPositionGetterState::pos;
    THEPositionGetterState::pos = {0.4f, -2.0f, 0};
    frames(1);
    EXPECT_NEAR(hero->gameObject().worldPosition().x, 0.4f, 1e-5);
    EXPECT_NEAR(hero->gameObject().worldPosition().y, -2.0f, 1e-5);
    THEPositionGetterState::pos = anchor;
    frames(1);

    pressStart();
    eng::Animator* a = animatorAt("/Zundo");
    ASSERT_TRUE(until([&] { return a->currentStateName() == "EarthQuakeZundo" && hero->holdingHeight(); }, 5));
    EXPECT_FALSE(a->applyRootMotion);
    for (int i = 0; i < 30; ++i) {
        frames(1);
        if (!hero->holdingHeight()) break;
        EXPECT_NEAR(hero->gameObject().worldPosition().y, anchor.y + 0.15f, 1e-5);
        EXPECT_NEAR(hero->gameObject().worldPosition().x, anchor.x, 1e-5);
    }
    // The slide lets go of the height.
    ASSERT_TRUE(until([&] { return !hero->holdingHeight(); }, 120));
    frames(1);
    EXPECT_NEAR(hero->gameObject().worldPosition().y, anchor.y, 1e-5);
}

}  // namespace
