/*
 * Registers the script; set-up and motion come from BackMountainLayer, which divides -20 by 1000.
 */
#include "backdrop/FourthBackMountain.h"

#include "platform/core/Registry.h"

ZUNDO_SCRIPT(FourthBackMountain) {}
