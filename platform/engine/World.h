#pragma once
// Finding, creating and destroying scene objects.
#include <string_view>
#include <vector>

#include "platform/core/Assets.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"

namespace eng::World {
GameObject* findWithTag(std::string_view tag);                           // first active object with tag, or null
void findAllWithTag(std::string_view tag, std::vector<GameObject*>& out); // every active object with tag, scene order
GameObject* find(std::string_view path);                                 // "/Root/Child" (active or not), or null
GameObject* instantiate(const TemplateRef& t, Vec3 position, float rotationDeg = 0);  // copy; throws MissingReference if empty
void destroy(GameObject* o);                                              // destroyed (with children) at end of frame
}  // namespace eng::World

namespace eng::Debug {
void log(std::string_view line);                                          // one line to the debug log (stderr)
}  // namespace eng::Debug
