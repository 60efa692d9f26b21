#pragma once
// Drops a heart from near the top of the screen: first after 10 to 50 s of game time, then
// every 200 s.
#include "platform/engine/Engine.h"

class HeartSpawnerScript : public eng::Script {
public:
    static constexpr const char* kClassName = "HeartSpawnerScript";
    void onSetUp() override;
    void InstantiateHeart();

    eng::TemplateRef heart;     // set in the scene file
    float heartStartTime = 0;   // drawn at set-up
    float heartSpawnTime = 0;   // 200 s

private:
    eng::AudioPlayer* audioSource = nullptr;
};
