// Renderer visibility against the main camera's view (runs headless too: no graphics needed),
// for the renderers whose answer someone uses: those of objects with a script told
// onBecameHidden, those someone read isVisible of, or all while Runtime::watchEveryRenderer is on.
//
// A renderer is visible when the axis-aligned box around its (possibly rotated) sprite overlaps
// the camera's view rectangle; touching edges count. A repeated sprite is visible while any of its
// tiles is (an endless one whenever its band crosses the view); it is worked out afresh every
// pass (a layer is one object). A renderer that goes from visible to not visible calls
// onBecameHidden on its object's scripts. Renderers of inactive objects and
// disabled renderers drop to not visible without a callback, so a rock that the pool puts away
// while on screen is not told it left the view.
#include <algorithm>
#include <cmath>
#include <cstring>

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

bool sameBits(const void* a, const void* b, size_t n) { return std::memcmp(a, b, n) == 0; }

// Half the size of the axis-aligned box around the (possibly rotated) sprite.
Vec2 halfExtents(const GameObject& o, const SpriteRenderer& r) {
    Vec3 s = o.lossyScale();
    float hw = std::fabs(r.size.x * s.x) * 0.5f;
    float hh = std::fabs(r.size.y * s.y) * 0.5f;
    float c, sn;
    o.worldTurn(c, sn);
    c = std::fabs(c);
    sn = std::fabs(sn);
    return {hw * c + hh * sn, hw * sn + hh * c};
}

bool overlaps(const Rect& a, const Rect& b) {
    return a.minX <= b.maxX && b.minX <= a.maxX && a.minY <= b.maxY && b.minY <= a.maxY;
}

// How far the box must travel (in x or y) before it could touch the view; 0 when it does.
float gapTo(const Rect& a, const Rect& b) {
    const float gx = std::max(b.minX - a.maxX, a.minX - b.maxX);
    const float gy = std::max(b.minY - a.maxY, a.minY - b.maxY);
    return std::max(0.0f, std::max(gx, gy));
}

// The view and a sprite's size as bits, so "nothing changed" is a few integer compares.
struct Key {
    uint64_t view[2];
};
Key keyOf(const Rect& view) {
    Key k;
    std::memcpy(k.view, &view, sizeof k.view);
    return k;
}
inline __attribute__((always_inline)) bool sameKey(const SpriteRenderer& r, const Key& k) {
    uint64_t seenView[2], seenSize, size;
    std::memcpy(seenView, r.seenView_, sizeof seenView);
    std::memcpy(&seenSize, &r.seenSize_, sizeof seenSize);
    std::memcpy(&size, &r.size, sizeof size);
    return seenView[0] == k.view[0] && seenView[1] == k.view[1] && seenSize == size;
}

// A hidden sprite whose parent alone has moved, by well less than the gap that kept it out of
// view, is still hidden: its world position has moved by the parent's move (up to rounding,
// which the margin covers many times over). Its object clears farValid_ when anything else of
// its transform changes; size and view are compared here. Only the renderer and the parent are
// read, so a tile far above the screen costs next to nothing until its layer brings it close.
inline __attribute__((always_inline)) bool stillFar(const SpriteRenderer& r, const Key& k) {
    if (!r.farValid_ || !sameKey(r, k)) return false;
    const Vec2 pp = r.farParentObject_->worldXY();
    return std::max(std::fabs(pp.x - r.farParent_.x), std::fabs(pp.y - r.farParent_.y)) < r.farGap_;
}

// Works out whether the renderer is seen now, and remembers what that came from.
__attribute__((noinline)) bool workOut(GameObject& o, SpriteRenderer& r, const Rect& view) {
    if (r.repeat.axis != SpriteRepeat::None) {
        r.seenValid_ = false;
        r.farValid_ = false;
        return !tilesIn(r, o.worldPosition(), o.worldRotation(), o.lossyScale(), view.minX, view.minY, view.maxX,
                        view.maxY)
                    .empty();
    }
    const Vec2 p = o.worldXY();
    if (!r.extentsValid_ || r.extentsShape_ != o.shapeVersion() || !sameBits(&r.extentsSize_, &r.size, sizeof r.size)) {
        r.extents_ = halfExtents(o, r);
        r.extentsValid_ = true;
        r.extentsShape_ = o.shapeVersion();
        r.extentsSize_ = r.size;
    }
    const Vec2 ext = r.extents_;
    const Rect box{p.x - ext.x, p.y - ext.y, p.x + ext.x, p.y + ext.y};
    const bool now = overlaps(box, view);
    r.seenValid_ = true;
    r.seenVersion_ = o.transformVersion();
    r.seenSize_ = r.size;
    std::memcpy(r.seenView_, &view, sizeof r.seenView_);
    r.farValid_ = false;
    const GameObject* parent = o.parent();
    if (now || !parent) return now;
    const Vec2 pp = parent->worldXY();
    // Far more than the rounding of any of these sums at these magnitudes.
    const float margin = 1e-3f + 1e-5f * (std::fabs(p.x) + std::fabs(p.y) + std::fabs(pp.x) + std::fabs(pp.y) + ext.x +
                                          ext.y + std::fabs(view.minX) + std::fabs(view.minY) + std::fabs(view.maxX) +
                                          std::fabs(view.maxY));
    const float gap = gapTo(box, view) - margin;
    if (gap > 0) {  // NaN anywhere fails here too
        r.farValid_ = true;
        r.farParentObject_ = parent;
        r.farParent_ = pp;
        r.farGap_ = gap;
        o.watchTransform(&r.farValid_);
    }
    return now;
}

__attribute__((noinline)) void becameHidden(Runtime& e, GameObject* o) {
    for (size_t k = 0; k < o->scripts().size(); ++k) {
        if (o->destroyed() || !o->activeInHierarchy()) break;
        Script* s = o->scripts()[k].get();
        if (s) e.safeCall(s, "onBecameHidden", [&] { s->onBecameHidden(); });
    }
}

// When none of what the answer was last worked out from has changed, it stands.
inline __attribute__((always_inline)) void testOne(Runtime& e, GameObject* o, bool haveView, const Rect& view, const Key& key) {
    if (!o) return;
    SpriteRenderer* r = o->renderer();
    if (!r) return;
    if (o->destroyed() || !o->activeInHierarchy() || !r->enabled) {
        r->visible_ = false;  // silently
        r->seenValid_ = false;
        return;
    }
    const bool was = r->visible_;
    bool now = false;
    if (haveView) {
        if (r->seenValid_ && sameKey(*r, key) && r->seenVersion_ == o->transformVersion()) now = was;
        else now = workOut(*o, *r, view);
    }
    r->visible_ = now;
    if (was && !now) becameHidden(e, o);
}

// The main camera's view now; false when there is none to see with.
bool mainView(Rect& view) {
    Camera* cam = Camera::main();
    if (!cam || !cam->owner || !cam->owner->activeInHierarchy() || cam->owner->destroyed()) return false;
    const Vec3 cp = cam->owner->worldPosition();
    const float hw = cam->viewWidth() * 0.5f, hh = cam->viewHeight() * 0.5f;
    view = {cp.x - hw, cp.y - hh, cp.x + hw, cp.y + hh};
    return true;
}

}  // namespace

bool SpriteRenderer::isVisible() const {
    // Not watched till now: nothing worked it out, so this read does (without remembering what
    // from, and without a callback), and the passes take it from here.
    if (owner && !owner->watchVisibility()) {
        Rect view{0, 0, 0, 0};
        visible_ = false;
        if (!owner->destroyed() && owner->activeInHierarchy() && enabled && mainView(view)) {
            if (repeat.axis != SpriteRepeat::None) {
                visible_ = !tilesIn(*this, owner->worldPosition(), owner->worldRotation(), owner->lossyScale(), view.minX,
                                    view.minY, view.maxX, view.maxY)
                                .empty();
            } else {
                const Vec2 p = owner->worldXY(), ext = halfExtents(*owner, *this);
                visible_ = overlaps({p.x - ext.x, p.y - ext.y, p.x + ext.x, p.y + ext.y}, view);
            }
        }
    }
    return visible_;
}

void updateVisibility(Runtime& e) {
    Rect view{0, 0, 0, 0};
    const bool haveView = mainView(view);
    // Only the renderers whose answer someone uses are worked out (drawing culls on its own). A
    // callback may create objects: those are tested in this pass too, after the others, as they
    // come in scene order (by index: the object list can grow and move).
    const size_t before = e.objects().size();
    const std::vector<GameObject*>& list = e.objectsWith(Runtime::Listed::Watched);
    const size_t n = list.size();
    const Key key = keyOf(view);
    for (size_t i = 0; i < n && i < list.size(); ++i) {
        GameObject* o = list[i];
        SpriteRenderer* r = o->renderer();
        // Switched off and unseen (a rock waiting in its pool): as it was. What is kept of its
        // last answer (unseen too) stands for when it is switched on, as for any other.
        if (!r->visible_ && !o->activeInHierarchy()) continue;
        // Hidden and still well clear of the view: it stays hidden (whether its object is on or
        // off, the answer is the same), and nothing of it but the renderer is read.
        if (haveView && stillFar(*r, key)) continue;
        testOne(e, o, haveView, view, key);
    }
    for (size_t i = before; i < e.objects().size(); ++i) {
        GameObject* o = e.objects()[i].get();
        if (e.watched(*o)) testOne(e, o, haveView, view, key);
    }
}

}  // namespace eng
