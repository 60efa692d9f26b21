#include "RunFixture.h"
#include "run/HeartSpawnerScript.h"
#include "platform/Physics.h"
TEST_F(RunFixture, ScratchSpawnerHeartInGamePlay) {
    e->loadScene("GamePlay");
    frames(1);
    auto* sp = obj("/HeartSpawner")->script<HeartSpawnerScript>();
    sp->InstantiateHeart();
    std::vector<eng::GameObject*> hs;
    float minY = 100; int seen = 0;
    for (int i = 0; i < 600; ++i) {
        frames(1);
        eng::GameObject* h = nullptr;
        for (auto* c : obj("/Scaler")->children()) if (c->name() == "Heart") h = c;
        if (!h) break;
        seen++;
        minY = std::min(minY, h->worldPosition().y);
    }
    printf("heart frames alive %d minY %f health %d\n", seen, minY, LifeHandlerState::health);
}
