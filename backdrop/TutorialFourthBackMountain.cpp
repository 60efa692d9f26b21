/*
 * Registers the tutorial layer with an empty body; its sinking comes from BackMountainLayer.
 */
#include "backdrop/TutorialFourthBackMountain.h"

#include "platform/core/Registry.h"

ZUNDO_SCRIPT(TutorialFourthBackMountain) {}
