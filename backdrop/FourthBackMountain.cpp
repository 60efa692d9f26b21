#include "backdrop/FourthBackMountain.h"

#include "platform/Registry.h"

ZUNDO_SCRIPT(FourthBackMountain) {}
