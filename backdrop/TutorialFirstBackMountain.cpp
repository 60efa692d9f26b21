/*
 * Registers the tutorial layer without named methods; BackMountainLayer supplies its behaviour.
 */
#include "backdrop/TutorialFirstBackMountain.h"

#include "platform/core/Registry.h"

ZUNDO_SCRIPT(TutorialFirstBackMountain) {}
