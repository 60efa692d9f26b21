/*
 * Registers the script; set-up and motion come from BackMountainLayer, which divides -35 by 1000.
 */
#include "backdrop/FirstBackMountain.h"

#include "platform/core/Registry.h"

ZUNDO_SCRIPT(FirstBackMountain) {}
