#include "backdrop/THEPositionGetter.h"

#include "platform/core/Registry.h"
#include "platform/ui/UI.h"

void THEPositionGetter::onSetUp() {
    rect = gameObject().rect();
    if (!rect) throw eng::MissingReference("THEPositionGetter: no UI rectangle");
    const eng::Vec3 p = gameObject().worldPosition();
    // The element's world point pushed through its own transform once more: the menu hero's
    // anchor was tuned against exactly this value.
    pos = gameObject().transformPoint(p);
}

ZUNDO_SCRIPT(THEPositionGetter) { r.needsOwn(eng::kNeedRect); }
