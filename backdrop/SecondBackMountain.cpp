#include "backdrop/SecondBackMountain.h"

#include "platform/Registry.h"

ZUNDO_SCRIPT(SecondBackMountain) {}
