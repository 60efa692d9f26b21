// Renderer visibility against the main camera's view (runs headless too: no graphics needed).
//
// A renderer is visible when the axis-aligned box around its (possibly rotated) sprite overlaps
// the camera's view rectangle; touching edges count. A renderer that goes from visible to not
// visible calls onBecameHidden on its object's scripts. Renderers of inactive objects and
// disabled renderers drop to not visible without a callback, so a rock that the pool puts away
// while on screen is not told it left the view.
#include <cmath>

#include "platform/core/Object.h"
#include "platform/core/Runtime.h"
#include "platform/core/Script.h"
#include "platform/graphics/Camera.h"
#include "platform/graphics/Renderer.h"

namespace eng {

namespace {

struct Rect {
    float minX, minY, maxX, maxY;
};

Rect spriteBounds(const GameObject& o, const SpriteRenderer& r) {
    Vec3 p = o.worldPosition();
    Vec3 s = o.lossyScale();
    float hw = std::fabs(r.size.x * s.x) * 0.5f;
    float hh = std::fabs(r.size.y * s.y) * 0.5f;
    float a = o.worldRotation() * (3.14159265358979323846f / 180.0f);
    float c = std::fabs(std::cos(a)), sn = std::fabs(std::sin(a));
    float ex = hw * c + hh * sn;
    float ey = hw * sn + hh * c;
    return {p.x - ex, p.y - ey, p.x + ex, p.y + ey};
}

bool overlaps(const Rect& a, const Rect& b) {
    return a.minX <= b.maxX && b.minX <= a.maxX && a.minY <= b.maxY && b.minY <= a.maxY;
}

void testOne(Runtime& e, GameObject* o, bool haveView, const Rect& view) {
    if (!o) return;
    SpriteRenderer* r = o->renderer();
    if (!r) return;
    if (o->destroyed() || !o->activeInHierarchy() || !r->enabled) {
        r->visible_ = false;  // silently
        return;
    }
    bool now = haveView && overlaps(spriteBounds(*o, *r), view);
    bool was = r->visible_;
    r->visible_ = now;
    if (!was || now) return;
    for (size_t k = 0; k < o->scripts().size(); ++k) {
        if (o->destroyed() || !o->activeInHierarchy()) break;
        Script* s = o->scripts()[k].get();
        if (s) e.safeCall(s, "onBecameHidden", [&] { s->onBecameHidden(); });
    }
}

}  // namespace

void updateVisibility(Runtime& e) {
    Camera* cam = Camera::main();
    bool haveView = cam && cam->owner && cam->owner->activeInHierarchy() && !cam->owner->destroyed();
    Rect view{0, 0, 0, 0};
    if (haveView) {
        Vec3 cp = cam->owner->worldPosition();
        float hw = cam->viewWidth() * 0.5f, hh = cam->viewHeight() * 0.5f;
        view = {cp.x - hw, cp.y - hh, cp.x + hw, cp.y + hh};
    }
    // A callback may create objects: those are tested in this pass too, after the others, as
    // they come in scene order (by index: the object list can grow and move).
    const size_t before = e.objects().size();
    const std::vector<GameObject*>& list = e.objectsWith(Runtime::Listed::Renderers);
    const size_t n = list.size();
    for (size_t i = 0; i < n && i < list.size(); ++i) testOne(e, list[i], haveView, view);
    for (size_t i = before; i < e.objects().size(); ++i) testOne(e, e.objects()[i].get(), haveView, view);
}

}  // namespace eng
