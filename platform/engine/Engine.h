#pragma once
// The engine: owns the scene's objects, the frame loop, time, physics, state machines,
// routines, scheduled calls, scenes, the store, input, audio and drawing.
//
// One frame, in this order (runFrame):
//  1. Input: this frame's touch list is built; UI clicks are delivered.
//  2. Physics steps: game time advances by the scaled delta; while a fixed 0.02 s step is due:
//     pending set-ups, state machines on game time pose their objects where their clips are at
//     the step's time (transforms and root motion only: events, transitions, active flags and
//     colours wait for step 5), every active script's onPhysicsStep, bodies follow their
//     objects, the world steps, dynamic bodies write back, contact callbacks (begin, continue, end).
//  3. Pending set-ups, then every active script's onFrame.
//  4. Routines resume; delayed and repeating calls that are due run.
//  5. State machines update (scaled or unscaled), firing animation events in clip-time order;
//     one whose object still has a set-up due (switched on since step 3) waits for the next frame,
//     posed since its activation where its entry state's clip starts (Animator::poseAtStart).
//  6. Every active script's onLateFrame.
//  7. Visibility against the main camera (onBecameHidden), then drawing (if any graphics):
//     sprites moved only by the last physics step are drawn part-way along it (drawnPose).
//  8. Deferred destroys, then a pending scene switch, then store writes reach disk.
#include <coroutine>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Assets.h"
#include "platform/core/Object.h"
#include "platform/core/Runtime.h"
#include "platform/core/Script.h"
#include "platform/engine/Scenes.h"

namespace eng {

class PersistentStore;
class Rng;
class InputState;
class InputHost;
class AudioBackend;
class PhysicsWorld;
class Graphics;
struct Controller;

// An object tree stored in content/templates (or built in code by tests).
class Template {
public:
    std::string name;  // the template's name (file name in content/templates)
    std::function<GameObject*(Engine&)> build;  // creates the tree (no hooks run), returns its root
};

class Engine final : public Runtime {
public:
    explicit Engine(EngineConfig cfg);  // becomes the current engine
    ~Engine() override;  // unloads the scene (hooks run) and writes the store
    static Engine* current();                                 // the engine the scripts talk to

    // Content.
    void registerScene(std::string name, std::function<void(Engine&)> build);  // build creates the roots
    bool hasScene(std::string_view name) const;  // a scene of that name is registered
    void setBuildList(std::vector<std::string> names);       // index -> scene name
    const std::vector<std::string>& buildList() const { return buildList_; }
    Template* addTemplate(std::string name, std::function<GameObject*(Engine&)> build);  // stable pointer
    const Template* findTemplate(std::string_view name) const;  // null when unknown
    TemplateRef templateRef(std::string_view name) const;     // empty when unknown
    void addController(std::string name, std::shared_ptr<const Controller> c);  // registers (or replaces) a state machine
    std::shared_ptr<const Controller> findController(std::string_view name) const;  // null when unknown

    // Building objects without running hooks (scene and template builders, tests).
    GameObject* createObject(std::string_view name, GameObject* parent = nullptr);  // appended in scene order
    // Runs creation hooks for the active objects of a freshly built tree (as instantiate does).
    void startTree(GameObject* root);  // no-op for a tree already started

    // Running.
    void loadScene(std::string_view name);    // now: old scene destroyed, new one built and created
    // A climb starts afresh: loading scene `name` (after the old scene is gone, before the new one
    // is built) restarts game time, the fixed steps, the time scale (1), the physics world and the
    // random generator, and lets go of the fingers and gestures in progress, so the scene runs
    // exactly as in a new engine given the same seed. The seed is the one given to
    // setNextFreshSeed, else (loaded before the first frame) the engine's seed, else drawn from the
    // generator; `started` hears it. "" turns this off.
    void setFreshStartScene(std::string name, std::function<void(uint64_t seed)> started = nullptr);
    // For the next fresh start only; recordings say so. Once an input script has given a seed
    // (`fromScript`, a replay's "seed N"), the script's seeds stand and the game's are ignored.
    void setNextFreshSeed(uint64_t seed, bool fromScript = false);
    uint64_t freshSeed() const { return freshSeed_; }        // the seed the last fresh start used
    void runFrame(float dt);                  // one frame of dt real seconds
    long frameCount() const override { return frame_; }

    // Services.
    PersistentStore& store() { return *store_; }
    Rng& random() { return *rng_; }
    InputState& input() { return *input_; }
    AudioBackend& audio() { return *audio_; }
    void setAudio(std::unique_ptr<AudioBackend> a);           // default: the silent recorder
    PhysicsWorld& physics() { return *physics_; }
    void setGraphics(Graphics* g) { graphics_ = g; }          // null: nothing drawn
    Graphics* graphics() const { return graphics_; }
    const EngineConfig& config() const override { return cfg_; }
    void setScreenSize(int w, int h);                         // game screen pixels (relayouts UI)
    // Whether the game is in front of the player. A window backend reports false when its window
    // is hidden, minimized or loses the keyboard focus (a web page when it is hidden), true when
    // it is back; the input script's "focus lost|gained" does the same. Starts true. Scripts read
    // it through Input::hasFocus() from the same frame on.
    void setFocused(bool focused) { focused_ = focused; }
    bool focused() const { return focused_; }                 // see setFocused
    // Sound on or off (the M key, the speaker buttons). The choice is kept in the store under
    // "soundMuted" (kSoundMutedKey) and applied to every audio backend set later; with no sound
    // device the sound is off and stays so.
    void setMuted(bool muted);
    bool muted() const;                                       // also true with no sound device
    bool soundAvailable() const;                              // a sound device plays the sound

    // Drawing between physics steps. Steps come at a fixed 0.02 s of game time, frames at the
    // display's rate; a sprite that only the last step moved is drawn along that step, as far
    // as game time has gone past it, so motion looks even. Logic never sees this.
    struct Pose { Vec3 position; float rotation = 0; };       // a world position and rotation (degrees)
    Pose drawnPose(const GameObject& o) const;                // where drawing puts o's sprite this frame
    void setInterpolation(bool on) { interpolation_ = on; }  // on by default; off draws objects where they are
    bool interpolation() const { return interpolation_; }    // see setInterpolation
    // Step motion is recorded only while graphics are set; a headless run that draws a later
    // frame (a screenshot) turns this on so that frame is drawn like any window frame.
    void setRecordStepMotion(bool on) { recordStepMotion_ = on; }  // records with no graphics too
    float stepFraction() const;                               // game time past the last step, in steps (0..1)

    // The climb board the game reports to (null: none). Not owned.
    void setBoard(class BoardService* b) { board_ = b; }
    class BoardService* board() const { return board_; }     // see setBoard

    // Inspection.
    std::string dumpState() const;                            // one JSON line (no newline)
    const std::string& sceneName() const { return sceneName_; }

    // Script services (eng::Time, eng::World, eng::Scenes use these).
    float timeScale() const { return timeScale_; }
    void setTimeScale(float s) { timeScale_ = s > 0 ? s : 0; }  // negative or NaN: 0 (time never runs back)
    float delta() const { return delta_; }
    float unscaledDelta() const { return unscaledDelta_; }
    double gameTime() const { return gameTime_; }
    double unscaledTime() const override { return unscaledTime_; }
    GameObject* instantiate(const Template& t, Vec3 pos, float rotDeg);  // World::instantiate
    void destroy(GameObject* o);  // World::destroy (end of frame)
    void requestScene(std::string_view name);                 // switch at the end of the frame
    AsyncLoad* loadAsync(std::string_view name);  // Scenes::loadAsync
    void reportError(std::string_view where, std::string_view what) override;  // one stderr line

    // Called by GameObject and Script.
    void objectActivationChanged(GameObject* o, bool nowActive) override;  // runs activation or deactivation hooks
    void startRoutine(Script* s, Routine r) override;  // Script::startRoutine
    void stopRoutines(Script* s) override;  // Script::stopAllRoutines
    void schedule(Script* s, std::string_view method, float delay, float period, bool repeat) override;  // invoke / invokeRepeating
    void cancelSchedules(Script* s) override;  // Script::cancelInvokes

private:
    void scriptAdded(Script* s) override;     // a script joined a live, active object
    void startRec(GameObject* o);             // marks a built tree live, running activation hooks
    void activateHooks(GameObject* o);        // onCreate (first time) and onActivate, queue set-ups
    void deactivateHooks(GameObject* o);      // onDeactivate, routines stop, physics lets go
    void queueSetUp(Script* s);
    void dropSetUps(GameObject* o);           // removes o's scripts from the set-up queue
    void runScripts(int hook);                // one onPhysicsStep/onFrame/onLateFrame pass
    const std::vector<Script*>& scriptsWith(int hook);  // the scripts a pass of that hook visits
    void resetAnimator(GameObject* o);        // a re-activated state machine starts over
    void switchScene(const std::string& name);
    void freshStart();                        // see setFreshStartScene

    bool inFrame_ = false;                    // inside runFrame (immediate loads are deferred)
    long fixedSteps_ = 0;                     // fixed steps run since start
    std::vector<Script*> setUpWork_;          // the batch of set-ups being run
    std::coroutine_handle<Routine::promise_type> running_{};  // the routine being resumed
    Script* runningOwner_ = nullptr;
    bool runningStopped_ = false;             // its owner's routines were stopped meanwhile
    int asyncSteps_ = 0;                      // frames of progress of the background load
    long asyncFrame_ = 0;                     // frame in which it was requested
    bool asyncActive_ = false;                // a background load is under way
    std::vector<GameObject*> treeWork_;       // scratch list of one subtree
    // Destroyed objects, emptied, for createObject to hand out again (core/Recycle.h).
    std::vector<std::unique_ptr<GameObject>> spareObjects_;
    void recycle(std::unique_ptr<GameObject> o);  // frees o, keeping its shell for a later object
    struct HookList {
        std::vector<Script*> scripts;
        uint64_t version = 0;                 // listsVersion_ it was built at
    };
    HookList hookLists_[3];                   // by hook (kPhysicsStep, kFrame, kLateFrame)

    void runSetUps();
    void physicsStep();
    bool recordingMotion() const { return interpolation_ && (graphics_ || recordStepMotion_); }  // headless: no cost
    void recordStepStart();                   // renderers' poses as a physics step begins
    void recordStepEnd();                     // and as it ends (teleports and new objects excluded)
    void resumeRoutines();
    void runSchedules();
    void updateAnimators();
    void poseAnimators(double stepTime);      // before a physics step: clips posed at its time
    static bool setUpPending(const GameObject* o);  // a script of o still waits for its onSetUp
    void visibility();
    void endOfFrame();
    void destroyNow(GameObject* o);
    void unloadScene();

    EngineConfig cfg_;
    uint64_t nextSeq_ = 1;
    std::string sceneName_;
    std::vector<std::string> buildList_;
    struct SceneEntry { std::string name; std::function<void(Engine&)> build; };
    std::vector<SceneEntry> scenes_;
    std::vector<std::unique_ptr<Template>> templates_;
    std::vector<std::pair<std::string, std::shared_ptr<const Controller>>> controllers_;

    std::unique_ptr<PersistentStore> store_;
    std::unique_ptr<Rng> rng_;
    std::unique_ptr<InputState> input_;
    std::unique_ptr<InputHost> inputHost_;    // what input reaches of the UI and the switches
    std::unique_ptr<AudioBackend> audio_;
    std::unique_ptr<PhysicsWorld> physics_;
    Graphics* graphics_ = nullptr;
    bool interpolation_ = true;
    bool recordStepMotion_ = false;
    bool focused_ = true;
    BoardService* board_ = nullptr;
    std::string freshScene_;
    std::function<void(uint64_t)> freshStarted_;
    uint64_t nextFreshSeed_ = 0, freshSeed_ = 0;
    bool scriptedSeeds_ = false;  // see setNextFreshSeed
    bool hasNextFreshSeed_ = false;

    float timeScale_ = 1;
    float delta_ = 0, unscaledDelta_ = 0;
    double gameTime_ = 0, unscaledTime_ = 0;
    double fixedTime_ = 0;
    long frame_ = 0;

    std::vector<Script*> pendingSetUps_;
    struct RoutineEntry { Script* owner; std::coroutine_handle<Routine::promise_type> h; long startFrame; float elapsed; };
    std::vector<RoutineEntry> routines_;
    struct ScheduleEntry { Script* owner; const std::function<void(Script&)>* fn; double due; float period; bool repeat; bool dead; long firedFrame; };
    std::vector<ScheduleEntry> schedules_;
    std::vector<GameObject*> destroyQueue_;
    std::string pendingScene_;
    std::unique_ptr<AsyncLoad> async_;
};

// Declared with the object model, which does not see the engine; every object's runtime is an Engine.
inline Engine& GameObject::engine() const { return static_cast<Engine&>(*runtime_); }

}  // namespace eng
