/*
 * Registers the tutorial layer and adds nothing to what BackMountainLayer gives it.
 */
#include "backdrop/TutorialThirdBackMountain.h"

#include "platform/core/Registry.h"

ZUNDO_SCRIPT(TutorialThirdBackMountain) {}
