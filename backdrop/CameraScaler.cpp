/*
 * Scales its object once at set-up, so a later camera change leaves it as is.
 */
#include "backdrop/CameraScaler.h"

#include "backdrop/ScreenSize.h"
#include "platform/core/Registry.h"

ZUNDO_SCRIPT(CameraScaler) { r.needsCamera(); }

void CameraScaler::onSetUp() {
    gameObject().setLocalScale(
        {ScreenSize::GetScreenToWorldWidth(), ScreenSize::GetScreenToWorldHeight() / 1.8f, 0});
}
