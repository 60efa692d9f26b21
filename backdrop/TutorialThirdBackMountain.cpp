#include "backdrop/TutorialThirdBackMountain.h"

#include "platform/Registry.h"

ZUNDO_SCRIPT(TutorialThirdBackMountain) {}
