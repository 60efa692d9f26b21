/*
 * Turns calls on the tutorial's prompt into triggers for the animator on its own object, and
 * switches the tick object on or destroys it; TutorialController reaches it through the shared
 * istance.
 */
#include "tutorial/CommandsScript.h"

#include "platform/animation/Animator.h"
#include "platform/core/Registry.h"
#include "platform/engine/World.h"

ZUNDO_SCRIPT(CommandsScript) {
    r.needsOwn(eng::kNeedAnimator)
        .needsMachine("", {"Approved", "Fadeout", "Idle"})
        .needsField("approvedObject");
    r.method("PlayApprovedAnim", &CommandsScript::PlayApprovedAnim)
        .method("PlayFadeOutAnim", &CommandsScript::PlayFadeOutAnim)
        .method("BackToIdle", &CommandsScript::BackToIdle)
        .method("ActivateApproved", &CommandsScript::ActivateApproved)
        .method("DestroyApprovedObject", &CommandsScript::DestroyApprovedObject)
        .field("approvedObject", &CommandsScript::approvedObject);
}

void CommandsScript::onSetUp() {
    anim = gameObject().animator();
    // The first instance to set up takes the shared slot; another one leaves it alone while it is
    // filled.
    if (istance.empty()) istance = eng::ScriptRef<CommandsScript>(this);
}

namespace {
eng::Animator& need(eng::Animator* a) {
    // anim stays null until onSetUp has run, so a trigger requested earlier throws
    // MissingReference instead of dereferencing null.
    if (!a) throw eng::MissingReference("CommandsScript: no state machine");
    return *a;
}
}  // namespace

void CommandsScript::PlayApprovedAnim() { need(anim).setTrigger("Approved"); }
void CommandsScript::PlayFadeOutAnim() { need(anim).setTrigger("Fadeout"); }
void CommandsScript::BackToIdle() { need(anim).setTrigger("Idle"); }
void CommandsScript::ActivateApproved() { approvedObject->setActive(true); }
// Once destroyed the tick is gone for the rest of the scene; a second call finds nothing.
void CommandsScript::DestroyApprovedObject() { eng::World::destroy(&*approvedObject); }
