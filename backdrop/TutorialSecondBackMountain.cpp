#include "backdrop/TutorialSecondBackMountain.h"

#include "platform/Registry.h"

ZUNDO_SCRIPT(TutorialSecondBackMountain) {}
