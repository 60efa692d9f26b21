// Scene objects: the tree, active flags, the 2D transform and scripts.
#include "platform/core/Object.h"

#include <cmath>

#include "platform/core/Registry.h"
#include "platform/core/Runtime.h"
#include "platform/core/Script.h"

namespace eng {

namespace {

constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;

// A 2x3 affine transform: (x, y) -> (a·x + b·y + tx, c·x + d·y + ty).
struct Affine {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    Vec2 apply(Vec2 p) const { return {a * p.x + b * p.y + tx, c * p.x + d * p.y + ty}; }
};

Affine compose(const Affine& p, const Affine& l) {  // p ∘ l
    Affine r;
    r.a = p.a * l.a + p.b * l.c;
    r.b = p.a * l.b + p.b * l.d;
    r.c = p.c * l.a + p.d * l.c;
    r.d = p.c * l.b + p.d * l.d;
    r.tx = p.a * l.tx + p.b * l.ty + p.tx;
    r.ty = p.c * l.tx + p.d * l.ty + p.ty;
    return r;
}

Affine localAffine(Vec3 pos, float rotDeg, Vec3 scale) {  // T·R·S
    const float rad = rotDeg * kDegToRad;
    const float cs = std::cos(rad), sn = std::sin(rad);
    Affine m;
    m.a = cs * scale.x;
    m.b = -sn * scale.y;
    m.c = sn * scale.x;
    m.d = cs * scale.y;
    m.tx = pos.x;
    m.ty = pos.y;
    return m;
}

// World affine of an object (null: identity).
Affine worldAffine(const GameObject* o) {
    if (!o) return {};
    return compose(worldAffine(o->parent()),
                   localAffine(o->localPosition(), o->localRotation(), o->localScale()));
}

// z runs along the tree as an offset scaled by the parents' z scale (0 counts as 1).
float zScale(float s) { return s == 0 ? 1.0f : s; }

}  // namespace

// ---- references --------------------------------------------------------------------------

ObjRef::ObjRef(GameObject* o) : ptr_(o) {
    if (o) alive_ = o->aliveToken();
}

GameObject* ObjRef::get() const { return (ptr_ && alive_ && *alive_) ? ptr_ : nullptr; }

GameObject* ObjRef::operator->() const {
    if (GameObject* o = get()) return o;
    throw MissingReference("empty object reference");
}

// ---- object --------------------------------------------------------------------------------

GameObject::GameObject(Runtime* r, std::string name, uint64_t seq)
    : runtime_(r), name_(std::move(name)), seq_(seq), alive_(std::make_shared<bool>(true)) {}

GameObject::~GameObject() = default;

std::string GameObject::path() const {
    if (!parent_) return "/" + name_;
    return parent_->path() + "/" + name_;
}

void GameObject::setActive(bool active) {
    if (dying_ || activeSelf_ == active) return;
    activeSelf_ = active;
    refreshActive();
}

void GameObject::refreshActive() {
    const bool want = activeSelf_ && !dying_ && (!parent_ || parent_->activeInHierarchy_);
    if (want == activeInHierarchy_) return;
    activeInHierarchy_ = want;
    // Hooks run as the change reaches each object (parents first); a hook that changes an object
    // further down has already brought it to its final state, which the check above then sees.
    if (started_) runtime_->objectActivationChanged(this, want);
    for (size_t i = 0; i < children_.size(); ++i) children_[i]->refreshActive();
}

GameObject* GameObject::findChild(std::string_view path) const {
    const GameObject* cur = this;
    while (!path.empty()) {
        const size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        const GameObject* next = nullptr;
        for (GameObject* c : cur->children_)
            if (!c->destroyed_ && c->name_ == part) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        cur = next;
    }
    return const_cast<GameObject*>(cur);
}

void GameObject::setParent(GameObject* parent, bool keepWorld) {
    if (parent == parent_ || destroyed_) return;
    for (GameObject* p = parent; p; p = p->parent_)
        if (p == this) {
            runtime_->reportError(path(), "setParent would make the object its own ancestor");
            return;
        }
    const Vec3 wpos = worldPosition();
    const float wrot = worldRotation();
    const Vec3 wscale = lossyScale();

    if (parent_) {
        auto& sib = parent_->children_;
        for (size_t i = 0; i < sib.size(); ++i)
            if (sib[i] == this) {
                sib.erase(sib.begin() + static_cast<long>(i));
                break;
            }
    }
    parent_ = parent;
    if (parent_) parent_->children_.push_back(this);

    if (keepWorld) {
        const Vec3 ps = parent_ ? parent_->lossyScale() : Vec3{1, 1, 1};
        localScale_.x = ps.x == 0 ? wscale.x : wscale.x / ps.x;
        localScale_.y = ps.y == 0 ? wscale.y : wscale.y / ps.y;
        localRot_ = wrot - (parent_ ? parent_->worldRotation() : 0.0f);
        setWorldPosition(wpos);
    }
    refreshActive();
}

void GameObject::setLocalPosition(Vec3 p) { localPos_ = p; }
void GameObject::setLocalRotation(float degrees) { localRot_ = degrees; }
void GameObject::setLocalScale(Vec3 s) { localScale_ = s; }

Vec3 GameObject::worldPosition() const {
    if (!parent_) return localPos_;
    return parent_->transformPoint(localPos_);
}

void GameObject::setWorldPosition(Vec3 p) {
    localPos_ = parent_ ? parent_->inverseTransformPoint(p) : p;
}

float GameObject::worldRotation() const {
    float r = localRot_;
    for (GameObject* p = parent_; p; p = p->parent_) r += p->localRot_;
    return r;
}

void GameObject::setWorldRotation(float degrees) {
    localRot_ = degrees - (parent_ ? parent_->worldRotation() : 0.0f);
}

Vec3 GameObject::lossyScale() const {
    Vec3 s = localScale_;
    for (GameObject* p = parent_; p; p = p->parent_) {
        s.x *= p->localScale_.x;
        s.y *= p->localScale_.y;
        s.z *= p->localScale_.z;
    }
    return s;
}

Vec3 GameObject::transformPoint(Vec3 local) const {
    const Vec2 xy = worldAffine(this).apply(local.xy());
    float z = local.z;
    for (const GameObject* o = this; o; o = o->parent_) z = o->localPos_.z + z * zScale(o->localScale_.z);
    return {xy.x, xy.y, z};
}

Vec3 GameObject::inverseTransformPoint(Vec3 world) const {
    const Affine m = worldAffine(this);
    const float det = m.a * m.d - m.b * m.c;
    Vec2 xy;
    const float dx = world.x - m.tx, dy = world.y - m.ty;
    if (std::fabs(det) < 1e-12f) {
        xy = {dx, dy};  // a collapsed scale has no inverse: keep the offset
    } else {
        xy = {(m.d * dx - m.b * dy) / det, (-m.c * dx + m.a * dy) / det};
    }
    // Undo the z chain from the root down.
    float z = world.z;
    const GameObject* chain[64];
    int n = 0;
    for (const GameObject* o = this; o && n < 64; o = o->parent_) chain[n++] = o;
    for (int i = n - 1; i >= 0; --i) z = (z - chain[i]->localPos_.z) / zScale(chain[i]->localScale_.z);
    return {xy.x, xy.y, z};
}

void GameObject::translate(Vec3 delta) {
    const float rad = worldRotation() * kDegToRad;
    const float cs = std::cos(rad), sn = std::sin(rad);
    const Vec3 w = worldPosition();
    setWorldPosition({w.x + cs * delta.x - sn * delta.y, w.y + sn * delta.x + cs * delta.y, w.z + delta.z});
}

// ---- scripts (other components are added by their subsystems) ------------------------------

Script* GameObject::addScript(std::string_view className) {
    const ClassInfo* info = Registry::instance().find(className);
    if (!info || !info->create) return nullptr;
    std::unique_ptr<Script> s = info->create();
    s->object_ = this;
    s->info_ = info;
    Script* raw = s.get();
    scripts_.push_back(std::move(s));
    // A script added to a live, active object joins it as though it had been there.
    if (started_ && activeInHierarchy_ && hooksActive_) runtime_->scriptAdded(raw);
    return raw;
}

}  // namespace eng
