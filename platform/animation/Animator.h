#pragma once
// Animation state machines: states playing clips, triggers, transitions, events calling script
// methods by name, and root motion.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/core/Recycle.h"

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
    float time = 0;                    // seconds into the clip
    float value = 0;                   // the property's value there
};

struct Curve {
    std::string path;                  // "" for the object itself, else a child path "Eyes" or "Body/Mouth"
    AnimProperty property = AnimProperty::PositionX;  // what it animates on the target
    std::vector<Keyframe> keys;        // ascending times; linear in between, held outside
    float sample(float t) const;       // value at time t
    // The same value, looking first at the keys around `hint` (the key found last time, kept by
    // the caller): a clip played forward finds its keys at once.
    float sample(float t, uint32_t& hint) const {
        const size_t n = keys.size();
        if (n == 0) return 0;
        const Keyframe* k = keys.data();
        if (t <= k[0].time) return k[0].value;
        if (t >= k[n - 1].time) return k[n - 1].value;
        // The key found is the first after t; with ascending keys, one whose predecessor is not
        // after t is that one.
        const size_t h = hint;
        if (!(h >= 1 && h < n && k[h - 1].time <= t && t < k[h].time)) hint = findAfter(t, h);
        const Keyframe& b = k[hint];
        const Keyframe& a = k[hint - 1];
        const float span = b.time - a.time;
        if (span <= 0) return b.value;
        return a.value + (b.value - a.value) * ((t - a.time) / span);
    }

private:
    uint32_t findAfter(float t, size_t hint) const;  // the first key after t (t inside the keys)
};

struct AnimEvent {
    float time = 0;                    // seconds into the clip (0..length)
    std::string method;                // called on every script of the object that has it
};

struct Clip {
    std::string name;                  // the state it belongs to, for messages
    float length = 0;                  // seconds
    std::vector<Curve> curves;         // what the clip animates
    std::vector<AnimEvent> events;     // ascending times
};

struct AnimState {
    std::string name;                  // the state's name (play, currentStateName)
    std::shared_ptr<const Clip> clip;  // null: an empty state that holds
    bool loop = false;                 // repeats the clip; events fire every pass
    float speed = 1;                   // playback rate; 0 holds
};

struct Transition {
    int from = -1;                     // state index; -1 is "any state"
    int to = 0;                        // state index entered
    std::string trigger;               // "" for none
    bool atEnd = false;                // fires when the clip of `from` has played to its end
};

// The shared definition of a state machine (content/anims/*.json).
struct Controller {
    std::string name;                     // file name in content/anims
    std::vector<AnimState> states;        // in file order
    std::vector<Transition> transitions;  // tested in order
    std::vector<std::string> triggers;    // declared trigger names
    int defaultState = 0;                 // the state a machine starts in
    int findState(std::string_view name) const;  // -1 when absent
};

class Animator {
public:
    enum class UpdateMode { Scaled, Unscaled };  // game time, or real time (runs at time scale 0)
    GameObject* owner = nullptr;                 // the object whose scripts get the events

    void setTrigger(std::string_view name);      // stays set until a transition consumes it or reset
    void resetTrigger(std::string_view name);    // clears a trigger
    bool isTriggerSet(std::string_view name) const;  // set and not yet used
    void play(std::string_view state);           // replaces what plays, from the start, at the next update
    const std::string& currentStateName() const; // the base layer's current state
    float stateTime() const { return time_; }    // seconds into the current state
    // While an event's method runs: the seconds of this update (scaled or not, as it runs) still
    // to play after the event's moment, so the event happened that long before the frame's end
    // (Time::time() minus this, for a machine on game time). 0 outside events.
    float timeAfterEvent() const { return afterEvent_; }
    bool applyRootMotion = false;                // on: the clip's movement of the object is applied relative
    UpdateMode updateMode = UpdateMode::Scaled;  // which delta the engine passes
    bool enabled = true;                         // a disabled machine is not updated

    void setController(std::shared_ptr<const Controller> c);  // starts in the default state
    const Controller* controller() const { return ctrl_.get(); }  // null before setController

    // Engine side: advances by dt seconds (already scaled or not), applies curves and root
    // motion, fires events in time order, takes transitions.
    void update(float dt);                        // one update of dt seconds
    // Between two updates: poses the object (and the children its clip moves) where the current
    // state's clip will be `ahead` seconds after the last update. Positions, rotations, scales
    // and root motion only; events, transitions, active flags and colours wait for the update.
    void poseAhead(float ahead);
    // Before the first update of the state it is about to play (a machine just switched on that
    // waits for its object's set-up): poses the object and the children its clip moves where
    // that clip starts. Every curve at time 0; no events, no root motion, no time passes.
    void poseAtStart();
    double updatedTo = 0;                         // engine side: the game time its last update reached
    void bindEvents();                            // resolves curve targets (once the children exist; else at the first update)

private:
    struct Bound {                                // per state: curve targets, root curves
        recycle::Vector<ObjRef> targets;          // per curve; empty when the path finds nothing
        // Per curve, what makes playing it cheaper: the key its last sample found, and for a
        // curve that holds one value throughout (flat), that value (while its target holds it,
        // applying it again would change nothing).
        struct CurveState {
            GameObject* target = nullptr;   // targets[i]'s object while *alive (null: none)
            const bool* alive = nullptr;    // targets[i]'s token, which targets[i] keeps
            uint32_t hint = 0;
            bool played = false;     // applyCurves plays it (not root motion, a target found)
            bool transform = false;  // it moves a position, rotation or scale (poseAhead plays it too)
            bool flat = false;
            float flatValue = 0;
            AnimProperty property = AnimProperty::PositionX;  // the curve's, kept at hand
        };
        mutable recycle::Vector<CurveState> curves;
        // The curves played, in clip order, then those of them that move a transform: in the
        // state's own room for a clip of up to kNear curves (binding a state machine then asks for
        // no memory of its own for them), in `far` for a longer one.
        static constexpr size_t kNear = 64;
        uint16_t near[kNear];
        recycle::Vector<uint16_t> far;
        uint32_t plays = 0, poses = 0;            // order()[0, plays) and order()[plays, plays + poses)
        const uint16_t* order() const { return far.empty() ? near : far.data(); }
        bool endsFree = false;                    // a transition leaving the state needs no trigger, only the clip's end
        int rootX = -1, rootY = -1;               // curves that are the object's root motion
    };
    void bind();
    void startState(int s);
    void applyCurves(const Bound& b, const Clip& c, float t, bool poseOnly = false);
    void moveRoot(const Bound& b, const Clip& c, float t);
    bool fireEvents(const Clip& c, float from, float to, bool includeFrom, const Bound& b, float remAtFrom, float speed);
    bool takeTransition(bool atEnd, bool waitingOnly = false);
    bool interrupted(unsigned gen) const;
    int triggerIndex(std::string_view name) const;

    std::shared_ptr<const Controller> ctrl_;
    int state_ = -1;
    int pendingPlay_ = -1;
    float time_ = 0;
    float afterEvent_ = 0;                       // see timeAfterEvent
    bool firstUpdate_ = true;                    // the state has not started yet (time-0 events pending)
    bool bound_ = false;
    unsigned gen_ = 0;                           // bumped when the state is replaced from outside
    // Buffers from the engine's spares (core/Recycle.h): a state machine made in play allocates nothing.
    recycle::Vector<char> triggers_;             // one flag per declared trigger
    int setTriggers_ = 0;                        // how many of them are set
    recycle::Vector<unsigned> triggerSetAt_;     // per trigger: clock_ when it was last set
    unsigned clock_ = 0;                         // odd during an update, even between updates
    recycle::Vector<int> transTrigger_;          // per transition: trigger index, -1 none
    // Per state s, the transitions that can leave it, in the order they are tried: those from s,
    // then those from any state (transitions_[transStart_[s] .. transStart_[s + 1]]).
    recycle::Vector<int> transitions_;
    recycle::Vector<int> transStart_;
    // root motion: the clip's position of the object at the previous sample
    Vec2 lastRoot_{};
    recycle::Vector<Bound> states_;              // per state
};

}  // namespace eng
