// Scene objects: the tree, active flags, the 2D transform and scripts.
#include "platform/core/Object.h"

#include <cmath>
#include <cstring>
#include <new>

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

// R·S of a local transform, as (a, b, c, d).
void localLinear(float rotDeg, Vec3 scale, float (&m)[4]) {
    const float rad = rotDeg * kDegToRad;
    const float cs = std::cos(rad), sn = std::sin(rad);
    m[0] = cs * scale.x;
    m[1] = -sn * scale.y;
    m[2] = sn * scale.x;
    m[3] = cs * scale.y;
}

// z runs along the tree as an offset scaled by the parents' z scale (0 counts as 1).
float zScale(float s) { return s == 0 ? 1.0f : s; }

}  // namespace

// ---- references --------------------------------------------------------------------------

ObjRef::ObjRef(GameObject* o) : ptr_(o) {
    if (o) alive_ = o->aliveToken();
}


GameObject* ObjRef::operator->() const {
    if (GameObject* o = get()) return o;
    throw MissingReference("empty object reference");
}

// ---- object --------------------------------------------------------------------------------

GameObject::GameObject(Runtime* r, std::string name, uint64_t seq, std::shared_ptr<bool> alive)
    : runtime_(r), name_(std::move(name)), seq_(seq),
      alive_(alive ? std::move(alive) : std::allocate_shared<bool>(recycle::OwnList<bool>{}, true)) {
    *alive_ = true;
}

GameObject::~GameObject() = default;

void GameObject::clearForReuse() {
    std::string name = std::move(name_), tag = std::move(tag_);
    // The alive token is kept when nothing else holds it (no reference can see it come back to
    // life); otherwise the references keep the old one, which stays false.
    std::shared_ptr<bool> alive = alive_.use_count() == 1 ? std::move(alive_) : nullptr;
    this->~GameObject();
    new (this) GameObject(nullptr, std::string(), 0, std::move(alive));
    name.clear();
    tag.assign(tag_);  // "Untagged"
    name_ = std::move(name);
    tag_ = std::move(tag);
}

void GameObject::setTag(std::string_view tag) {
    if (tag == tag_) return;
    tag_.assign(tag.data(), tag.size());
    runtime_->listsChanged();
}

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
    runtime_->listsChanged();  // the roots changed
    ++localVersion_;
    if (transformWatch_) *transformWatch_ = false;
    transformChanged(kReshaped);

    if (keepWorld) {
        const Vec3 ps = parent_ ? parent_->lossyScale() : Vec3{1, 1, 1};
        localScale_.x = ps.x == 0 ? wscale.x : wscale.x / ps.x;
        localScale_.y = ps.y == 0 ? wscale.y : wscale.y / ps.y;
        localRot_ = wrot - (parent_ ? parent_->worldRotation() : 0.0f);
        linearDirty_ = true;
        setWorldPosition(wpos);
    }
    refreshActive();
}

namespace {
bool sameBits(const void* a, const void* b, size_t n) { return std::memcmp(a, b, n) == 0; }
}  // namespace

// Setting a transform to the very value it holds changes nothing (animation curves hold still
// values every frame); compared bit for bit, so -0 and NaN still count as changes.
void GameObject::setLocalPosition(Vec3 p) {
    if (sameBits(&p, &localPos_, sizeof p)) return;
    localPos_ = p;
    ++localVersion_;
    if (transformWatch_) *transformWatch_ = false;
    transformChanged(kMoved);
}

void GameObject::setLocalRotation(float degrees) {
    if (sameBits(&degrees, &localRot_, sizeof degrees)) return;
    localRot_ = degrees;
    ++localVersion_;
    if (transformWatch_) *transformWatch_ = false;
    linearDirty_ = true;
    transformChanged(kReshaped);
}

void GameObject::setLocalScale(Vec3 s) {
    if (sameBits(&s, &localScale_, sizeof s)) return;
    localScale_ = s;
    ++localVersion_;
    if (transformWatch_) *transformWatch_ = false;
    linearDirty_ = true;
    transformChanged(kReshaped);
}

void GameObject::transformChanged(Dirt d) {
    if (worldDirt_ >= d) return;  // and so is everything below
    if (worldDirt_ == kClean) ++worldVersion_;
    if (d == kReshaped) {
        ++shapeVersion_;
        if (transformWatch_) *transformWatch_ = false;
    }
    worldDirt_ = d;
    childrenChanged(d);
}

// Children are marked here (a layer moves dozens of sprites); only their children recurse.
void GameObject::childrenChanged(Dirt d) {
    if (childDirt_ >= d) return;  // each child is, and so everything below it
    childDirt_ = d;
    for (GameObject* c : children_) {
        if (c->worldDirt_ >= d) continue;
        if (c->worldDirt_ == kClean) ++c->worldVersion_;
        if (d == kReshaped) {
            ++c->shapeVersion_;
            if (c->transformWatch_) *c->transformWatch_ = false;
        }
        c->worldDirt_ = d;
        for (GameObject* g : c->children_) g->transformChanged(d);
    }
}

// Worked out exactly as a walk from the root would: the world affine composes the parent's with
// the local one; rotation, scale and z are summed and multiplied from this object up. When only
// positions changed at or above this object, its rotation and scale stand as they were.
void GameObject::refreshWorld() const {
    const WorldTransform* p = parent_ ? &parent_->world() : nullptr;
    if (worldDirt_ == kMoved) {
        // Only positions changed here or above: the linear part, rotation and scale stand, and
        // the offset is the one term of the composition that moves.
        if (p) {
            const float x = localPos_.x, y = localPos_.y;
            world_.tx = p->a * x + p->b * y + p->tx;
            world_.ty = p->c * x + p->d * y + p->ty;
            world_.position.x = world_.tx;
            world_.position.y = world_.ty;
            zDirty_ = true;
        } else {
            world_.tx = 1.0f * localPos_.x + 0.0f * localPos_.y + 0.0f;
            world_.ty = 0.0f * localPos_.x + 1.0f * localPos_.y + 0.0f;
            world_.position = localPos_;
            zDirty_ = false;
        }
        worldDirt_ = kClean;
        if (parent_) parent_->childDirt_ = kClean;
        return;
    }
    if (linearDirty_) {
        localLinear(localRot_, localScale_, linear_);
        linearDirty_ = false;
    }
    const Affine local{linear_[0], linear_[1], linear_[2], linear_[3], localPos_.x, localPos_.y};
    const Affine parent = p ? Affine{p->a, p->b, p->c, p->d, p->tx, p->ty} : Affine{};
    const Affine w = compose(parent, local);
    world_.a = w.a;
    world_.b = w.b;
    world_.c = w.c;
    world_.d = w.d;
    world_.tx = w.tx;
    world_.ty = w.ty;
    if (!p) {
        world_.position = localPos_;
        zDirty_ = false;
    } else {
        const Vec2 xy = parent.apply(localPos_.xy());
        world_.position.x = xy.x;
        world_.position.y = xy.y;
        zDirty_ = true;
    }
    float r = localRot_;
    Vec3 sc = localScale_;
    for (const GameObject* q = parent_; q; q = q->parent_) {
        r += q->localRot_;
        sc.x *= q->localScale_.x;
        sc.y *= q->localScale_.y;
        sc.z *= q->localScale_.z;
    }
    if (!sameBits(&r, &world_.rotation, sizeof r)) turnDirty_ = true;
    world_.rotation = r;
    world_.scale = sc;
    worldDirt_ = kClean;
    if (parent_) parent_->childDirt_ = kClean;
}

// The z of the position (most callers want only x and y): its own z carried up the tree.
void GameObject::refreshZ() const {
    float z = localPos_.z;
    for (const GameObject* o = parent_; o; o = o->parent_) z = o->localPos_.z + z * zScale(o->localScale_.z);
    world_.position.z = z;
    zDirty_ = false;
}

void GameObject::refreshTurn() const {
    const float rad = worldRotation() * kDegToRad;
    turn_[0] = std::cos(rad);
    turn_[1] = std::sin(rad);
    turnDirty_ = false;
}

void GameObject::setWorldPosition(Vec3 p) {
    setLocalPosition(parent_ ? parent_->inverseTransformPoint(p) : p);
}

void GameObject::setWorldRotation(float degrees) {
    setLocalRotation(degrees - (parent_ ? parent_->worldRotation() : 0.0f));
}

Vec3 GameObject::transformPoint(Vec3 local) const {
    const WorldTransform& m = world();
    const Vec2 xy = Affine{m.a, m.b, m.c, m.d, m.tx, m.ty}.apply(local.xy());
    float z = local.z;
    for (const GameObject* o = this; o; o = o->parent_) z = o->localPos_.z + z * zScale(o->localScale_.z);
    return {xy.x, xy.y, z};
}

namespace {
// Undoes the z chain from the top down to o (o's own step last), over at most `levels` objects.
float undoZ(const GameObject* o, float z, int levels) {
    if (o->parent() && levels > 1) z = undoZ(o->parent(), z, levels - 1);
    return (z - o->localPosition().z) / zScale(o->localScale().z);
}
}  // namespace

Vec3 GameObject::inverseTransformPoint(Vec3 world) const {
    const WorldTransform& m = this->world();
    const float det = m.a * m.d - m.b * m.c;
    Vec2 xy;
    const float dx = world.x - m.tx, dy = world.y - m.ty;
    if (std::fabs(det) < 1e-12f) {
        xy = {dx, dy};  // a collapsed scale has no inverse: keep the offset
    } else {
        xy = {(m.d * dx - m.b * dy) / det, (-m.c * dx + m.a * dy) / det};
    }
    return {xy.x, xy.y, undoZ(this, world.z, 64)};
}

namespace {
uint32_t bitsOf(float v) {
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}
constexpr uint32_t kExponent = 0x7f800000u, kSign = 0x80000000u, kOne = 0x3f800000u;
// Finite, and not -0: a value that adding ±0 to leaves as it is.
bool plain(uint32_t b) { return (b & kExponent) != kExponent && b != kSign; }
bool finite(uint32_t b) { return (b & kExponent) != kExponent; }
}  // namespace

// Whether o's world transform is the identity, z included: it and its ancestors neither move
// (z: ±0), turn nor scale (z scale 1, or ±0, which counts as 1). A folder of objects at the origin.
// The answer is kept with the world version it was worked out at: whatever changes it (this
// object's world transform, a z or z scale up the tree) changes that version, since the object
// was clean when the answer was kept.
bool GameObject::identityWorld() const {
    const WorldTransform& m = world();
    if (identitySeen_ == worldVersion_) return identity_;
    identitySeen_ = worldVersion_;
    identity_ = false;
    if (bitsOf(m.a) != kOne || bitsOf(m.d) != kOne || ((bitsOf(m.b) | bitsOf(m.c) | bitsOf(m.tx) | bitsOf(m.ty)) & ~kSign) != 0)
        return false;
    for (const GameObject* q = this; q; q = q->parent_) {
        const uint32_t sz = bitsOf(q->localScale_.z);
        if ((bitsOf(q->localPos_.z) & ~kSign) != 0 || (sz != kOne && (sz & ~kSign) != 0)) return false;
    }
    identity_ = true;
    return true;
}

// setWorldPosition of the moved point (wall segments and backdrop layers move this way every
// step or frame). Under a parent whose world transform is the identity, unturned, the moved
// point's local position is the local position plus delta, bit for bit: every term the full
// computation adds is ±0, and with no coordinate -0 (nor infinite) adding ±0 changes nothing.
// That holds while the new x and y are finite (past that the full computation multiplies an
// infinite coordinate by ±0). For the same reason its world position is then that local
// position (a sum is never -0 unless both terms are), so a clean object takes it at once and
// stays clean.
void GameObject::translate(Vec3 delta) {
    // Moved in place last time and nothing changed since (a change makes the object dirty, and
    // that moves its version): the conditions below still hold, and the local position is plain
    // (a finite sum, so not -0).
    if (movedInPlace_ == worldVersion_) {
        const Vec3 to{localPos_.x + delta.x, localPos_.y + delta.y, localPos_.z + delta.z};
        if (finite(bitsOf(to.x)) && finite(bitsOf(to.y)) && finite(bitsOf(to.z))) {
            moveInPlace(to);
            return;
        }
    }
    float cs, sn;
    worldTurn(cs, sn);
    if (parent_ && bitsOf(cs) == kOne && (bitsOf(sn) & ~kSign) == 0 && plain(bitsOf(localPos_.x)) &&
        plain(bitsOf(localPos_.y)) && plain(bitsOf(localPos_.z)) && finite(bitsOf(delta.z)) && parent_->identityWorld()) {
        const Vec3 to{localPos_.x + delta.x, localPos_.y + delta.y, localPos_.z + delta.z};
        if (finite(bitsOf(to.x)) && finite(bitsOf(to.y))) {  // so delta's x and y are finite too
            if (worldDirt_ == kClean && finite(bitsOf(to.z))) moveInPlace(to);
            else setLocalPosition(to);
            return;
        }
    }
    translateThroughParent(delta, cs, sn);
}

// translate's new local position under an identity parent, which is also the world position,
// for a clean object: it stays clean.
void GameObject::moveInPlace(Vec3 to) {
    if (bitsOf(to.x) == bitsOf(localPos_.x) && bitsOf(to.y) == bitsOf(localPos_.y) && bitsOf(to.z) == bitsOf(localPos_.z)) {
        movedInPlace_ = worldVersion_;
        return;  // as setLocalPosition would
    }
    localPos_ = to;
    ++localVersion_;
    if (transformWatch_) *transformWatch_ = false;
    ++worldVersion_;
    world_.tx = to.x;
    world_.ty = to.y;
    world_.position = to;
    zDirty_ = false;
    movedInPlace_ = worldVersion_;
    childrenChanged(kMoved);
}

// The moved point in world space, brought back into the parent's: setWorldPosition in one piece.
void GameObject::translateThroughParent(Vec3 delta, float cs, float sn) {
    const Vec3 w = worldPosition();
    const Vec3 to{w.x + cs * delta.x - sn * delta.y, w.y + sn * delta.x + cs * delta.y, w.z + delta.z};
    Vec3 local = to;
    if (parent_) {
        const WorldTransform& m = parent_->world();
        const float det = m.a * m.d - m.b * m.c;
        const float dx = to.x - m.tx, dy = to.y - m.ty;
        if (std::fabs(det) < 1e-12f) {
            local.x = dx;
            local.y = dy;
        } else {
            local.x = (m.d * dx - m.b * dy) / det;
            local.y = (-m.c * dx + m.a * dy) / det;
        }
        local.z = undoZ(parent_, to.z, 64);
    }
    if (sameBits(&local, &localPos_, sizeof local)) return;
    localPos_ = local;
    ++localVersion_;
    if (transformWatch_) *transformWatch_ = false;
    transformChanged(kMoved);
}

void GameObject::componentAdded() { runtime_->listsChanged(); }

bool GameObject::watchVisibility() {
    if (visibilityRead_) return true;
    const bool already = watchesVisibility() || runtime_->watchesEveryRenderer();
    visibilityRead_ = true;
    if (!already) runtime_->listsChanged();  // the watched list gains it
    return already;
}

bool GameObject::watchesVisibility() const {
    if (visibilityRead_) return true;
    for (const auto& s : scripts_)
        if (!s->info_ || (s->info_->hooks & kHookBecameHidden)) return true;
    return false;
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
    componentAdded();
    // A script added to a live, active object joins it as though it had been there.
    if (started_ && activeInHierarchy_ && hooksActive_) runtime_->scriptAdded(raw);
    return raw;
}

}  // namespace eng
