#include "menu/XpDestroyer.h"

#include "core/SharedState.h"
#include "platform/core/Registry.h"
#include "platform/engine/Time.h"
#include "platform/engine/World.h"
#include "tutorial/TutorialController.h"

ZUNDO_SCRIPT(XpDestroyer) {
    r.method("InactiveXP", &XpDestroyer::InactiveXP)
        .method("DestroyFader", &XpDestroyer::DestroyFader)
        .method("DestroyObject", &XpDestroyer::DestroyObject)
        .method("NormalizeTimeScale", &XpDestroyer::NormalizeTimeScale)
        .method("HalveTimeScale", &XpDestroyer::HalveTimeScale)
        .method("sss", &XpDestroyer::sss)
        .method("BackToMenuFromTutorial", &XpDestroyer::BackToMenuFromTutorial);
}

// Pooled objects are only ever deactivated: the pool hands them out again later.
void XpDestroyer::InactiveXP() { gameObject().setActive(false); }
void XpDestroyer::DestroyFader() { gameObject().setActive(false); }
void XpDestroyer::DestroyObject() { eng::World::destroy(&gameObject()); }
void XpDestroyer::NormalizeTimeScale() { eng::Time::setScale(1); }
void XpDestroyer::HalveTimeScale() { eng::Time::setScale(0.5f); }
void XpDestroyer::sss() { eng::Time::setScale(0); }

void XpDestroyer::BackToMenuFromTutorial() {
    // Only the tutorial's closing animation calls this. Anywhere else (no tutorial controller in
    // the scene) there is no tutorial to leave, so it does nothing rather than stop on an empty
    // reference.
    if (TutorialControllerState::istance.empty()) return;
    TutorialControllerState::istance->BackToMenu();
    TutorialControllerState::istance->DestroyCommandText();
}
