/*
 * Fills the menu's two labels once, at set-up, from the stored high score and level; later changes
 * to the store do not reach them.
 */
#include "menu/MenuProgress.h"

#include <string>

#include "core/StoreKeys.h"
#include "platform/core/Registry.h"
#include "platform/store/Store.h"
#include "platform/ui/UI.h"

namespace {
// Throws with the field's name rather than return null, so callers can set the text straight away.
eng::Text& labelOf(const eng::ObjRef& r, const char* what) {
    eng::Text* t = r->text();
    if (!t) throw eng::MissingReference(std::string("MenuProgress: ") + what + " has no text label");
    return *t;
}
}  // namespace

void MenuProgress::onSetUp() {
    labelOf(bestText, "bestText").setText("BEST: " + std::to_string(eng::Store::getInt(storekeys::HighScore)));
    // "level" is written only at a level-up: absent (0) is level 1.
    const int level = eng::Store::getInt(storekeys::Level);
    // Anything below 1 shows as 1: a stored 0 gives "LEVEL 1", a stored 4 "LEVEL 4".
    labelOf(levelText, "levelText").setText("LEVEL " + std::to_string(level < 1 ? 1 : level));
}

ZUNDO_SCRIPT(MenuProgress) {
    r.needsField("bestText", eng::kNeedText).needsField("levelText", eng::kNeedText);
    r.field("bestText", &MenuProgress::bestText).field("levelText", &MenuProgress::levelText);
}
