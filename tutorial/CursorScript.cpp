/*
 * Shows and hides the hand and, separately, the three tap circles, by writing their active flags
 * directly; no state is kept between calls, so repeating one changes nothing.
 */
#include "tutorial/CursorScript.h"

#include "platform/core/Registry.h"

ZUNDO_SCRIPT(CursorScript) {
    r.needsField("cursor")
        .needsField("circleCursorTap1")
        .needsField("circleCursorTap2")
        .needsField("circleCursorTap3");
    // The strings are the names these methods are registered under, so a lookup by name has to
    // match their spelling exactly, InactiveCircleCurorTap included.
    r.method("ActivateCursor", &CursorScript::ActivateCursor)
        .method("InactiveCursor", &CursorScript::InactiveCursor)
        .method("ActivateCircleCursorTap", &CursorScript::ActivateCircleCursorTap)
        .method("InactiveCircleCurorTap", &CursorScript::InactiveCircleCurorTap)
        .field("cursor", &CursorScript::cursor)
        .field("circleCursorTap1", &CursorScript::circleCursorTap1)
        .field("circleCursorTap2", &CursorScript::circleCursorTap2)
        .field("circleCursorTap3", &CursorScript::circleCursorTap3);
}

void CursorScript::ActivateCursor() { cursor->setActive(true); }
void CursorScript::InactiveCursor() { cursor->setActive(false); }

// Leaves the hand as it is; showing both also takes ActivateCursor.
void CursorScript::ActivateCircleCursorTap() {
    circleCursorTap1->setActive(true);
    circleCursorTap2->setActive(true);
    circleCursorTap3->setActive(true);
}

void CursorScript::InactiveCircleCurorTap() {
    circleCursorTap1->setActive(false);
    circleCursorTap2->setActive(false);
    circleCursorTap3->setActive(false);
}
