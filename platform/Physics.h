#pragma once
// 2D physics components. Box2D lives behind these; scripts only see the fields below.
#include <memory>

#include "platform/Math.h"

namespace eng {

class GameObject;

// A physics body. Dynamic bodies are moved by the world and write their position back to the
// object; kinematic bodies follow their object's transform and their velocity.
struct Body {
    GameObject* owner = nullptr;
    Vec2 velocity() const { return velocity_; }               // world units per second
    void setVelocity(Vec2 v) { velocity_ = v; velocityDirty_ = true; }
    bool isKinematic() const { return kinematic_; }
    void setKinematic(bool k) { kinematic_ = k; dirty_ = true; }
    bool freezeX() const { return freezeX_; }                  // horizontal position frozen
    void setFreezeX(bool f) { freezeX_ = f; dirty_ = true; }
    float gravityScale() const { return gravityScale_; }
    void setGravityScale(float g) { gravityScale_ = g; dirty_ = true; }

    // Engine side.
    Vec2 velocity_{};
    bool kinematic_ = false;
    bool freezeX_ = false;
    float gravityScale_ = 1;
    bool dirty_ = true;
    bool velocityDirty_ = true;
    void* impl = nullptr;                                      // the physics world's body
};

// A circle or box collider on an object. Without a Body on the same object it is static and
// follows the object's transform.
struct Collider {
    enum Shape { Circle = 0, Box = 1 };
    GameObject* owner = nullptr;
    int shape = Circle;
    float radius = 0.5f;                                       // circle, scaled by the object's scale
    Vec2 size{1, 1};                                           // box, scaled by the object's scale
    Vec2 offset{};                                             // centre relative to the object
    bool enabled() const { return enabled_; }
    void setEnabled(bool e) { enabled_ = e; dirty_ = true; }   // disabled: no contacts (no end callback)
    bool isTrigger() const { return trigger_; }
    void setTrigger(bool t) { trigger_ = t; dirty_ = true; }   // trigger: overlaps instead of contacts

    // Engine side.
    bool enabled_ = true;
    bool trigger_ = false;
    bool dirty_ = true;
    void* impl = nullptr;
};

// The engine's physics world (Box2D inside). Scripts never use it directly.
class PhysicsWorld {
public:
    PhysicsWorld();
    ~PhysicsWorld();
    // One fixed step: bodies follow objects, the world steps dt, dynamic bodies write back, then
    // contact callbacks (begin, continue, end) go to the objects' scripts in a deterministic order.
    void step(class Engine& engine, float dt);
    void objectDeactivated(GameObject* o);  // its colliders leave the world (no end callbacks)
    void objectDestroyed(GameObject* o);    // forget everything about o
    void clear();                           // scene unload: drop every body

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace eng
