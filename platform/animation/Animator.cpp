// Animation state machines: clip playback, events, transitions and root motion.
#include "platform/animation/Animator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/core/Runtime.h"
#include "platform/core/Script.h"
#include "platform/graphics/Renderer.h"
#include "platform/ui/UI.h"

namespace eng {

namespace {
// More state changes or loop passes than this in one update means a zero-length cycle (or an
// absurd frame); the rest of the frame's time is dropped rather than spinning forever.
constexpr int kMaxStepsPerUpdate = 4096;

void setAxis(GameObject& o, int axis, float v) {
    if (RectTransform* r = o.rect()) {
        Vec2 p = r->anchoredPosition();
        (axis == 0 ? p.x : p.y) = v;
        r->setAnchoredPosition(p);
    } else {
        Vec3 p = o.localPosition();
        (axis == 0 ? p.x : p.y) = v;
        o.setLocalPosition(p);
    }
}

void moveBy(GameObject& o, Vec2 d) {
    if (RectTransform* r = o.rect()) {
        r->setAnchoredPosition(r->anchoredPosition() + d);
    } else {
        Vec3 p = o.localPosition();
        o.setLocalPosition({p.x + d.x, p.y + d.y, p.z});
    }
}

bool movesTransform(AnimProperty p) {
    return p == AnimProperty::PositionX || p == AnimProperty::PositionY || p == AnimProperty::Rotation ||
           p == AnimProperty::ScaleX || p == AnimProperty::ScaleY;
}

// The colour a clip tints: the sprite's, else the label's, else the image's.
Color* tintOf(GameObject& o) {
    if (SpriteRenderer* s = o.renderer()) return &s->color;
    if (Text* t = o.text()) return &t->color;
    if (Image* i = o.image()) return &i->color;
    return nullptr;
}
}  // namespace

Animator& GameObject::addAnimator() { return addComponent(animator_); }

float Curve::sample(float t) const {
    if (keys.empty()) return 0;
    if (t <= keys.front().time) return keys.front().value;
    if (t >= keys.back().time) return keys.back().value;
    // The first key after t: most curves have a handful of keys, which a plain scan finds
    // sooner than a binary search.
    auto it = keys.size() <= 8 ? std::find_if(keys.begin() + 1, keys.end(), [t](const Keyframe& k) { return t < k.time; })
                               : std::upper_bound(keys.begin(), keys.end(), t, [](float v, const Keyframe& k) { return v < k.time; });
    const Keyframe& b = *it;
    const Keyframe& a = *(it - 1);
    const float span = b.time - a.time;
    if (span <= 0) return b.value;
    return a.value + (b.value - a.value) * ((t - a.time) / span);
}

uint32_t Curve::findAfter(float t, size_t h) const {
    const size_t n = keys.size();
    if (h >= 1 && h + 1 < n && keys[h].time <= t && t < keys[h + 1].time) return static_cast<uint32_t>(h + 1);  // the next span along
    const auto it = n <= 8 ? std::find_if(keys.begin() + 1, keys.end(), [t](const Keyframe& k) { return t < k.time; })
                           : std::upper_bound(keys.begin(), keys.end(), t, [](float v, const Keyframe& k) { return v < k.time; });
    return static_cast<uint32_t>(it - keys.begin());
}

int Controller::findState(std::string_view n) const {
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i].name == n) return static_cast<int>(i);
    return -1;
}

int Animator::triggerIndex(std::string_view n) const {
    if (!ctrl_) return -1;
    for (size_t i = 0; i < ctrl_->triggers.size(); ++i)
        if (ctrl_->triggers[i] == n) return static_cast<int>(i);
    return -1;
}

void Animator::setTrigger(std::string_view n) {
    const int i = triggerIndex(n);
    if (i >= 0) {
        if (!triggers_[i]) ++setTriggers_;
        triggers_[i] = 1;
        triggerSetAt_[i] = clock_;
    } else if (owner && ctrl_) {
        owner->runtime().reportError(owner->path(), "no trigger \"" + std::string(n) + "\" in " + ctrl_->name);
    }
}

void Animator::resetTrigger(std::string_view n) {
    const int i = triggerIndex(n);
    if (i >= 0 && triggers_[i]) {
        triggers_[i] = 0;
        --setTriggers_;
    }
}

bool Animator::isTriggerSet(std::string_view n) const {
    const int i = triggerIndex(n);
    return i >= 0 && triggers_[i] != 0;
}

void Animator::play(std::string_view s) {
    const int i = ctrl_ ? ctrl_->findState(s) : -1;
    if (i < 0) {
        if (owner) owner->runtime().reportError(owner->path(), "no state \"" + std::string(s) + "\" to play");
        return;
    }
    pendingPlay_ = i;
    ++gen_;
}

const std::string& Animator::currentStateName() const {
    static const std::string none;
    if (!ctrl_ || state_ < 0 || state_ >= static_cast<int>(ctrl_->states.size())) return none;
    return ctrl_->states[state_].name;
}

void Animator::setController(std::shared_ptr<const Controller> c) {
    ctrl_ = std::move(c);
    ++gen_;
    bound_ = false;
    pendingPlay_ = -1;
    time_ = 0;
    firstUpdate_ = true;
    triggers_.assign(ctrl_ ? ctrl_->triggers.size() : 0, 0);
    setTriggers_ = 0;
    triggerSetAt_.assign(triggers_.size(), 0);
    transTrigger_.clear();
    transitions_.clear();
    transStart_.clear();
    state_ = -1;
    if (!ctrl_) return;
    for (const Transition& t : ctrl_->transitions) transTrigger_.push_back(t.trigger.empty() ? -1 : triggerIndex(t.trigger));
    const int nt = static_cast<int>(ctrl_->transitions.size());
    for (int s = 0; s < static_cast<int>(ctrl_->states.size()); ++s) {
        transStart_.push_back(static_cast<int>(transitions_.size()));
        for (int pass = 0; pass < 2; ++pass)
            for (int i = 0; i < nt; ++i)
                if (ctrl_->transitions[static_cast<size_t>(i)].from == (pass == 0 ? s : -1)) transitions_.push_back(i);
    }
    transStart_.push_back(static_cast<int>(transitions_.size()));
    if (!ctrl_->states.empty())
        state_ = std::clamp(ctrl_->defaultState, 0, static_cast<int>(ctrl_->states.size()) - 1);
}

void Animator::bindEvents() { bind(); }

void Animator::bind() {
    bound_ = true;
    states_.clear();
    if (!ctrl_ || !owner) return;
    states_.resize(ctrl_->states.size());
    for (size_t s = 0; s < ctrl_->states.size(); ++s) {
        Bound& b = states_[s];
        if (s + 1 < transStart_.size())
            for (int k = transStart_[s]; k < transStart_[s + 1]; ++k) {
                const size_t i = static_cast<size_t>(transitions_[k]);
                b.endsFree = b.endsFree || (transTrigger_[i] < 0 && ctrl_->transitions[i].atEnd);
            }
        const Clip* c = ctrl_->states[s].clip.get();
        if (!c) continue;
        b.targets.resize(c->curves.size());
        b.curves.assign(c->curves.size(), Bound::CurveState{});
        for (size_t i = 0; i < c->curves.size(); ++i) {
            const Curve& cv = c->curves[i];
            b.targets[i] = ObjRef(cv.path.empty() ? owner : owner->findChild(cv.path));
            // Flat: every key holds the same value, so every sample is that value bit for bit
            // (in between keys it is v + 0·x, which is v unless v is -0).
            bool flat = !cv.keys.empty() && !(cv.keys.front().value == 0 && std::signbit(cv.keys.front().value));
            for (const Keyframe& k : cv.keys)
                flat = flat && std::memcmp(&k.value, &cv.keys.front().value, sizeof k.value) == 0;
            b.curves[i].flat = flat;
            b.curves[i].flatValue = flat ? cv.keys.front().value : 0.0f;
            b.curves[i].transform = movesTransform(cv.property);
            b.curves[i].property = cv.property;
            if (cv.path.empty() && cv.property == AnimProperty::PositionX) b.rootX = static_cast<int>(i);
            if (cv.path.empty() && cv.property == AnimProperty::PositionY) b.rootY = static_cast<int>(i);
        }
        for (size_t i = 0; i < c->curves.size(); ++i) {
            Bound::CurveState& st = b.curves[i];
            GameObject* o = b.targets[i].get();
            st.played = o && static_cast<int>(i) != b.rootX && static_cast<int>(i) != b.rootY;
            if (!o) continue;
            st.target = o;
            st.alive = o->aliveToken().get();  // the same token targets[i] holds
        }
        b.plays = b.poses = 0;
        for (size_t i = 0; i < c->curves.size() && i <= UINT16_MAX; ++i) b.plays += b.curves[i].played ? 1 : 0;
        for (size_t i = 0; i < c->curves.size() && i <= UINT16_MAX; ++i)
            b.poses += b.curves[i].played && b.curves[i].transform ? 1 : 0;
        b.far.clear();
        if (b.plays + b.poses > Bound::kNear) b.far.resize(b.plays + b.poses);
        uint16_t* order = b.far.empty() ? b.near : b.far.data();
        size_t k = 0;
        for (size_t i = 0; i < c->curves.size() && i <= UINT16_MAX; ++i)
            if (b.curves[i].played) order[k++] = static_cast<uint16_t>(i);
        for (size_t i = 0; i < c->curves.size() && i <= UINT16_MAX; ++i)
            if (b.curves[i].played && b.curves[i].transform) order[k++] = static_cast<uint16_t>(i);

    }
}

void Animator::startState(int s) {
    state_ = s;
    time_ = 0;
    firstUpdate_ = true;
}

bool Animator::interrupted(unsigned gen) const {
    return gen != gen_ || pendingPlay_ >= 0 || !enabled || !owner->activeInHierarchy();
}

namespace {
// Whether o's local transform already holds v for property p, bit for bit: setting it would
// change nothing (the setters compare so too).
bool holds(const GameObject& o, AnimProperty p, float v) {
    float now;
    switch (p) {
        case AnimProperty::PositionX: now = o.localPosition().x; break;
        case AnimProperty::PositionY: now = o.localPosition().y; break;
        case AnimProperty::Rotation: now = o.localRotation(); break;
        case AnimProperty::ScaleX: now = o.localScale().x; break;
        case AnimProperty::ScaleY: now = o.localScale().y; break;
        default: return false;
    }
    return std::memcmp(&now, &v, sizeof v) == 0;
}
}  // namespace

void Animator::applyCurves(const Bound& b, const Clip& c, float t, bool poseOnly) {
    if (b.curves.size() != c.curves.size()) return;  // bound to another clip: nothing of it to play
    Bound::CurveState* states = b.curves.data();
    const uint16_t* first = b.order() + (poseOnly ? b.plays : 0);
    const uint16_t* last = first + (poseOnly ? b.poses : b.plays);
    for (const uint16_t* at = first; at != last; ++at) {
        const size_t i = *at;
        Bound::CurveState& st = states[i];
        if (!*st.alive) continue;
        GameObject* o = st.target;
        float v;
        if (st.flat) {
            v = st.flatValue;
            // Its target holds that value already: setting it would set what is there.
            if (st.transform && !o->rect() && holds(*o, st.property, v)) continue;
        } else {
            v = c.curves[i].sample(t, st.hint);
        }
        switch (st.property) {
            case AnimProperty::PositionX: setAxis(*o, 0, v); break;
            case AnimProperty::PositionY: setAxis(*o, 1, v); break;
            case AnimProperty::Rotation: o->setLocalRotation(v); break;
            case AnimProperty::ScaleX: { Vec3 s = o->localScale(); s.x = v; o->setLocalScale(s); break; }
            case AnimProperty::ScaleY: { Vec3 s = o->localScale(); s.y = v; o->setLocalScale(s); break; }
            case AnimProperty::Active: {
                const bool on = v >= 0.5f;
                if (o->activeSelf() != on) o->setActive(on);
                break;
            }
            case AnimProperty::ColorR: if (Color* col = tintOf(*o)) col->r = v; break;
            case AnimProperty::ColorG: if (Color* col = tintOf(*o)) col->g = v; break;
            case AnimProperty::ColorB: if (Color* col = tintOf(*o)) col->b = v; break;
            case AnimProperty::Alpha: if (Color* col = tintOf(*o)) col->a = v; break;
            case AnimProperty::Fill: if (Image* im = o->image()) im->fill = v; break;
        }
    }
}

void Animator::moveRoot(const Bound& b, const Clip& c, float t) {
    // A clip that does not move its object: its baseline stays at (0, 0), where each pass starts it.
    if (b.rootX < 0 && b.rootY < 0) return;
    const Vec2 cur{b.rootX >= 0 ? c.curves[b.rootX].sample(t) : 0.f, b.rootY >= 0 ? c.curves[b.rootY].sample(t) : 0.f};
    const Vec2 d = cur - lastRoot_;
    lastRoot_ = cur;
    if (applyRootMotion && (d.x != 0 || d.y != 0)) moveBy(*owner, d);
}

// Fires the events in (from, to] (or [from, to] with includeFrom), each after the curves have
// been brought to its time. False when an event (or a curve's activation hook) interrupted the update.
bool Animator::fireEvents(const Clip& c, float from, float to, bool includeFrom, const Bound& b, float remAtFrom,
                          float speed) {
    const unsigned gen = gen_;
    for (const AnimEvent& ev : c.events) {
        if (ev.time > to) break;
        if (includeFrom ? ev.time < from : ev.time <= from) continue;
        time_ = ev.time;
        afterEvent_ = std::max(0.f, speed > 0 ? remAtFrom - (ev.time - from) / speed : remAtFrom);
        applyCurves(b, c, ev.time);
        moveRoot(b, c, ev.time);
        if (interrupted(gen)) return false;
        Runtime& e = owner->runtime();
        const auto& scripts = owner->scripts();
        for (size_t i = 0; i < scripts.size(); ++i) {
            Script* s = scripts[i].get();
            e.safeCall(s, "animation event", [&] { s->callMethod(ev.method); });
        }
        if (interrupted(gen)) return false;
    }
    return true;
}

// waitingOnly: only transitions on a trigger that was waiting before this update began or was
// set by one of its events, not on one this frame's scripts set after the last update.
bool Animator::takeTransition(bool atEnd, bool waitingOnly) {
    const auto& ts = ctrl_->transitions;
    if (state_ < 0 || static_cast<size_t>(state_) + 1 >= transStart_.size()) return false;
    // With no trigger set, only a transition that needs just the clip's end could be taken.
    if (setTriggers_ == 0 && (waitingOnly || !atEnd || static_cast<size_t>(state_) >= states_.size() ||
                              !states_[static_cast<size_t>(state_)].endsFree))
        return false;
    for (int k = transStart_[state_]; k < transStart_[state_ + 1]; ++k) {
        const size_t i = static_cast<size_t>(transitions_[k]);
        const Transition& t = ts[i];
        const int ti = i < transTrigger_.size() ? transTrigger_[i] : -1;
        if (waitingOnly && (ti < 0 || triggerSetAt_[ti] + 1 == clock_)) continue;
        if (t.atEnd && !atEnd) continue;
        if (ti >= 0 && !triggers_[ti]) continue;
        if (ti < 0 && !t.atEnd) continue;  // no condition at all: never taken
        if (t.to < 0 || t.to >= static_cast<int>(ctrl_->states.size())) continue;
        if (ti >= 0) {
            triggers_[ti] = 0;
            --setTriggers_;
        }
        startState(t.to);
        return true;
    }
    return false;
}

// The physics steps of a frame come before its state machine update: without this, a frame
// longer than a step would leave the steps in between to meet the world where the last frame
// left the clip, a step to a frame late (a hop's push colliders, a leap's hit box).
void Animator::poseAhead(float ahead) {
    if (!ctrl_ || !enabled || !owner || state_ < 0 || !bound_ || firstUpdate_ || pendingPlay_ >= 0) return;
    if (!(ahead > 0)) return;
    const AnimState& st = ctrl_->states[state_];
    const Clip* c = st.clip.get();
    if (!c || !(c->length > 0) || !(st.speed > 0) || state_ >= static_cast<int>(states_.size())) return;
    const Bound& b = states_[state_];
    const float len = c->length;
    const float t = time_ + ahead * st.speed;
    // Past the clip's end a one-shot clip holds there (whatever follows starts with the update);
    // a loop's curves go round again, its root motion holds (the update starts the next pass).
    const float curveT = t <= len ? t : st.loop ? std::fmod(t, len) : len;
    applyCurves(b, *c, curveT, true);
    moveRoot(b, *c, std::min(t, len));
}

void Animator::poseAtStart() {
    if (!ctrl_ || !enabled || !owner) return;
    const int s = pendingPlay_ >= 0 ? pendingPlay_ : firstUpdate_ ? state_ : -1;
    if (s < 0 || s >= static_cast<int>(ctrl_->states.size())) return;
    const Clip* c = ctrl_->states[static_cast<size_t>(s)].clip.get();
    if (!c) return;
    if (!bound_) bind();
    if (s >= static_cast<int>(states_.size())) return;
    applyCurves(states_[static_cast<size_t>(s)], *c, 0);
}

void Animator::update(float dt) {
    if (!ctrl_ || !enabled || !owner || state_ < 0) return;
    const std::shared_ptr<const Controller> keep = ctrl_;  // an event may swap the controller
    if (!bound_) bind();
    if (pendingPlay_ >= 0) {
        const int s = pendingPlay_;
        pendingPlay_ = -1;
        startState(s);
    }
    if (!(dt > 0)) dt = 0;
    const unsigned gen = gen_;
    // Triggers set from here on, by events, are told from those this frame's scripts set before.
    struct Clock {
        unsigned& c;
        float& after;
        Clock(unsigned& r, float& a) : c(r), after(a) { ++c; }
        ~Clock() {
            ++c;
            after = 0;  // no event under way
        }
    } clock{clock_, afterEvent_};
    float rem = dt;  // seconds of this update not yet played
    // A state entered inside this update, at a clip's end: a trigger already waiting for it
    // fires at that moment, and the rest of the update goes to the state it leads to (a tap made
    // during a hop starts the next hop where the last one ends, not a frame later). A trigger
    // this frame's scripts set came with the frame's input, at its end: it fires after the
    // update has played, as from any state.
    bool entered = false;
    for (int step = 0; step < kMaxStepsPerUpdate; ++step) {
        const AnimState& st = keep->states[state_];
        const Bound& b = states_[state_];
        const Clip* c = st.clip.get();
        if (firstUpdate_) {
            firstUpdate_ = false;
            time_ = 0;
            if (c) {
                lastRoot_ = Vec2{b.rootX >= 0 ? c->curves[b.rootX].sample(0) : 0.f,
                                 b.rootY >= 0 ? c->curves[b.rootY].sample(0) : 0.f};
                applyCurves(b, *c, 0);
                if (interrupted(gen)) return;
                if (!fireEvents(*c, 0, 0, true, b, rem, 1)) return;
            }
        }
        if (entered) {
            if (takeTransition(false, true)) continue;
            entered = false;
        }
        // A state without a clip (or with an empty one) holds and counts as ended at once.
        if (!c || !(c->length > 0)) {
            if (takeTransition(true)) {
                entered = rem > 0;
                continue;
            }
            return;
        }
        const float len = c->length;
        const float speed = st.speed > 0 ? st.speed : 0;
        const bool sitting = !st.loop && time_ >= len;  // a finished one-shot clip stays at its end
        const float target = time_ + rem * speed;
        if (speed == 0 || sitting || target < len) {
            if (!sitting && speed > 0) {
                if (!fireEvents(*c, time_, target, false, b, rem, speed)) return;
                time_ = target;
                applyCurves(b, *c, time_);
                moveRoot(b, *c, time_);
                if (interrupted(gen)) return;
            }
            if (takeTransition(sitting)) {
                if (!sitting) rem = 0;  // a trigger cut the clip short: the new state starts now
                continue;
            }
            return;
        }
        // The pass reaches its end within this update.
        const float remAtFrom = rem;
        rem = std::max(0.f, rem - (len - time_) / speed);
        if (!fireEvents(*c, time_, len, false, b, remAtFrom, speed)) return;
        time_ = len;
        applyCurves(b, *c, len);
        moveRoot(b, *c, len);
        if (interrupted(gen)) return;
        if (takeTransition(true)) {  // the leftover time goes into the new state
            entered = rem > 0;
            continue;
        }
        if (!st.loop) return;
        // Next pass: the root baseline restarts at the clip's start, time-0 events fire again.
        time_ = 0;
        lastRoot_ = Vec2{b.rootX >= 0 ? c->curves[b.rootX].sample(0) : 0.f, b.rootY >= 0 ? c->curves[b.rootY].sample(0) : 0.f};
        if (!fireEvents(*c, 0, 0, true, b, rem, 1)) return;
    }
}

}  // namespace eng
