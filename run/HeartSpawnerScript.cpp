/*
 * Set-up starts a repeating schedule, and each call of it plays the sound and creates a heart at
 * this object's own position. The audio player is looked up once and kept for those calls.
 */
#include "run/HeartSpawnerScript.h"

#include "platform/audio/Audio.h"
#include "platform/engine/Random.h"
#include "platform/core/Registry.h"
#include "platform/engine/World.h"

void HeartSpawnerScript::onSetUp() {
    audioSource = gameObject().audio();
    if (audioSource) audioSource->enabled = false;  // silent until the first heart
    // A draw of 30 gives hearts at 30, 230 and 430 s. Both times are assigned here, over whatever
    // the fields held before.
    heartStartTime = eng::Random::range(10.0f, 50.0f);
    heartSpawnTime = 200;
    // Game time: the schedule stands still while paused and runs faster as the game speeds up.
    invokeRepeating("InstantiateHeart", heartStartTime, heartSpawnTime);
}

void HeartSpawnerScript::InstantiateHeart() {
    // Set-up accepts a missing audio player; the error comes here, before a heart is created.
    if (!audioSource) throw eng::MissingReference("HeartSpawnerScript: no audio player");
    audioSource->enabled = true;
    audioSource->play();
    eng::World::instantiate(heart, gameObject().worldPosition(), 0);
}

ZUNDO_SCRIPT(HeartSpawnerScript) {
    r.needsOwn(eng::kNeedAudio).needsField("heart");
    r.method("InstantiateHeart", &HeartSpawnerScript::InstantiateHeart)
        .field("heart", &HeartSpawnerScript::heart)
        .field("heartStartTime", &HeartSpawnerScript::heartStartTime)
        .field("heartSpawnTime", &HeartSpawnerScript::heartSpawnTime);
}
