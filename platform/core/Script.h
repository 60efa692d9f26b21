#pragma once
// The base of every game script, its lifecycle hooks, and routines that run across frames.
#include <coroutine>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/core/Object.h"

namespace eng {

struct ClassInfo;

// The other side of a physics contact or trigger overlap.
struct Contact {
    GameObject* other = nullptr;                          // the other object
    const std::string& tag() const { return other->tag(); }  // the other object's tag
    Collider* otherCollider = nullptr;                    // the other object's collider
    Collider* ownCollider = nullptr;                      // this object's collider in the contact
};

// A routine that runs across frames (a C++20 coroutine). Start it with Script::startRoutine;
// inside, `co_await waitSeconds(s)` waits s seconds of game time, `co_await nextFrame()` one frame.
// Coroutine frames come from a reusing pool, so steady play allocates nothing.
class Routine {
public:
    struct promise_type {
        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
        static void* operator new(std::size_t size);
        static void operator delete(void* p, std::size_t size);
        // What the routine waits for (set by the awaiters).
        int waitKind = 0;        // 0 none, 1 seconds of game time, 2 one frame
        float waitSeconds = 0;   // seconds to wait (kind 1)
    };
    Routine() = default;  // no routine
    Routine(Routine&& o) noexcept : h_(o.h_) { o.h_ = {}; }
    Routine& operator=(Routine&& o) noexcept;  // takes the frame over
    Routine(const Routine&) = delete;  // a routine runs once
    ~Routine();  // frees a frame never started
    std::coroutine_handle<promise_type> release() { auto h = h_; h_ = {}; return h; }  // hands the frame over

private:
    explicit Routine(std::coroutine_handle<promise_type> h) : h_(h) {}
    std::coroutine_handle<promise_type> h_{};
};

struct WaitSecondsAwaiter {
    float seconds;  // how long to wait
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<Routine::promise_type> h) const noexcept {
        h.promise().waitKind = 1;
        h.promise().waitSeconds = seconds;
    }
    void await_resume() const noexcept {}
};
struct NextFrameAwaiter {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<Routine::promise_type> h) const noexcept { h.promise().waitKind = 2; }
    void await_resume() const noexcept {}
};
inline WaitSecondsAwaiter waitSeconds(float s) { return {s}; }  // wait s seconds of scaled game time
inline NextFrameAwaiter nextFrame() { return {}; }               // wait until the next frame

class Script {
public:
    virtual ~Script() = default;  // scripts die with their object
    GameObject& gameObject() const { return *object_; }   // the object carrying this script
    const ClassInfo& classInfo() const { return *info_; }  // the registered class

    // Lifecycle hooks (see the frame order where the loop lives).
    virtual void onCreate() {}       // once, at first activation
    virtual void onActivate() {}     // every activation, also the first
    virtual void onDeactivate() {}   // every deactivation
    virtual void onSetUp() {}        // once, before the first physics step or frame
    virtual void onFrame() {}        // every frame
    virtual void onPhysicsStep() {}  // every fixed 0.02 s of game time
    virtual void onLateFrame() {}    // every frame after state machines
    virtual void onDestroy() {}      // when a destroy takes effect
    virtual void onContactBegin(const Contact&) {}    // solid contact began
    virtual void onContactContinue(const Contact&) {} // solid contact goes on (each physics step)
    virtual void onContactEnd(const Contact&) {}      // solid contact ended
    virtual void onTriggerBegin(const Contact&) {}    // trigger overlap began
    virtual void onTriggerContinue(const Contact&) {} // trigger overlap goes on
    virtual void onTriggerEnd(const Contact&) {}      // trigger overlap ended
    virtual void onBecameHidden() {}  // a renderer of this object that was visible is not any more

    // Routines and scheduled calls.
    void startRoutine(Routine r);    // runs r now up to its first wait; stops with the object
    void stopAllRoutines();          // ends every routine this script started
    void invoke(std::string_view method, float delay);  // calls a registered method after delay s of game time
    void invokeRepeating(std::string_view method, float delay, float period);  // then every period s
    void cancelInvokes();            // cancels every scheduled call of this script
    bool callMethod(std::string_view method);  // calls a registered method of this script by name; false if none

private:
    friend class Engine;
    friend class GameObject;
    GameObject* object_ = nullptr;
    const ClassInfo* info_ = nullptr;
    bool setUpDone_ = false;
    bool setUpQueued_ = false;
    bool created_ = false;         // onCreate has run
};

}  // namespace eng
