#include "backdrop/ThirdBackMountain.h"

#include "platform/Registry.h"

ZUNDO_SCRIPT(ThirdBackMountain) {}
