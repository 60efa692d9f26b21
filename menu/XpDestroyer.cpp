#include "menu/XpDestroyer.h"

#include "core/SharedState.h"
#include "platform/Registry.h"
#include "platform/Time.h"
#include "platform/World.h"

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
    // The tutorial controller is reached by name through its single instance, so this class
    // needs none of the tutorial's headers. With no tutorial controller in the scene (the
    // gameplay scene, or a tutorial not built yet) there is nothing to go back through: no-op.
    eng::GameObject* ctrl = TutorialControllerState::istance.object();
    if (!ctrl) return;
    for (auto& s : ctrl->scripts()) s->callMethod("BackToMenu");
    for (auto& s : ctrl->scripts()) s->callMethod("DestroyCommandText");
}
