// Physics world: Box2D behind the engine's Body/Collider components.
//
// Each fixed step: objects -> bodies (sync), Box2D step, bodies -> objects (write back), then
// contact callbacks. Contact state is kept as a sorted list of touching fixture pairs; the list
// after the step is compared with the one before it, so every begin has exactly one end (unless
// the pair leaves the world silently: a disabled collider, a deactivated or destroyed object).
//
// Decisions worth knowing:
// - Bodies never rotate by physics (fixed rotation): the object's rotation drives the body and
//   only positions are written back.
// - An object with a Body keeps simulating when all its colliders are off (the hero's game-over
//   drop switches its box off and then falls under gravity); an object without a Body needs an
//   enabled collider to exist in the world at all.
// - "Continue" goes to pairs that were already touching before this step; a pair that begins
//   this step gets its first continue on the next one.
// - A collider switched between trigger and solid while touching ends the old kind of overlap
//   and begins the new one in the same step, so onTrigger*/onContact* each stay balanced.
// - Box2D's sleeping is off: every body is simulated each step (few bodies, simpler contact
//   rules), except that a kinematic body standing still and touching nothing is put to sleep
//   here, where simulating it would change nothing (see mayRest).
#include "platform/physics/Physics.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/core/Object.h"
#include "platform/core/Runtime.h"
#include "platform/core/Script.h"

namespace eng {

namespace {

constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;
constexpr float kMinExtent = 0.001f;  // smallest half size / radius a fixture gets

float sane(float v) { return (std::isfinite(v) && v > kMinExtent) ? v : kMinExtent; }
float finiteOr0(float v) { return std::isfinite(v) ? v : 0.0f; }

enum BodyKind { kStatic = 0, kKinematic = 1, kDynamic = 2 };

}  // namespace

struct PhysicsWorld::Impl : b2ContactListener {
    struct FixRec {
        Collider* col = nullptr;
        b2Fixture* fix = nullptr;
        int shape = 0;
        float radius = 0;
        Vec2 half{};
        Vec2 offset{};
        bool sensor = false;
        // The collider's own settings as last synced (with the object's shape version in the
        // body record): while they stand, syncing the fixture again would change nothing.
        int rawShape = -1;
        float rawRadius = 0;
        Vec2 rawSize{}, rawOffset{};
        bool rawEnabled = false, rawTrigger = false;
    };
    struct BodyRec {
        GameObject* obj = nullptr;
        uint64_t seq = 0;
        b2Body* body = nullptr;
        int kind = kStatic;
        std::vector<FixRec> fixtures;  // one per collider of the object, same index
        Vec2 lastPos{};                // object position when the body last matched it
        float lastRot = 0;
        float heldX = 0;               // x before the step (freeze horizontal)
        unsigned stamp = 0;
        // Kinematic and still (velocities +0) through the last step, or new: its proxies are
        // where Box2D keeps those of a body that does not move (see mayRest).
        bool settled = true;
        // The object's world scale (x and y, bit for bit) at the last fixture sync: all of its
        // world transform the fixtures depend on (turns and moves are the body's).
        uint32_t scaleSeen[2] = {0, 0};
        bool scaleKnown = false;
    };
    // A touching pair of fixtures, lower object sequence first.
    struct Pair {
        uint64_t seqLo = 0, seqHi = 0;
        int idxLo = 0, idxHi = 0;
        GameObject* lo = nullptr;
        GameObject* hi = nullptr;
        Collider* colLo = nullptr;
        Collider* colHi = nullptr;
        bool trigger = false;
    };
    static bool keyLess(const Pair& a, const Pair& b) {
        if (a.seqLo != b.seqLo) return a.seqLo < b.seqLo;
        if (a.seqHi != b.seqHi) return a.seqHi < b.seqHi;
        if (a.idxLo != b.idxLo) return a.idxLo < b.idxLo;
        return a.idxHi < b.idxHi;
    }
    static bool keyEq(const Pair& a, const Pair& b) {
        return a.seqLo == b.seqLo && a.seqHi == b.seqHi && a.idxLo == b.idxLo && a.idxHi == b.idxHi;
    }

    b2World world{b2Vec2(0.0f, -9.81f)};
    std::vector<std::unique_ptr<BodyRec>> storage;  // owns every record ever made
    std::vector<BodyRec*> freeRecs;
    std::vector<BodyRec*> bySeq;                    // live records sorted by object sequence
    unsigned stamp = 0;

    std::vector<Pair> touching;      // pairs touching after the last step, sorted
    std::vector<Pair> current;       // scratch: pairs touching after this step
    std::vector<Pair> stepBegins;    // begins reported by Box2D during this step
    std::vector<Pair> begins, continues, ends;
    std::vector<GameObject*> goneDuringDelivery;
    bool inStep = false;
    bool stillBodiesSleep = true;    // see PhysicsWorld::setStillBodiesSleep
    bool delivering = false;
    bool aborted = false;

    Impl() {
        world.SetAllowSleeping(false);
        world.SetContactListener(this);
        storage.reserve(128);
        freeRecs.reserve(128);
        bySeq.reserve(128);
        // Records for the bodies of a busy screen, made now: bodies that come and go in play
        // (rocks, hearts) take these and never reach the heap.
        for (int i = 0; i < 64; ++i) {
            storage.push_back(std::make_unique<BodyRec>());
            storage.back()->fixtures.reserve(4);
            freeRecs.push_back(storage.back().get());
        }
        for (auto* v : {&touching, &current, &stepBegins, &begins, &continues, &ends}) v->reserve(256);
        goneDuringDelivery.reserve(16);
    }
    ~Impl() override { world.SetContactListener(nullptr); }

    // --- records -------------------------------------------------------------------------

    BodyRec* find(uint64_t seq) const {
        auto it = std::lower_bound(bySeq.begin(), bySeq.end(), seq,
                                   [](const BodyRec* r, uint64_t s) { return r->seq < s; });
        return (it != bySeq.end() && (*it)->seq == seq) ? *it : nullptr;
    }

    BodyRec* create(GameObject* o, int kind) {
        BodyRec* r;
        if (!freeRecs.empty()) {
            r = freeRecs.back();
            freeRecs.pop_back();
        } else {
            storage.push_back(std::make_unique<BodyRec>());
            r = storage.back().get();
            r->fixtures.reserve(4);
        }
        r->obj = o;
        r->seq = o->sequence();
        r->kind = kind;
        r->fixtures.clear();
        r->scaleKnown = false;
        r->settled = true;
        Vec3 p = o->worldPosition();
        r->lastPos = {p.x, p.y};
        r->lastRot = o->worldRotation();
        b2BodyDef def;
        def.type = kind == kDynamic ? b2_dynamicBody : kind == kKinematic ? b2_kinematicBody : b2_staticBody;
        def.position.Set(finiteOr0(p.x), finiteOr0(p.y));
        def.angle = finiteOr0(r->lastRot) * kDegToRad;
        def.fixedRotation = true;
        def.userData.pointer = reinterpret_cast<uintptr_t>(r);
        r->body = world.CreateBody(&def);
        auto it = std::lower_bound(bySeq.begin(), bySeq.end(), r->seq,
                                   [](const BodyRec* a, uint64_t s) { return a->seq < s; });
        bySeq.insert(it, r);
        return r;
    }

    // Drops every pair record that involves object seq (and fixture idx, when idx >= 0).
    void forgetPairs(uint64_t seq, int idx) {
        auto hit = [&](const Pair& p) {
            return (p.seqLo == seq && (idx < 0 || p.idxLo == idx)) ||
                   (p.seqHi == seq && (idx < 0 || p.idxHi == idx));
        };
        touching.erase(std::remove_if(touching.begin(), touching.end(), hit), touching.end());
    }

    // Removes a record and its body; no callbacks.
    void release(BodyRec* r) {
        forgetPairs(r->seq, -1);
        world.DestroyBody(r->body);  // Box2D's end reports outside a step are ignored
        r->body = nullptr;
        r->fixtures.clear();
        r->obj = nullptr;
        bySeq.erase(std::find(bySeq.begin(), bySeq.end(), r));
        freeRecs.push_back(r);
    }

    void releaseObject(GameObject* o) {
        for (size_t i = bySeq.size(); i-- > 0;)
            if (bySeq[i]->obj == o) release(bySeq[i]);
    }

    // --- sync ----------------------------------------------------------------------------

    void destroyFixture(BodyRec* r, FixRec& f) {
        if (f.fix) r->body->DestroyFixture(f.fix);
        f.fix = nullptr;
    }

    // Whether the collider is as it was when its fixture was last synced.
    static bool unchanged(const FixRec& f, const Collider* c) {
        return f.col == c && !c->dirty_ && f.rawShape == c->shape && f.rawEnabled == c->enabled_ &&
               f.rawTrigger == c->trigger_ && std::memcmp(&f.rawRadius, &c->radius, sizeof c->radius) == 0 &&
               std::memcmp(&f.rawSize, &c->size, sizeof c->size) == 0 &&
               std::memcmp(&f.rawOffset, &c->offset, sizeof c->offset) == 0;
    }

    void syncFixtures(BodyRec* r, GameObject* o) {
        const auto& cols = o->colliders();
        const Vec3 s = o->lossyScale();
        uint32_t scale[2];
        std::memcpy(&scale[0], &s.x, sizeof(float));
        std::memcpy(&scale[1], &s.y, sizeof(float));
        // Nothing of the colliders nor of the object's world scale changed: nothing to do.
        if (r->scaleKnown && scale[0] == r->scaleSeen[0] && scale[1] == r->scaleSeen[1] &&
            r->fixtures.size() == cols.size()) {
            bool same = true;
            for (size_t i = 0; i < cols.size() && same; ++i) same = unchanged(r->fixtures[i], cols[i].get());
            if (same) return;
        }
        r->scaleKnown = true;
        r->scaleSeen[0] = scale[0];
        r->scaleSeen[1] = scale[1];
        if (r->fixtures.size() < cols.size()) r->fixtures.resize(cols.size());
        float ax = std::fabs(s.x), ay = std::fabs(s.y);
        for (size_t i = 0; i < cols.size(); ++i) {
            Collider* c = cols[i].get();
            FixRec& f = r->fixtures[i];
            if (f.col != c) {
                destroyFixture(r, f);
                f.col = c;
            }
            c->dirty_ = false;
            f.rawShape = c->shape;
            f.rawRadius = c->radius;
            f.rawSize = c->size;
            f.rawOffset = c->offset;
            f.rawEnabled = c->enabled_;
            f.rawTrigger = c->trigger_;
            if (!c->enabled_) {
                if (f.fix) {
                    destroyFixture(r, f);
                    forgetPairs(r->seq, int(i));
                }
                continue;
            }
            int shape = c->shape == Collider::Box ? Collider::Box : Collider::Circle;
            float radius = shape == Collider::Circle ? sane(c->radius * std::max(ax, ay)) : 0.0f;
            Vec2 half = shape == Collider::Box ? Vec2{sane(c->size.x * ax * 0.5f), sane(c->size.y * ay * 0.5f)}
                                               : Vec2{};
            Vec2 off{finiteOr0(c->offset.x * s.x), finiteOr0(c->offset.y * s.y)};
            bool sensor = c->trigger_;
            if (f.fix && f.shape == shape && f.radius == radius && f.half == half && f.offset == off) {
                if (f.sensor != sensor) {
                    f.fix->SetSensor(sensor);
                    f.sensor = sensor;
                }
                continue;
            }
            // New or reshaped: (re)build. Pair records stay, so a rebuilt fixture that still
            // touches keeps its contact going.
            destroyFixture(r, f);
            b2CircleShape circle;
            b2PolygonShape box;
            b2FixtureDef def;
            if (shape == Collider::Circle) {
                circle.m_radius = radius;
                circle.m_p.Set(off.x, off.y);
                def.shape = &circle;
            } else {
                box.SetAsBox(half.x, half.y, b2Vec2(off.x, off.y), 0.0f);
                def.shape = &box;
            }
            def.density = 1.0f;
            def.friction = 0.4f;
            def.restitution = 0.0f;
            def.isSensor = sensor;
            def.userData.pointer = uintptr_t(i);
            f.fix = r->body->CreateFixture(&def);
            f.shape = shape;
            f.radius = radius;
            f.half = half;
            f.offset = off;
            f.sensor = sensor;
        }
        // Colliders can only be added, but stay safe if the list shrank.
        for (size_t i = cols.size(); i < r->fixtures.size(); ++i) {
            if (r->fixtures[i].fix) {
                destroyFixture(r, r->fixtures[i]);
                forgetPairs(r->seq, int(i));
            }
        }
    }

    void syncBody(BodyRec* r, GameObject* o) {
        Body* b = o->body();
        int kind = !b ? kStatic : b->kinematic_ ? kKinematic : kDynamic;
        b2Body* bb = r->body;
        if (kind != r->kind) {
            bb->SetType(kind == kDynamic ? b2_dynamicBody : kind == kKinematic ? b2_kinematicBody : b2_staticBody);
            r->kind = kind;
        }
        Vec3 p = o->worldPosition();
        float rot = o->worldRotation();
        bool placed = false;  // SetTransform put its proxies where a still body's stay
        if (p.x != r->lastPos.x || p.y != r->lastPos.y || rot != r->lastRot) {
            bb->SetTransform(b2Vec2(finiteOr0(p.x), finiteOr0(p.y)), finiteOr0(rot) * kDegToRad);
            r->lastPos = {p.x, p.y};
            r->lastRot = rot;
            placed = true;
        }
        // Box2D leaves a dynamic body without fixtures massless, and a massless body ignores
        // gravity: give it unit mass so it still falls (the hero's drop with its box off).
        if (kind == kDynamic && bb->GetMass() <= 0.0f) {
            b2MassData md;
            md.mass = 1.0f;
            md.center.SetZero();
            md.I = 0.0f;
            bb->SetMassData(&md);
        }
        r->heldX = bb->GetPosition().x;
        if (!b) return;
        b->dirty_ = false;
        if (kind == kKinematic || b->velocityDirty_) {
            bb->SetLinearVelocity(b2Vec2(finiteOr0(b->velocity_.x), finiteOr0(b->velocity_.y)));
            b->velocityDirty_ = false;
        }
        if (b->freezeX_) {
            b2Vec2 v = bb->GetLinearVelocity();
            if (v.x != 0.0f) bb->SetLinearVelocity(b2Vec2(0.0f, v.y));
        }
        float g = finiteOr0(b->gravityScale_);
        if (bb->GetGravityScale() != g) bb->SetGravityScale(g);
        if (kind == kKinematic) {
            const bool still = zeroVelocity(bb);
            const bool rest = stillBodiesSleep && still && (placed || r->settled) && mayRest(bb);
            if (rest && bb->IsAwake()) bb->SetAwake(false);
            else if (!rest && !bb->IsAwake()) bb->SetAwake(true);
            r->settled = still;
        } else {
            r->settled = false;
        }
    }

    static bool zeroVelocity(const b2Body* bb) {  // both velocities +0, bit for bit
        const b2Vec2 v = bb->GetLinearVelocity();
        const float w = bb->GetAngularVelocity();
        uint32_t bits[3];
        std::memcpy(&bits[0], &v.x, sizeof(float));
        std::memcpy(&bits[1], &v.y, sizeof(float));
        std::memcpy(&bits[2], &w, sizeof(float));
        return (bits[0] | bits[1] | bits[2]) == 0;
    }

    // Whether a kinematic body may sleep through the next step without changing anything Box2D
    // works out. Awake, such a body is an island of its own (a touching solid contact would pull
    // it into another body's island; one that begins wakes it, as it does any sleeping body):
    // its centre gains h·v, its angle h·ω, its transform is worked out again from them and its
    // fixtures are synchronized with the broadphase. With both velocities +0 and no coordinate
    // nor angle 0 (x + +0 turns -0 into +0 and nothing else), each of those leaves every bit as
    // it was; and the synchronizing leaves the broadphase as it is once the body's proxies are
    // where a still body's stay: just placed by SetTransform, or still through the last step
    // (the first still step after a moving one may shrink a proxy fattened by that motion). The
    // caller checks the velocities and the proxies; this, the rest.
    static bool mayRest(const b2Body* bb) {
        const b2Vec2 p = bb->GetPosition();  // also its centre: a kinematic body's mass sits at its origin
        if (p.x == 0.0f || p.y == 0.0f || bb->GetAngle() == 0.0f) return false;
        for (const b2ContactEdge* e = bb->GetContactList(); e; e = e->next) {
            const b2Contact* k = e->contact;
            if (k->IsTouching() && !k->GetFixtureA()->IsSensor() && !k->GetFixtureB()->IsSensor()) return false;
        }
        return true;
    }

    // The record of object sequence `seq`, looked for from `at` on (the objects come in scene
    // order, which is sequence order, so the search walks bySeq once a step); null when none.
    BodyRec* findFrom(size_t& at, uint64_t seq) const {
        if (at > bySeq.size() || (at > 0 && bySeq[at - 1]->seq >= seq)) {  // out of order: search
            at = size_t(std::lower_bound(bySeq.begin(), bySeq.end(), seq,
                                         [](const BodyRec* r, uint64_t s) { return r->seq < s; }) -
                        bySeq.begin());
        }
        while (at < bySeq.size() && bySeq[at]->seq < seq) ++at;
        return at < bySeq.size() && bySeq[at]->seq == seq ? bySeq[at] : nullptr;
    }

    void sync(Runtime& engine) {
        ++stamp;
        // Nothing below changes the list (no script runs), so its size is read once.
        const std::vector<GameObject*>& objs = engine.objectsWith(Runtime::Listed::Physical);
        GameObject* const* list = objs.data();
        const size_t n = objs.size();
        size_t at = 0;
        for (size_t i = 0; i < n; ++i) {
            GameObject* o = list[i];
            if (!o->activeInHierarchy() || o->destroyed()) continue;
            bool anyEnabled = false;
            for (auto& c : o->colliders()) anyEnabled = anyEnabled || c->enabled_;
            if (!anyEnabled && !o->body()) continue;
            BodyRec* r = findFrom(at, o->sequence());
            if (r && r->obj != o) {  // a stale record under a reused sequence: start over
                release(r);
                r = nullptr;
            }
            if (!r) {
                Body* b = o->body();
                r = create(o, !b ? kStatic : b->kinematic_ ? kKinematic : kDynamic);
            }
            r->stamp = stamp;
            syncFixtures(r, o);
            syncBody(r, o);
        }
        // Whatever was not seen left the world (deactivated, destroyed, no collider left).
        for (size_t i = bySeq.size(); i-- > 0;)
            if (bySeq[i]->stamp != stamp) release(bySeq[i]);
    }

    // --- step and write back -------------------------------------------------------------

    bool makePair(b2Fixture* fa, b2Fixture* fb, Pair& out) const {
        auto* ra = reinterpret_cast<BodyRec*>(fa->GetBody()->GetUserData().pointer);
        auto* rb = reinterpret_cast<BodyRec*>(fb->GetBody()->GetUserData().pointer);
        if (!ra || !rb || !ra->obj || !rb->obj) return false;
        int ia = int(fa->GetUserData().pointer), ib = int(fb->GetUserData().pointer);
        if (ra->seq > rb->seq || (ra->seq == rb->seq && ia > ib)) {
            std::swap(ra, rb);
            std::swap(ia, ib);
        }
        out.seqLo = ra->seq;
        out.seqHi = rb->seq;
        out.idxLo = ia;
        out.idxHi = ib;
        out.lo = ra->obj;
        out.hi = rb->obj;
        out.colLo = ra->fixtures[size_t(ia)].col;
        out.colHi = rb->fixtures[size_t(ib)].col;
        out.trigger = fa->IsSensor() || fb->IsSensor();
        return true;
    }

    void BeginContact(b2Contact* c) override {
        if (!inStep) return;
        Pair p;
        if (makePair(c->GetFixtureA(), c->GetFixtureB(), p)) stepBegins.push_back(p);
    }

    void writeBack() {
        for (BodyRec* r : bySeq) {
            if (r->kind == kStatic) continue;
            GameObject* o = r->obj;
            b2Body* bb = r->body;
            Body* b = o->body();
            b2Vec2 pos = bb->GetPosition();
            b2Vec2 vel = bb->GetLinearVelocity();
            if (b && b->freezeX_) {
                if (pos.x != r->heldX) {
                    pos.x = r->heldX;
                    bb->SetTransform(pos, bb->GetAngle());
                }
                if (vel.x != 0.0f) {
                    vel.x = 0.0f;
                    bb->SetLinearVelocity(vel);
                }
            }
            Vec3 wp = o->worldPosition();
            if (wp.x != pos.x || wp.y != pos.y) {
                o->setWorldPosition(Vec3(pos.x, pos.y, wp.z));
                wp = o->worldPosition();
            }
            r->lastPos = {wp.x, wp.y};
            if (b) b->velocity_ = Vec2(vel.x, vel.y);
        }
    }

    // Turns the pair lists before/after the step into begin, continue and end lists.
    void collectContacts() {
        current.clear();
        for (b2Contact* c = world.GetContactList(); c; c = c->GetNext()) {
            if (!c->IsTouching()) continue;
            Pair p;
            if (makePair(c->GetFixtureA(), c->GetFixtureB(), p)) current.push_back(p);
        }
        std::sort(current.begin(), current.end(), keyLess);
        current.erase(std::unique(current.begin(), current.end(), keyEq), current.end());

        begins.clear();
        continues.clear();
        ends.clear();
        size_t i = 0, j = 0;
        while (i < touching.size() || j < current.size()) {
            if (j == current.size() || (i < touching.size() && keyLess(touching[i], current[j]))) {
                ends.push_back(touching[i++]);
            } else if (i == touching.size() || keyLess(current[j], touching[i])) {
                begins.push_back(current[j++]);
            } else {
                if (touching[i].trigger == current[j].trigger) {
                    continues.push_back(current[j]);
                } else {
                    ends.push_back(touching[i]);
                    begins.push_back(current[j]);
                }
                ++i;
                ++j;
            }
        }
        // Begun and over within this very step: begin, then end.
        std::sort(stepBegins.begin(), stepBegins.end(), keyLess);
        stepBegins.erase(std::unique(stepBegins.begin(), stepBegins.end(), keyEq), stepBegins.end());
        for (const Pair& p : stepBegins) {
            if (std::binary_search(touching.begin(), touching.end(), p, keyLess)) continue;
            if (std::binary_search(current.begin(), current.end(), p, keyLess)) continue;
            begins.push_back(p);
            ends.push_back(p);
        }
        stepBegins.clear();
        std::sort(begins.begin(), begins.end(), keyLess);
        std::sort(ends.begin(), ends.end(), keyLess);
        touching.swap(current);
    }

    // --- delivery ------------------------------------------------------------------------

    enum Phase { kBegin, kContinue, kEnd };

    bool gone(GameObject* o) const {
        return std::find(goneDuringDelivery.begin(), goneDuringDelivery.end(), o) != goneDuringDelivery.end();
    }

    void sendTo(Runtime& engine, GameObject* o, GameObject* other, Collider* own, Collider* otherCol,
                bool trigger, Phase phase) {
        Contact c;
        c.other = other;
        c.otherCollider = otherCol;
        c.ownCollider = own;
        for (size_t k = 0; k < o->scripts().size(); ++k) {
            if (aborted || o->destroyed() || !o->activeInHierarchy()) return;
            Script* s = o->scripts()[k].get();
            if (!s) continue;
            if (trigger) {
                switch (phase) {
                    case kBegin: engine.safeCall(s, "onTriggerBegin", [&] { s->onTriggerBegin(c); }); break;
                    case kContinue: engine.safeCall(s, "onTriggerContinue", [&] { s->onTriggerContinue(c); }); break;
                    case kEnd: engine.safeCall(s, "onTriggerEnd", [&] { s->onTriggerEnd(c); }); break;
                }
            } else {
                switch (phase) {
                    case kBegin: engine.safeCall(s, "onContactBegin", [&] { s->onContactBegin(c); }); break;
                    case kContinue: engine.safeCall(s, "onContactContinue", [&] { s->onContactContinue(c); }); break;
                    case kEnd: engine.safeCall(s, "onContactEnd", [&] { s->onContactEnd(c); }); break;
                }
            }
        }
    }

    void deliverList(Runtime& engine, const std::vector<Pair>& list, Phase phase) {
        for (size_t k = 0; k < list.size() && !aborted; ++k) {
            const Pair p = list[k];
            if (gone(p.lo) || gone(p.hi)) continue;
            if (!p.lo->destroyed() && p.lo->activeInHierarchy())
                sendTo(engine, p.lo, p.hi, p.colLo, p.colHi, p.trigger, phase);
            if (aborted || gone(p.lo) || gone(p.hi)) continue;
            if (!p.hi->destroyed() && p.hi->activeInHierarchy())
                sendTo(engine, p.hi, p.lo, p.colHi, p.colLo, p.trigger, phase);
        }
    }

    void deliver(Runtime& engine) {
        delivering = true;
        aborted = false;
        goneDuringDelivery.clear();
        deliverList(engine, begins, kBegin);
        deliverList(engine, continues, kContinue);
        deliverList(engine, ends, kEnd);
        delivering = false;
        aborted = false;
        goneDuringDelivery.clear();
    }
};

// ---- components on objects -----------------------------------------------------------------

Body& GameObject::addBody() { return addComponent(body_); }

Collider& GameObject::addCollider(int shape) {
    Owned<Collider> c(recycle::Spares<Collider>::make(), &recycle::Spares<Collider>::free);
    c->owner = this;
    c->shape = shape;
    colliders_.push_back(std::move(c));
    componentAdded();
    return *colliders_.back();
}

Collider* GameObject::collider(int shape) const {
    for (auto& c : colliders_)
        if (c->shape == shape) return c.get();
    return nullptr;
}

// ---- the world ------------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>()) {}
PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::step(Runtime& engine, float dt) {
    Impl& w = *impl_;
    if (w.delivering) return;  // a step from inside a contact callback would corrupt the lists
    w.sync(engine);
    w.inStep = true;
    w.world.Step(dt, 8, 3);
    w.inStep = false;
    w.writeBack();
    w.collectContacts();
    w.deliver(engine);
}

void PhysicsWorld::objectDeactivated(GameObject* o) {
    if (o) impl_->releaseObject(o);
}

void PhysicsWorld::objectDestroyed(GameObject* o) {
    if (!o) return;
    if (impl_->delivering) impl_->goneDuringDelivery.push_back(o);
    impl_->releaseObject(o);
}

void PhysicsWorld::clear() {
    Impl& w = *impl_;
    if (w.delivering) w.aborted = true;
    while (!w.bySeq.empty()) w.release(w.bySeq.back());
    w.touching.clear();
    w.current.clear();
    w.stepBegins.clear();
}

void PhysicsWorld::restart() {
    const bool sleep = impl_->stillBodiesSleep;
    clear();
    impl_ = std::make_unique<Impl>();
    impl_->stillBodiesSleep = sleep;
}

void PhysicsWorld::setStillBodiesSleep(bool on) {
    impl_->stillBodiesSleep = on;
    if (!on)
        for (b2Body* b = impl_->world.GetBodyList(); b; b = b->GetNext()) b->SetAwake(true);
}

int PhysicsWorld::sleepingBodies() const {
    int n = 0;
    for (const b2Body* b = impl_->world.GetBodyList(); b; b = b->GetNext()) n += b->IsAwake() ? 0 : 1;
    return n;
}

std::string PhysicsWorld::box2dState() const {
    std::string out;
    auto num = [&out](float v) {
        uint32_t u;
        std::memcpy(&u, &v, sizeof u);
        char buf[12];
        std::snprintf(buf, sizeof buf, " %08x", u);
        out += buf;
    };
    auto vec = [&num](b2Vec2 v) {
        num(v.x);
        num(v.y);
    };
    auto seqOf = [](b2Body* b) {
        const auto* r = reinterpret_cast<const Impl::BodyRec*>(b->GetUserData().pointer);
        return r ? std::to_string(r->seq) : std::string("?");
    };
    b2World& w = impl_->world;  // Box2D's getters of user data are not const
    for (b2Body* b = w.GetBodyList(); b; b = b->GetNext()) {
        out += "body " + seqOf(b) + " type " + std::to_string(int(b->GetType())) + ":";
        vec(b->GetPosition());
        num(b->GetTransform().q.s);
        num(b->GetTransform().q.c);
        vec(b->GetWorldCenter());
        num(b->GetAngle());
        vec(b->GetLinearVelocity());
        num(b->GetAngularVelocity());
        num(b->GetMass());
        num(b->GetGravityScale());
        for (const b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) {
            out += f->IsSensor() ? "\n  sensor" : "\n  fixture";
            const b2AABB& a = f->GetAABB(0);
            vec(a.lowerBound);
            vec(a.upperBound);
        }
        out += '\n';
    }
    out += "tree " + std::to_string(w.GetProxyCount()) + " " + std::to_string(w.GetTreeHeight()) + " " +
           std::to_string(w.GetTreeBalance());
    num(w.GetTreeQuality());
    out += '\n';
    for (b2Contact* c = w.GetContactList(); c; c = c->GetNext()) {
        out += "contact " + seqOf(c->GetFixtureA()->GetBody()) + "/" + std::to_string(c->GetChildIndexA()) + " " +
               seqOf(c->GetFixtureB()->GetBody()) + "/" + std::to_string(c->GetChildIndexB()) +
               (c->IsTouching() ? " touching" : "") + (c->IsEnabled() ? "" : " disabled") + ":";
        const b2Manifold* m = c->GetManifold();
        vec(m->localNormal);
        vec(m->localPoint);
        for (int i = 0; i < m->pointCount; ++i) {
            vec(m->points[i].localPoint);
            num(m->points[i].normalImpulse);
            num(m->points[i].tangentImpulse);
        }
        out += '\n';
    }
    return out;
}

}  // namespace eng

// Box2D times every step and island for its profile (b2World::GetProfile), a clock read several
// times per island per step that nothing here reads. These definitions take the place of its
// own (the library calls them through the symbol table; a static Box2D, as in the web build,
// then leaves its timer out), so the profile reads 0 and the simulation is the same.
b2Timer::b2Timer() {}
void b2Timer::Reset() {}
float b2Timer::GetMilliseconds() const { return 0.0f; }
