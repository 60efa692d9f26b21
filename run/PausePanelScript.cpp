#include "run/PausePanelScript.h"

#include "core/SharedState.h"
#include "platform/animation/Animator.h"
#include "platform/core/Registry.h"
#include "platform/engine/Time.h"
#include "run/GamePlayController.h"

void PausePanelScript::onSetUp() { anim = gameObject().animator(); }

void PausePanelScript::onFrame() { CheckIfKeepPlaying(); }

void PausePanelScript::CheckIfKeepPlaying() {
    if (GamePlayControllerState::keepPlaying) EndPause();  // repeats until the panel is hidden
    // Touches on the panel never become a small jump once the game resumes.
    if (ZundoState::tapRequested) ZundoState::tapRequested = false;
}

void PausePanelScript::EndPause() {
    if (!anim) throw eng::MissingReference("PausePanelScript: no state machine");
    anim->setTrigger("exit");
}

void PausePanelScript::PauseTime() {
    eng::Time::setScale(0);
    InactiveCursor();
}

void PausePanelScript::InactiveCursor() {
    // The tutorial's hand cursor. The gameplay scene has no tutorial controller: nothing to do.
    eng::GameObject* tut = TutorialControllerState::istance.object();
    if (!tut) return;
    for (auto& s : tut->scripts()) s->callMethod("DisableCursor");
}

void PausePanelScript::PlayGame() { GamePlayControllerState::istance->KeepPlaying(); }

ZUNDO_SCRIPT(PausePanelScript) {
    r.needsOwn(eng::kNeedAnimator).needsMachine("", {"exit"});
    r.method("CheckIfKeepPlaying", &PausePanelScript::CheckIfKeepPlaying)
        .method("EndPause", &PausePanelScript::EndPause)
        .method("PauseTime", &PausePanelScript::PauseTime)
        .method("PlayGame", &PausePanelScript::PlayGame)
        .method("InactiveCursor", &PausePanelScript::InactiveCursor);
}
