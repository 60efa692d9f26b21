// UI maths, hit-testing and button clicks.
//
// A canvas sits on the main camera: its world position is the camera's (z 0) and its uniform
// scale is viewHeight / 1920, so one canvas unit is viewHeight/1920 world units and the canvas
// covers the view exactly (1920 x screenAspect wide, 1920 high). An element's local position
// is its anchor offset in the parent rectangle plus its anchored position; the offset baked in
// is remembered so that a screen change can move the anchor and keep the anchored position.
#include "platform/ui/UI.h"

#include <algorithm>
#include <vector>

#include "platform/core/Runtime.h"
#include "platform/core/Script.h"
#include "platform/graphics/Camera.h"
#include "platform/input/Input.h"

namespace eng {

namespace {

float screenAspect() {
    int w = Screen::width(), h = Screen::height();
    return (w > 0 && h > 0) ? float(w) / float(h) : 9.0f / 16.0f;
}

// The rectangle a UI element hangs from: its size in the parent's local units and its pivot.
bool parentRect(const GameObject& o, Vec2& size, Vec2& pivot) {
    GameObject* p = o.parent();
    if (!p) return false;
    if (RectTransform* r = p->rect()) {
        size = r->size;
        pivot = r->pivot;
        return true;
    }
    if (Canvas* c = p->canvas()) {
        size = c->size();
        pivot = {0.5f, 0.5f};
        return true;
    }
    return false;  // a plain object in between: the element hangs from its origin
}

// Game-screen pixels (origin bottom-left) to a world point through the main camera.
bool pixelToWorld(Vec2 pixel, Vec3& world) {
    Camera* cam = Camera::main();
    int w = Screen::width(), h = Screen::height();
    if (!cam || !cam->owner || w <= 0 || h <= 0) return false;
    Vec3 c = cam->owner->worldPosition();
    float vh = cam->viewHeight(), vw = vh * float(w) / float(h);
    world = {c.x + (pixel.x / float(w) - 0.5f) * vw, c.y + (pixel.y / float(h) - 0.5f) * vh, 0};
    return true;
}

// Puts a canvas on the camera (position and scale only).
void placeCanvas(GameObject& o, const Camera* cam) {
    Vec3 camPos = (cam && cam->owner) ? cam->owner->worldPosition() : Vec3{};
    float viewH = cam ? cam->viewHeight() : 10.0f;
    float s = viewH / o.canvas()->reference.y;
    Vec3 want{camPos.x, camPos.y, 0};
    if (!(o.worldPosition() == want)) o.setWorldPosition(want);
    Vec3 local{s, s, 1};
    if (GameObject* p = o.parent()) {
        Vec3 ps = p->lossyScale();
        if (ps.x != 0) local.x /= ps.x;
        if (ps.y != 0) local.y /= ps.y;
    }
    if (!(o.localScale() == local)) o.setLocalScale(local);
}

void relayoutTree(GameObject& o) {
    if (RectTransform* r = o.rect(); r && !o.canvas()) r->relayout();  // a canvas is placed, not anchored
    for (GameObject* c : o.children()) relayoutTree(*c);
}

// Scratch list of canvases in drawing order, reused so that steady frames allocate nothing.
std::vector<GameObject*>& canvasesInOrder(Runtime& e) {
    static std::vector<GameObject*> list;
    list.clear();
    for (GameObject* o : e.objectsWith(Runtime::Listed::Canvases))
        if (o->activeInHierarchy() && !o->destroyed()) list.push_back(o);
    // Stable insertion sort: std::stable_sort takes a temporary buffer from the heap on every
    // call, and this runs for every touch that goes down.
    for (size_t i = 1; i < list.size(); ++i)
        for (size_t j = i; j > 0 && list[j - 1]->canvas()->order > list[j]->canvas()->order; --j)
            std::swap(list[j - 1], list[j]);
    return list;
}

// The button drawn on top at a world point: the last hit in drawing order (canvas order,
// then depth-first with parents first).
void topButtonIn(GameObject& o, Vec3 world, Button*& best) {
    if (!o.activeInHierarchy()) return;
    if (Button* b = o.button())
        if (o.rect() && o.rect()->containsWorld(world)) best = b;
    for (GameObject* c : o.children()) topButtonIn(*c, world, best);
}

Button* buttonAt(Runtime& e, Vec3 world) {
    Button* best = nullptr;
    for (GameObject* c : canvasesInOrder(e)) topButtonIn(*c, world, best);
    return best;
}

bool usable(const Button& b) { return b.owner && b.owner->activeInHierarchy() && !b.owner->destroyed(); }

}  // namespace

Canvas& GameObject::addCanvas() { return addComponent(canvas_); }
RectTransform& GameObject::addRect() { return addComponent(rect_); }
Text& GameObject::addText() { return addComponent(text_); }
Image& GameObject::addImage() { return addComponent(image_); }
Button& GameObject::addButton() { return addComponent(button_); }
Slider& GameObject::addSlider() { return addComponent(slider_); }

Vec2 Canvas::size() const { return {reference.y * screenAspect(), reference.y}; }

Vec2 RectTransform::anchorOffset() const {
    Vec2 psize, ppivot;
    if (!owner || !parentRect(*owner, psize, ppivot)) return {};
    return {(anchor.x - ppivot.x) * psize.x, (anchor.y - ppivot.y) * psize.y};
}

Vec2 RectTransform::anchoredPosition() const {
    if (!owner) return {};
    return owner->localPosition().xy() - appliedOffset_;
}

void RectTransform::setAnchoredPosition(Vec2 p) {
    if (!owner) return;
    appliedOffset_ = anchorOffset();
    Vec3 lp = owner->localPosition();
    owner->setLocalPosition({p.x + appliedOffset_.x, p.y + appliedOffset_.y, lp.z});
}

void RectTransform::relayout() { setAnchoredPosition(anchoredPosition()); }

bool RectTransform::containsWorld(Vec3 world) const {
    if (!owner) return false;
    Vec3 s = owner->lossyScale();
    if (s.x == 0 || s.y == 0) return false;  // a collapsed rectangle holds nothing
    Vec3 l = owner->inverseTransformPoint(world);
    float x0 = -pivot.x * size.x, y0 = -pivot.y * size.y;
    float x1 = x0 + size.x, y1 = y0 + size.y;
    return l.x >= std::min(x0, x1) && l.x <= std::max(x0, x1) && l.y >= std::min(y0, y1) &&
           l.y <= std::max(y0, y1);
}

void Button::addListener(GameObject* target, std::string_view method) {
    listeners.push_back({ObjRef(target), std::string(method)});
}

void Button::click() {
    if (!interactable || !owner) return;
    Runtime& e = owner->runtime();
    // Index loop: a listener may add listeners while we run.
    for (size_t i = 0; i < listeners.size(); ++i) {
        GameObject* t = listeners[i].target.get();
        if (!t) {
            e.reportError(owner->path() + " onClick", "listener target " + listeners[i].method + " is gone");
            continue;
        }
        const std::string& m = listeners[i].method;
        for (size_t k = 0; k < t->scripts().size(); ++k) {
            Script* s = t->scripts()[k].get();
            e.safeCall(s, "onClick", [&] { s->callMethod(m); });
        }
    }
}

void layoutUi(Runtime& e) {
    Camera* cam = Camera::main();
    for (GameObject* o : e.objectsWith(Runtime::Listed::Canvases)) placeCanvas(*o, cam);
    // Parents before children: every root tree is walked from the top.
    for (auto& o : e.objects())
        if (!o->parent()) relayoutTree(*o);
}

bool uiBlocksAt(Runtime& e, Vec2 pixel) {
    Vec3 w;
    if (!pixelToWorld(pixel, w)) return false;
    for (auto& o : e.objects()) {
        RectTransform* r = o->rect();
        if (!r || !o->activeInHierarchy() || o->destroyed()) continue;
        if ((r->blocksInput || o->button()) && r->containsWorld(w)) return true;
    }
    return false;
}

void deliverUiInput(Runtime& e, const std::vector<Touch>& touches) {
    // Canvases ride on the camera even if it moved since the last layout.
    Camera* cam = Camera::main();
    for (GameObject* o : e.objectsWith(Runtime::Listed::Canvases))
        if (o->activeInHierarchy()) placeCanvas(*o, cam);

    for (const Touch& t : touches) {
        if (t.phase == TouchPhase::Stationary || !t.reachesUi) continue;  // a key's gesture is the hero's
        Vec3 w;
        bool onScreen = pixelToWorld(t.position, w);
        if (t.phase == TouchPhase::Began) {
            if (!onScreen) continue;
            Button* b = buttonAt(e, w);
            if (b && b->interactable && b->finger_ < 0) {
                b->finger_ = t.fingerId;
                b->pressed = true;
            }
            continue;
        }
        // Moved, ended, canceled: find the button this finger holds.
        for (GameObject* o : e.objectsWith(Runtime::Listed::Buttons)) {
            Button* b = o->button();
            if (!b || b->finger_ != t.fingerId) continue;
            bool over = onScreen && usable(*b) && o->rect() && o->rect()->containsWorld(w);
            if (t.phase == TouchPhase::Moved) {
                b->pressed = over;  // the pressed look follows the finger; lifting outside does nothing
                break;
            }
            b->finger_ = -1;
            b->pressed = false;
            if (t.phase == TouchPhase::Ended && over && b->interactable) b->click();
            break;
        }
    }
    // A held button that was hidden or turned off lets go (no click when the finger lifts).
    const std::vector<GameObject*>& buttons = e.objectsWith(Runtime::Listed::Buttons);
    for (size_t i = 0; i < buttons.size(); ++i) {
        Button* b = buttons[i]->button();
        if (b && b->finger_ >= 0 && (!usable(*b) || !b->interactable)) {
            b->finger_ = -1;
            b->pressed = false;
        }
    }
}

namespace {
// The centre of an element's rectangle in game-screen pixels, origin top-left.
bool rectCenter(const GameObject& o, Vec2& pixelTopLeft) {
    Camera* cam = Camera::main();
    int w = Screen::width(), h = Screen::height();
    const RectTransform* r = o.rect();
    if (!r || !cam || !cam->owner || w <= 0 || h <= 0) return false;
    Vec3 centre = o.transformPoint({(0.5f - r->pivot.x) * r->size.x, (0.5f - r->pivot.y) * r->size.y, 0});
    Vec3 c = cam->owner->worldPosition();
    float vh = cam->viewHeight(), vw = vh * float(w) / float(h);
    float px = ((centre.x - c.x) / vw + 0.5f) * float(w);
    float py = ((centre.y - c.y) / vh + 0.5f) * float(h);
    pixelTopLeft = {px, float(h) - py};
    return true;
}
}  // namespace

bool uiElementCenter(Runtime& e, std::string_view name, Vec2& pixelTopLeft) {
    for (auto& o : e.objects()) {
        if (!o->rect() || o->name() != name || !o->activeInHierarchy() || o->destroyed()) continue;
        return rectCenter(*o, pixelTopLeft);
    }
    return false;
}

bool uiRoleButtonCenter(Runtime& e, ButtonRole role, Vec2& pixelTopLeft) {
    const GameObject* found = nullptr;
    for (auto& o : e.objects()) {
        const Button* b = o->button();
        if (!b || !o->rect() || !o->activeInHierarchy() || o->destroyed() || !b->interactable) continue;
        if (role == ButtonRole::Confirm ? b->confirm : b->back) found = o.get();
    }
    return found && rectCenter(*found, pixelTopLeft);
}

}  // namespace eng
