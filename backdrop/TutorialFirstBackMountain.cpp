#include "backdrop/TutorialFirstBackMountain.h"

#include "platform/Registry.h"

ZUNDO_SCRIPT(TutorialFirstBackMountain) {}
