/*
 * Turns calls into animator triggers for the heart icon, and publishes the handler through the
 * shared istance that HeartScript::Catched uses. Set-up therefore has to run before the first
 * catch.
 */
#include "run/UiHeartHandler.h"

#include "platform/animation/Animator.h"
#include "platform/core/Registry.h"

void UiHeartHandler::onSetUp() {
    anim = gameObject().animator();
    MakeInstance();
}

void UiHeartHandler::MakeInstance() {
    // The first handler set up takes the slot; another one leaves it alone while it is filled.
    if (istance.empty()) istance = eng::ScriptRef<UiHeartHandler>(this);
}

void UiHeartHandler::HeartBeat() {
    if (!anim) throw eng::MissingReference("UiHeartHandler: no state machine");
    anim->setTrigger("heartBeat");
}

void UiHeartHandler::NormalHeart() {
    if (!anim) throw eng::MissingReference("UiHeartHandler: no state machine");
    anim->setTrigger("normalBeat");
}

ZUNDO_SCRIPT(UiHeartHandler) {
    r.needsOwn(eng::kNeedAnimator).needsMachine("", {"heartBeat", "normalBeat"});
    r.method("HeartBeat", &UiHeartHandler::HeartBeat).method("NormalHeart", &UiHeartHandler::NormalHeart);
}
