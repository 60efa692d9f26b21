// Renderer visibility against the main camera's view (runs headless too: no graphics needed).
//
// A renderer is visible when the axis-aligned box around its (possibly rotated) sprite overlaps
// the camera's view rectangle; touching edges count. A repeated sprite is visible while any of its
// tiles is (an endless one whenever its band crosses the view). A renderer that goes from visible to not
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

bool seen(const GameObject& o, const SpriteRenderer& r, const Rect& view) {
    if (r.repeat.axis == SpriteRepeat::None) return overlaps(spriteBounds(o, r), view);
    return !tilesIn(r, o.worldPosition(), o.worldRotation(), o.lossyScale(), view.minX, view.minY, view.maxX,
                    view.maxY)
                .empty();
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
    // By index: a callback may create objects (the list can grow and move).
    for (size_t i = 0; i < e.objects().size(); ++i) {
        GameObject* o = e.objects()[i].get();
        if (!o) continue;
        SpriteRenderer* r = o->renderer();
        if (!r) continue;
        if (o->destroyed() || !o->activeInHierarchy() || !r->enabled) {
            r->visible_ = false;  // silently
            continue;
        }
        bool now = haveView && seen(*o, *r, view);
        bool was = r->visible_;
        r->visible_ = now;
        if (!was || now) continue;
        for (size_t k = 0; k < o->scripts().size(); ++k) {
            if (o->destroyed() || !o->activeInHierarchy()) break;
            Script* s = o->scripts()[k].get();
            if (s) e.safeCall(s, "onBecameHidden", [&] { s->onBecameHidden(); });
        }
    }
}

}  // namespace eng
