/*
 * Moves a heart down by setting its body's velocity on each physics step, and fires the catch
 * animation's trigger when a collider with an accepted tag touches it. The catch is finished by
 * two registered methods: ChatchedSound adds the life, then Catched refreshes the label, beats the
 * icon and destroys the heart. Fall speed and health are shared state, so a change made through
 * one heart reaches the others.
 */
#include "run/HeartScript.h"

#include "core/Tags.h"
#include "platform/animation/Animator.h"
#include "platform/audio/Audio.h"
#include "platform/physics/Physics.h"
#include "platform/core/Registry.h"
#include "platform/engine/World.h"
#include "run/LifeHandler.h"
#include "run/UiHeartHandler.h"

void HeartScript::onSetUp() {
    speed = -1.2f;  // resets the shared speed for every heart, also during a power jump
    scaler = eng::World::findWithTag(tags::Scaler);
    if (scaler) gameObject().setParent(scaler, true);
    sound = gameObject().audio();
    rb = gameObject().body();
    anim = gameObject().animator();
    if (!scaler) throw eng::MissingReference("HeartScript: no object tagged Scaler");
}

void HeartScript::onPhysicsStep() {
    if (rb) rb->setVelocity({0, speed});
    // With no lives left, hearts drop at -10 instead of -1.2. This heart's velocity was set just
    // above, so it speeds up on its next step.
    if (LifeHandlerState::health <= 0) speed = -10;
}

void HeartScript::touched(const eng::Contact& c) {
    const std::string& t = c.tag();
    if (t != tags::Zundo && t != tags::ObstacleCollider) return;
    if (anim) anim->setTrigger("catched");
    if (rb) rb->setKinematic(true);  // no longer pushed; its velocity is still set each step
}

void HeartScript::onContactBegin(const eng::Contact& c) { touched(c); }
// The hero's push colliders may be triggers; a touch of either kind is a catch.
void HeartScript::onTriggerBegin(const eng::Contact& c) { touched(c); }

void HeartScript::onBecameHidden() { eng::World::destroy(&gameObject()); }

void HeartScript::ChatchedSound() {
    if (!sound) throw eng::MissingReference("HeartScript: no audio player");
    sound->clip = catchedHeartSound;
    sound->play();
    // The label is not refreshed here but in Catched, so this has to run first: health 1 becomes
    // 2, and Catched then shows "x 2".
    LifeHandlerState::health += 1;
}

void HeartScript::Catched() {
    LifeHandlerState::istance->UpdateLifeText();
    UiHeartHandlerState::istance->HeartBeat();
    eng::World::destroy(&gameObject());
}

ZUNDO_SCRIPT(HeartScript) {
    r.needsTag("Scaler")
        .needsOwn(eng::kNeedAnimator | eng::kNeedAudio)
        .needsMachine("", {"catched"})
        .needsScript("LifeHandler")
        .needsScript("UiHeartHandler");
    r.method("ChatchedSound", &HeartScript::ChatchedSound)
        .method("Catched", &HeartScript::Catched)
        .field("catchedHeartSound", &HeartScript::catchedHeartSound);
}
