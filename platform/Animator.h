#pragma once
// Animation state machines: states playing clips, triggers, transitions, events calling script
// methods by name, and root motion.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Math.h"

namespace eng {

class GameObject;
class Script;

// What a curve animates on its target object (the state machine's object or a child).
enum class AnimProperty {
    PositionX, PositionY, Rotation, ScaleX, ScaleY,  // local transform (UI: anchored position)
    Active,                                          // the target's active flag (step curve, >= 0.5 is on)
    ColorR, ColorG, ColorB, Alpha,                   // renderer tint, or the UI text/image colour
    Fill,                                            // UI image fill fraction
};

struct Keyframe {
    float time = 0;
    float value = 0;
};

struct Curve {
    std::string path;                  // "" for the object itself, else a child path "Eyes" or "Body/Mouth"
    AnimProperty property = AnimProperty::PositionX;
    std::vector<Keyframe> keys;        // ascending times; linear in between, held outside
    float sample(float t) const;       // value at time t
};

struct AnimEvent {
    float time = 0;                    // seconds into the clip (0..length)
    std::string method;                // called on every script of the object that has it
};

struct Clip {
    std::string name;
    float length = 0;                  // seconds
    std::vector<Curve> curves;
    std::vector<AnimEvent> events;     // ascending times
};

struct AnimState {
    std::string name;
    std::shared_ptr<const Clip> clip;  // null: an empty state that holds
    bool loop = false;
    float speed = 1;
};

struct Transition {
    int from = -1;                     // state index; -1 is "any state"
    int to = 0;
    std::string trigger;               // "" for none
    bool atEnd = false;                // fires when the clip of `from` has played to its end
};

// The shared definition of a state machine (content/anims/*.json).
struct Controller {
    std::string name;
    std::vector<AnimState> states;
    std::vector<Transition> transitions;  // tested in order
    std::vector<std::string> triggers;    // declared trigger names
    int defaultState = 0;
    int findState(std::string_view name) const;  // -1 when absent
};

class Animator {
public:
    enum class UpdateMode { Scaled, Unscaled };
    GameObject* owner = nullptr;

    void setTrigger(std::string_view name);      // stays set until a transition consumes it or reset
    void resetTrigger(std::string_view name);
    bool isTriggerSet(std::string_view name) const;
    void play(std::string_view state);           // replaces what plays, from the start, at the next update
    const std::string& currentStateName() const; // the base layer's current state
    float stateTime() const { return time_; }    // seconds into the current state
    bool applyRootMotion = false;                // on: the clip's movement of the object is applied relative
    UpdateMode updateMode = UpdateMode::Scaled;
    bool enabled = true;

    void setController(std::shared_ptr<const Controller> c);  // starts in the default state
    const Controller* controller() const { return ctrl_.get(); }

    // Engine side: advances by dt seconds (already scaled or not), applies curves and root
    // motion, fires events in time order, takes transitions.
    void update(float dt);
    void bindEvents();                            // resolves event methods against the object's scripts

private:
    std::shared_ptr<const Controller> ctrl_;
    int state_ = -1;
    int pendingPlay_ = -1;
    float time_ = 0;
    bool firstUpdate_ = true;
    std::vector<char> triggers_;                 // one flag per declared trigger
    // root motion: the clip's position of the object at the previous sample
    Vec2 lastRoot_{};
    struct Target { GameObject* obj = nullptr; };
    std::vector<std::vector<GameObject*>> targets_;  // per state, per curve
};

}  // namespace eng
