/*
 * Registers this layer with an empty body, since BackMountainLayer supplies its behaviour.
 */
#include "backdrop/ThirdBackMountain.h"

#include "platform/core/Registry.h"

ZUNDO_SCRIPT(ThirdBackMountain) {}
