#pragma once
// What every falling rock does, in the gameplay scene and in the tutorial alike: it takes a fall
// speed at each activation and at its first set-up (when it also joins the "Scaler" root), rushes
// down at 15 while a power jump speeds the world up and it is on screen, and goes back to the
// pool when it leaves the view. Each rock class keeps its speed in a static of its own (the
// state dump prints it under the class's name), reached here through `Kind`.
#include "platform/core/Script.h"

namespace eng {
struct Body;
struct Collider;
struct SpriteRenderer;
class GameObject;
}  // namespace eng

class Rock : public eng::Script {
public:
    // One rock class: its statics and its numbers.
    struct Kind {
        float& speed;               // the class's shared fall speed (units per second, down)
        const bool& worldSpedUp;    // the scene hero's power-jump flag
        float normalSpeed;          // the fall speed without a random draw
        // The random-speed band of the gameplay rocks, written at the first set-up and drawn
        // from while the wall mover asks for random speeds; null for a rock that always falls
        // at its normal speed.
        float* bandMin = nullptr;
        float* bandMax = nullptr;
        float bandMinStart = 0, bandMaxStart = 0;
    };

    void onActivate() override;
    void onSetUp() override;
    void onPhysicsStep() override;
    void onBecameHidden() override;
    void CheckSpeedOnPowerJump();

protected:
    Rock(const char* className, const Kind& kind) : who_(className), kind_(kind) {}

    void takeComponents();
    void fall(float v);                                  // velocity (0, -v)
    void putAwayOnDestroyer(const eng::Contact& c);      // deactivates on the destroyer below the screen
    static bool is(const eng::Contact& c, const char* tag);

    eng::Body* rb = nullptr;
    eng::Collider* circleColl = nullptr;
    eng::SpriteRenderer* rend = nullptr;
    eng::GameObject* scaler = nullptr;
    const char* who_;  // the class name, for error messages
    Kind kind_;
};
