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
    Runtime();                     // room for the lists of a scene
    virtual ~Runtime() = default;  // the objects go with it
    static Runtime* current() { return current_; }  // the engine the scripts talk to, or null

    // The scene's objects, in scene order. Kept here so that every layer walks them directly.
    const std::vector<std::unique_ptr<GameObject>>& objects() const { return objects_; }
    // The objects that carry a kind of component, in scene order, inactive and destroyed ones
    // included (callers test as they would walking objects()). A list is brought up to date
    // when it is asked for after objects or components came or went, so a pass that walks one
    // sees it change only if that pass itself asks for it again.
    // Physical: a body or colliders; Watched: a renderer whose visibility someone uses
    // (GameObject::watchesVisibility, or every renderer while watchEveryRenderer is on).
    enum class Listed { Roots, Renderers, Animators, Cameras, Canvases, Buttons, Physical, Watched, Count };
    const std::vector<GameObject*>& objectsWith(Listed kind);
    const std::vector<SpriteRenderer*>& renderers();  // the renderers of objectsWith(Renderers), index for index
    const std::vector<GameObject*>& objectsTagged(std::string_view tag);  // likewise, the objects with that tag
    void listsChanged() { ++listsVersion_; }          // objects or components came or went
    // Visibility works out every renderer at every pass, not only the watched ones (a player
    // that looks at the whole screen: the built-in one). Off by default.
    void watchEveryRenderer(bool on) {
        if (on != watchAll_) listsChanged();
        watchAll_ = on;
    }
    bool watchesEveryRenderer() const { return watchAll_; }  // see watchEveryRenderer
    bool watched(const GameObject& o) const {          // o is in objectsWith(Listed::Watched) when next built
        return o.renderer() && (watchAll_ || o.watchesVisibility());
    }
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
    std::vector<std::unique_ptr<GameObject>> objects_;  // owned; see objects() (call listsChanged when it changes)
    uint64_t listsVersion_ = 1;                     // bumped by listsChanged
    bool watchAll_ = false;                         // see watchEveryRenderer

private:
    struct List {
        std::vector<GameObject*> objects;
        uint64_t version = 0;                       // listsVersion_ it was built at
    };
    List lists_[static_cast<int>(Listed::Count)];
    void rebuildList(Listed kind);                  // objectsWith's list of that kind, from objects_
    std::vector<SpriteRenderer*> renderers_;        // built with lists_[Renderers]
    std::vector<std::pair<std::string, List>> tagLists_;  // one per tag asked for
};

inline const std::vector<GameObject*>& Runtime::objectsWith(Listed kind) {
    List& l = lists_[static_cast<int>(kind)];
    if (l.version != listsVersion_) rebuildList(kind);
    return l.objects;
}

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
