/*
 * Registers the tutorial layer, exposing no methods by name; BackMountainLayer does the work.
 */
#include "backdrop/TutorialSecondBackMountain.h"

#include "platform/core/Registry.h"

ZUNDO_SCRIPT(TutorialSecondBackMountain) {}
