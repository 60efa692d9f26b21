#pragma once
// Engine side: turns a validated plan into objects (no hooks run).
#include <vector>

#include "platform/content/ContentPlan.h"

namespace eng {
class Engine;
class GameObject;
}  // namespace eng

namespace eng::content {

// Creates every node of `plan` (roots under `parent`, null for scene roots), then sets script
// fields, click listeners and state machine bindings once the whole tree exists. Returns the
// objects by node index.
std::vector<GameObject*> buildPlan(Engine& e, const Plan& plan, GameObject* parent = nullptr);

}  // namespace eng::content
