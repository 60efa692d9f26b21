/*
 * Moves the cloud by frame time, then checks it against the screen width.
 */
#include "backdrop/CanvasCloudScript.h"

#include "backdrop/ScreenSize.h"
#include "platform/core/Registry.h"
#include "platform/engine/Time.h"

ZUNDO_SCRIPT(CanvasCloudScript) { r.needsCamera(); }

void CanvasCloudScript::onFrame() {
    float dt = eng::Time::delta();
    gameObject().translate({0.08f * dt, -0.01f * dt, 0});
    eng::Vec3 p = gameObject().worldPosition();
    float width = ScreenSize::GetScreenToWorldWidth();
    // With a width of 6, a cloud past 6 lands at -4.
    if (p.x > width) gameObject().setWorldPosition({width - 10.0f, p.y, p.z});
}
