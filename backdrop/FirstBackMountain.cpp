#include "backdrop/FirstBackMountain.h"

#include "platform/Registry.h"

ZUNDO_SCRIPT(FirstBackMountain) {}
