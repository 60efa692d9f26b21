#pragma once
// What the object model and the subsystems ask of the engine that runs them: the object list,
// the clock, error reporting, and the services objects and scripts call (activation changes,
// routines, scheduled calls). The engine (engine/Engine.h) is the one implementation; every
// layer below it reaches the engine only through this interface.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Object.h"
#include "platform/core/Script.h"

namespace eng {

struct EngineConfig {
    std::string contentDir = "content";  // the content folder
    int screenWidth = 1080;          // game screen in pixels
    int screenHeight = 1920;  // game screen height in pixels
    uint64_t seed = 1;  // seed of the one random generator
    std::string savePath;            // "" keeps the store in memory
};

class Runtime {
public:
    virtual ~Runtime() = default;  // the objects go with it
    static Runtime* current() { return current_; }  // the engine the scripts talk to, or null

    // The scene's objects, in scene order. Kept here so that every layer walks them directly.
    const std::vector<std::unique_ptr<GameObject>>& objects() const { return objects_; }
    virtual const EngineConfig& config() const = 0;  // screen size, content folder, seed, save path
    virtual long frameCount() const = 0;             // frames run so far
    virtual double unscaledTime() const = 0;         // real seconds since start
    virtual void reportError(std::string_view where, std::string_view what) = 0;  // one stderr line
    // Calls fn on a script, catching what the script lets out (reported; the frame goes on).
    template <class F> void safeCall(Script* s, const char* hook, F&& fn);

    // Called by GameObject and Script.
    virtual void objectActivationChanged(GameObject* o, bool nowActive) = 0;  // runs activation or deactivation hooks
    virtual void scriptAdded(Script* s) = 0;        // a script joined a live, active object
    virtual void startRoutine(Script* s, Routine r) = 0;  // Script::startRoutine
    virtual void stopRoutines(Script* s) = 0;       // Script::stopAllRoutines
    virtual void schedule(Script* s, std::string_view method, float delay, float period, bool repeat) = 0;  // invoke / invokeRepeating
    virtual void cancelSchedules(Script* s) = 0;    // Script::cancelInvokes

protected:
    static Runtime* current_;                       // set by the engine as it runs
    std::vector<std::unique_ptr<GameObject>> objects_;  // owned; see objects()
};

template <class F>
void Runtime::safeCall(Script* s, const char* hook, F&& fn) {
    try {
        fn();
    } catch (const MissingReference& e) {
        reportError(std::string(s ? s->gameObject().path() : std::string("?")) + " " + hook, e.what());
    } catch (const std::exception& e) {
        // Any other failure of a script stops that one call the same way; the game goes on.
        reportError(std::string(s ? s->gameObject().path() : std::string("?")) + " " + hook, e.what());
    }
}

}  // namespace eng
