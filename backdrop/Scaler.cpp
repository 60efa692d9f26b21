/*
 * Takes both scales from the camera's view at set-up and never updates them.
 */
#include "backdrop/Scaler.h"

#include "backdrop/ScreenSize.h"
#include "platform/core/Registry.h"

ZUNDO_SCRIPT(Scaler) { r.needsCamera(); }

void Scaler::onSetUp() {
    gameObject().setLocalScale({ScreenSize::GetScreenToWorldWidth(), ScreenSize::GetScreenToWorldHeight(), 0});
}
