#include "run/Testing.h"

#include "platform/core/Registry.h"
#include "run/EndPanelScript.h"
#include "run/LevelSystem.h"

void Testing::onCreate() {
    // Runs on creation, before any set-up, so the bonuses are stored before the hero reads them.
    levelSystem_ = std::make_shared<LevelSystem>();
    EndPanelScript* panel = endPanelScript->script<EndPanelScript>();
    if (!panel) throw eng::MissingReference("Testing: endPanelScript carries no EndPanelScript");
    panel->SetLevelSystem(levelSystem_);
}

ZUNDO_SCRIPT(Testing) {
    r.needsField("endPanelScript", 0, "EndPanelScript");
    r.field("endPanelScript", &Testing::endPanelScript); }
