// The main camera's view and the game screen.
#include "platform/graphics/Camera.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/core/Runtime.h"

namespace eng {

Camera* Camera::main() {
    Runtime* e = Runtime::current();
    if (!e) return nullptr;
    Camera* first = nullptr;
    for (GameObject* o : e->objectsWith(Runtime::Listed::Cameras)) {
        if (!o->camera() || !o->activeInHierarchy() || o->destroyed()) continue;
        const std::string& tag = o->tag();  // "MainCamera", compared without measuring the literal
        if (tag.size() == 10 && std::memcmp(tag.data(), "MainCamera", 10) == 0) return o->camera();
        if (!first) first = o->camera();
    }
    return first;
}

float Camera::viewWidth() const {
    const int w = Screen::width(), h = Screen::height();
    return h > 0 ? viewHeight() * static_cast<float>(w) / static_cast<float>(h) : viewHeight() * 9.0f / 16.0f;
}

// The view is axis-aligned: the camera's rotation and scale do not matter.
Vec3 Camera::viewportToWorld(Vec3 viewport) const {
    const Vec3 c = owner ? owner->worldPosition() : Vec3{};
    return {c.x + (viewport.x - 0.5f) * viewWidth(), c.y + (viewport.y - 0.5f) * viewHeight(), c.z + viewport.z};
}

Vec3 Camera::worldToViewport(Vec3 world) const {
    const Vec3 c = owner ? owner->worldPosition() : Vec3{};
    const float w = viewWidth(), h = viewHeight();
    return {w != 0 ? (world.x - c.x) / w + 0.5f : 0.5f, h != 0 ? (world.y - c.y) / h + 0.5f : 0.5f, world.z - c.z};
}

// Screen points land on the z = 0 plane where the game's objects live.
Vec3 Camera::screenToWorld(Vec2 pixels) const {
    const int w = Screen::width(), h = Screen::height();
    const Vec3 p = viewportToWorld({w > 0 ? pixels.x / static_cast<float>(w) : 0.5f,
                                    h > 0 ? pixels.y / static_cast<float>(h) : 0.5f, 0});
    return {p.x, p.y, 0};
}

Vec2 Camera::worldToScreen(Vec3 world) const {
    const Vec3 v = worldToViewport(world);
    return {v.x * static_cast<float>(Screen::width()), v.y * static_cast<float>(Screen::height())};
}

Camera& GameObject::addCamera() { return addComponent(camera_); }

namespace Screen {
int width() {
    Runtime* e = Runtime::current();
    return e ? e->config().screenWidth : 1080;
}
int height() {
    Runtime* e = Runtime::current();
    return e ? e->config().screenHeight : 1920;
}

Rect fit(int dw, int dh) {
    dw = std::max(1, dw);
    dh = std::max(1, dh);
    const float aspect = static_cast<float>(dw) / static_cast<float>(dh);
    Rect r;
    if (aspect > kWidestAspect) {  // bars at the sides, the full height shown
        r.h = dh;
        r.w = std::clamp(static_cast<int>(std::lround(static_cast<float>(dh) * kWidestAspect)), 1, dw);
    } else if (aspect < kNarrowestAspect) {  // bars above and below, the full width shown
        r.w = dw;
        r.h = std::clamp(static_cast<int>(std::lround(static_cast<float>(dw) / kNarrowestAspect)), 1, dh);
    } else {
        r.w = dw;
        r.h = dh;
    }
    r.x = (dw - r.w) / 2;
    r.y = (dh - r.h) / 2;
    return r;
}
}  // namespace Screen

}  // namespace eng
