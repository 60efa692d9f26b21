#include "menu/MenuScript.h"

#include "platform/core/Registry.h"

// Nothing to do, before the first frame or after.
void MenuScript::onSetUp() {}
void MenuScript::onFrame() {}

ZUNDO_SCRIPT(MenuScript) {}
