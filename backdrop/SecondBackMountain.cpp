/*
 * Registers the layer script with no named methods; its sinking comes from BackMountainLayer.
 */
#include "backdrop/SecondBackMountain.h"

#include "platform/core/Registry.h"

ZUNDO_SCRIPT(SecondBackMountain) {}
