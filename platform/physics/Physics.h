#pragma once
// 2D physics components. Box2D lives behind these; scripts only see the fields below.
#include <memory>
#include <string>

#include "platform/core/Math.h"

namespace eng {

class GameObject;
class Runtime;

// A physics body. Dynamic bodies are moved by the world and write their position back to the
// object; kinematic bodies follow their object's transform and their velocity.
struct Body {
    GameObject* owner = nullptr;  // the object the body moves
    Vec2 velocity() const { return velocity_; }               // world units per second
    void setVelocity(Vec2 v) { velocity_ = v; velocityDirty_ = true; }
    bool isKinematic() const { return kinematic_; }
    void setKinematic(bool k) { kinematic_ = k; dirty_ = true; }
    bool freezeX() const { return freezeX_; }                  // horizontal position frozen
    void setFreezeX(bool f) { freezeX_ = f; dirty_ = true; }
    float gravityScale() const { return gravityScale_; }
    void setGravityScale(float g) { gravityScale_ = g; dirty_ = true; }

    // Engine side.
    Vec2 velocity_{};  // last written or read velocity
    bool kinematic_ = false;  // see isKinematic
    bool freezeX_ = false;  // see freezeX
    float gravityScale_ = 1;  // see gravityScale
    bool dirty_ = true;  // settings changed since the last step
    bool velocityDirty_ = true;  // velocity set since the last step
    void* impl = nullptr;                                      // the physics world's body
};

// A circle or box collider on an object. Without a Body on the same object it is static and
// follows the object's transform.
struct Collider {
    enum Shape { Circle = 0, Box = 1 };  // collider shapes
    GameObject* owner = nullptr;  // the object carrying the collider
    int shape = Circle;  // Circle or Box
    float radius = 0.5f;                                       // circle, scaled by the object's scale
    Vec2 size{1, 1};                                           // box, scaled by the object's scale
    Vec2 offset{};                                             // centre relative to the object
    bool enabled() const { return enabled_; }
    void setEnabled(bool e) { enabled_ = e; dirty_ = true; }   // disabled: no contacts (no end callback)
    bool isTrigger() const { return trigger_; }
    void setTrigger(bool t) { trigger_ = t; dirty_ = true; }   // trigger: overlaps instead of contacts

    // Engine side.
    bool enabled_ = true;  // see enabled
    bool trigger_ = false;  // see isTrigger
    bool dirty_ = true;  // settings changed since the last step
    void* impl = nullptr;  // the physics world's fixture
};

// The engine's physics world (Box2D inside). Scripts never use it directly.
class PhysicsWorld {
public:
    PhysicsWorld();  // an empty world, gravity (0, -9.81)
    ~PhysicsWorld();  // frees every body
    // One fixed step: bodies follow objects, the world steps dt, dynamic bodies write back, then
    // contact callbacks (begin, continue, end) go to the objects' scripts in a deterministic order.
    void step(Runtime& engine, float dt);
    void objectDeactivated(GameObject* o);  // its colliders leave the world (no end callbacks)
    void objectDestroyed(GameObject* o);    // forget everything about o
    void clear();                           // scene unload: drop every body
    void restart();                         // clear, then a new world, as if just made
    // For tests, which compare runs with and without it: kinematic bodies that stand still and
    // touch nothing sleep through steps, changing nothing Box2D works out (on by default).
    void setStillBodiesSleep(bool on);
    int sleepingBodies() const;             // bodies asleep in Box2D now
    std::string box2dState() const;         // every body, fixture and contact as Box2D holds it, bit for bit (sleep left out)

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace eng
