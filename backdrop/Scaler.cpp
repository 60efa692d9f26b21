#include "backdrop/Scaler.h"

#include "backdrop/ScreenSize.h"
#include "platform/Registry.h"

ZUNDO_SCRIPT(Scaler) {}

void Scaler::onSetUp() {
    gameObject().setLocalScale({ScreenSize::GetScreenToWorldWidth(), ScreenSize::GetScreenToWorldHeight(), 0});
}
