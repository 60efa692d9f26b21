/*
 * Doubles the view's top-right world point, which equals the full extent only with the camera
 * centred on the origin: a camera at x = 1 adds 2 to the width.
 */
#include "backdrop/ScreenSize.h"

#include "platform/graphics/Camera.h"
#include "platform/core/Object.h"

namespace {
eng::Vec3 topRight() {
    eng::Camera* cam = eng::Camera::main();
    if (!cam) throw eng::MissingReference("ScreenSize: no main camera");
    return cam->viewportToWorld({1, 1, 0});
}
}  // namespace

float ScreenSize::GetScreenToWorldWidth() { return 2.0f * topRight().x; }
float ScreenSize::GetScreenToWorldHeight() { return 2.0f * topRight().y; }
