#include "backdrop/TutorialFourthBackMountain.h"

#include "platform/Registry.h"

ZUNDO_SCRIPT(TutorialFourthBackMountain) {}
