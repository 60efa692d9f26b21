// The engine: objects, lifecycle, the frame loop (its order is documented in Engine.h),
// routines, scheduled calls, scenes and the state dump.
//
// Choices worth knowing:
// - Time::delta() is the frame's scaled delta everywhere, also inside onPhysicsStep (a step is
//   always Time::fixedDelta() = 0.02 s of game time).
// - loadScene called from inside a frame (a script) waits for the end of the frame like
//   Scenes::load; from outside (runner, tests) it switches at once.
// - An object's audio player with playOnActivate starts after the scripts' onActivate; a player
//   still sounding stops when its object is switched off or destroyed.
// - A state machine whose object is switched on again restarts in its default state.
// - A repeating call whose period is 0 or less runs at most once a frame; one with a period
//   shorter than the frame catches up (runs as often as it fell due).
// - Drawing lags logic by up to one physics step: a sprite that only the last step moved is
//   drawn between its poses before and after that step (drawnPose). A jump of more than
//   kTeleportDistance units (or kTeleportDegrees) in one step, or an object switched on or made
//   during it, counts as a teleport and is drawn where it lands.
#include "platform/engine/Engine.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>

#include "platform/animation/Animator.h"
#include "platform/audio/Audio.h"
#include "platform/graphics/Camera.h"
#include "platform/engine/Graphics.h"
#include "platform/input/InputState.h"
#include "platform/store/PersistentStore.h"
#include "platform/physics/Physics.h"
#include "platform/core/Registry.h"
#include "platform/graphics/Renderer.h"
#include "platform/core/Rng.h"
#include "platform/ui/UI.h"

namespace eng {

namespace {

constexpr double kFixedStep = 0.02;
constexpr float kMaxFrameDelta = 0.333f;
// Frame deltas arrive as floats (1/50 s is a hair under 0.02): a step is due once game time is
// within this much of its end, so a 50 fps frame runs exactly one step.
constexpr double kStepSlack = 1e-6;
constexpr int kAsyncFrames = 4;        // frames from a background load's request to 0.9
constexpr double kAsyncStep = 0.225;    // progress per frame
// Walls move 0.1 units a step and rocks well under 1; a recycled wall segment jumps a screen
// height (10 units), a pooled rock from the bottom back to its spawn point.
constexpr float kTeleportDistance = 1.5f;
constexpr float kTeleportDegrees = 45.0f;

// a - b in degrees, folded into (-180, 180].
float angleDelta(float a, float b) {
    float d = std::fmod(a - b, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    else if (d <= -180.0f) d += 360.0f;
    return d;
}

enum Hook { kPhysicsStep = 0, kFrame = 1, kLateFrame = 2 };

// Nested resumes: a routine can start another routine, which runs at once.
struct RunningRoutine {
    Script* owner;
    bool stopped;
};
constexpr int kMaxNesting = 32;
RunningRoutine gRunning[kMaxNesting];
int gRunningDepth = 0;

}  // namespace

namespace {
// Keys and pad buttons reach a shown panel's controls and the engine's switches through this.
class EngineInputHost final : public InputHost {
public:
    explicit EngineInputHost(Engine& e) : e_(e) {}
    bool panelButtonCenter(bool confirm, Vec2& at) override {
        return uiRoleButtonCenter(e_, confirm ? ButtonRole::Confirm : ButtonRole::Back, at);
    }
    void setFocused(bool focused) override { e_.setFocused(focused); }
    void toggleMuted() override { e_.setMuted(!e_.muted()); }
    bool focused() const override { return e_.focused(); }
    void setScreen(int w, int h) override { e_.setScreenSize(w, h); }
    float frameStep() const override { return e_.unscaledDelta(); }
    void setNextClimbSeed(uint64_t seed) override { e_.setNextFreshSeed(seed, true); }

private:
    Engine& e_;
};
}  // namespace

Engine::Engine(EngineConfig cfg) : cfg_(std::move(cfg)) {
    current_ = this;
    store_ = cfg_.savePath.empty() ? std::make_unique<PersistentStore>() : std::make_unique<PersistentStore>(cfg_.savePath);
    rng_ = std::make_unique<Rng>(cfg_.seed);
    input_ = std::make_unique<InputState>();
    inputHost_ = std::make_unique<EngineInputHost>(*this);
    audio_ = makeRecordingAudio();
    audio_->setMuted(store_->getInt(kSoundMutedKey) != 0);
    setAudioBackend(this, audio_.get());
    physics_ = std::make_unique<PhysicsWorld>();
    // Room for steady play without growing.
    objects_.reserve(1024);
    pendingSetUps_.reserve(512);
    setUpWork_.reserve(512);
    routines_.reserve(1024);
    schedules_.reserve(256);
    destroyQueue_.reserve(256);
    treeWork_.reserve(256);
    for (HookList& l : hookLists_) l.scripts.reserve(512);
    spareObjects_.reserve(1024);
}

Engine::~Engine() {
    current_ = this;
    unloadScene();
    store_->flush();  // writes made by the last frame's or the unload's hooks are not lost
    setAudioBackend(this, nullptr);
    current_ = nullptr;
}

Engine* Engine::current() { return static_cast<Engine*>(current_); }

// ---- content -------------------------------------------------------------------------------

void Engine::registerScene(std::string name, std::function<void(Engine&)> build) {
    for (auto& s : scenes_)
        if (s.name == name) {
            s.build = std::move(build);
            return;
        }
    scenes_.push_back({std::move(name), std::move(build)});
}

bool Engine::hasScene(std::string_view name) const {
    for (auto& s : scenes_)
        if (s.name == name) return true;
    return false;
}

void Engine::setBuildList(std::vector<std::string> names) { buildList_ = std::move(names); }

Template* Engine::addTemplate(std::string name, std::function<GameObject*(Engine&)> build) {
    for (auto& t : templates_)
        if (t->name == name) {  // same pointer, so references already handed out stay good
            t->build = std::move(build);
            return t.get();
        }
    auto t = std::make_unique<Template>();
    t->name = std::move(name);
    t->build = std::move(build);
    templates_.push_back(std::move(t));
    return templates_.back().get();
}

const Template* Engine::findTemplate(std::string_view name) const {
    for (auto& t : templates_)
        if (t->name == name) return t.get();
    return nullptr;
}

TemplateRef Engine::templateRef(std::string_view name) const {
    TemplateRef r;
    r.tpl = findTemplate(name);
    r.name = std::string(name);
    return r;
}

void Engine::addController(std::string name, std::shared_ptr<const Controller> c) {
    for (auto& [n, ctrl] : controllers_)
        if (n == name) {
            ctrl = std::move(c);
            return;
        }
    controllers_.emplace_back(std::move(name), std::move(c));
}

std::shared_ptr<const Controller> Engine::findController(std::string_view name) const {
    for (auto& [n, ctrl] : controllers_)
        if (n == name) return ctrl;
    return nullptr;
}

void Engine::setAudio(std::unique_ptr<AudioBackend> a) {
    audio_ = a ? std::move(a) : makeRecordingAudio();
    audio_->setMuted(!audio_->hasDevice() || store_->getInt(kSoundMutedKey) != 0);
    setAudioBackend(this, audio_.get());
}

// The store is written only when the choice changes, so a player who never touches the sound
// has no "soundMuted" key; without a device nothing changes and the stored choice is kept.
void Engine::setMuted(bool m) {
    if (!audio_->hasDevice() || audio_->muted() == m) return;
    audio_->setMuted(m);
    store_->setInt(kSoundMutedKey, m ? 1 : 0);
}

bool Engine::muted() const { return !audio_->hasDevice() || audio_->muted(); }

bool Engine::soundAvailable() const { return audio_->hasDevice(); }

void Engine::setScreenSize(int w, int h) {
    if (w <= 0 || h <= 0) return;
    cfg_.screenWidth = w;
    cfg_.screenHeight = h;
    current_ = this;
    layoutUi(*this);
}

void Engine::reportError(std::string_view where, std::string_view what) {
    std::fprintf(stderr, "error: %.*s: %.*s\n", static_cast<int>(where.size()), where.data(),
                 static_cast<int>(what.size()), what.data());
}

// ---- objects and lifecycle -----------------------------------------------------------------

GameObject* Engine::createObject(std::string_view name, GameObject* parent) {
    std::unique_ptr<GameObject> o;
    if (!spareObjects_.empty()) {
        o = std::move(spareObjects_.back());
        spareObjects_.pop_back();
        o->runtime_ = this;
        o->name_.assign(name.data(), name.size());
        o->seq_ = nextSeq_++;
    } else {
        o.reset(new GameObject(this, std::string(name), nextSeq_++));
    }
    GameObject* raw = o.get();
    if (parent) {
        raw->parent_ = parent;
        parent->children_.push_back(raw);
    }
    raw->activeInHierarchy_ = raw->activeSelf_ && (!parent || parent->activeInHierarchy_);
    objects_.push_back(std::move(o));
    listsChanged();
    return raw;
}

void Engine::recycle(std::unique_ptr<GameObject> o) {
    constexpr size_t kMaxSpare = 4096;
    if (!o || !recycle::enabled() || spareObjects_.size() >= kMaxSpare) return;  // freed here
    o->clearForReuse();
    spareObjects_.push_back(std::move(o));
}

void Engine::startTree(GameObject* root) {
    current_ = this;
    if (root && !root->started_) startRec(root);
}

// Depth-first, parents before children. A hook that switches on an object further down that
// is not live yet only sets its flag; the walk then reaches it and runs its hooks.
void Engine::startRec(GameObject* o) {
    o->started_ = true;
    if (o->activeInHierarchy_) activateHooks(o);
    for (size_t i = 0; i < o->children_.size(); ++i)
        if (!o->children_[i]->started_) startRec(o->children_[i]);
}

void Engine::objectActivationChanged(GameObject* o, bool nowActive) {
    if (nowActive) {  // back from the pool: not swept from where it was put away
        o->stepFromNo_ = -1;
        o->stepToNo_ = -1;
    }
    if (nowActive)
        activateHooks(o);
    else
        deactivateHooks(o);
}

void Engine::activateHooks(GameObject* o) {
    if (o->hooksActive_ || o->destroyed_) return;
    const bool first = !o->created_;
    o->created_ = true;
    for (size_t j = 0; j < o->scripts_.size(); ++j) {
        Script* s = o->scripts_[j].get();
        if (s->created_) continue;
        s->created_ = true;
        safeCall(s, "onCreate", [s] { s->onCreate(); });
    }
    if (!o->activeInHierarchy_ || o->destroyed_) return;  // switched itself off while being created
    if (!first) resetAnimator(o);
    o->hooksActive_ = true;
    for (size_t j = 0; j < o->scripts_.size(); ++j) {
        if (!o->hooksActive_) return;
        Script* s = o->scripts_[j].get();
        safeCall(s, "onActivate", [s] { s->onActivate(); });
    }
    if (!o->hooksActive_) return;
    for (auto& s : o->scripts_) queueSetUp(s.get());
    if (AudioPlayer* a = o->audio_.get(); a && a->enabled && a->playOnActivate) a->play();
    // Its state machine waits for the set-up (next frame); until then it shows where its clip
    // starts, not the pose it was stored in (a panel at its resting place, fully dark).
    if (Animator* an = o->animator_.get(); an && o->hooksActive_ && setUpPending(o)) an->poseAtStart();
}

void Engine::deactivateHooks(GameObject* o) {
    physics_->objectDeactivated(o);
    if (!o->hooksActive_) return;
    o->hooksActive_ = false;
    for (size_t j = 0; j < o->scripts_.size(); ++j) {
        if (o->hooksActive_) break;  // switched back on from a deactivation hook
        Script* s = o->scripts_[j].get();
        safeCall(s, "onDeactivate", [s] { s->onDeactivate(); });
    }
    if (o->hooksActive_) return;
    for (auto& s : o->scripts_) stopRoutines(s.get());
    dropSetUps(o);
    if (AudioPlayer* a = o->audio_.get(); a && a->isPlaying()) a->stop();
}

// A state machine switched back on starts over in its default state with no trigger set, as
// pooled objects (faders, rocks) expect when they are handed out again.
void Engine::resetAnimator(GameObject* o) {
    Animator* a = o->animator_.get();
    if (!a || !a->controller()) return;
    const Controller* c = a->controller();
    for (const std::string& t : c->triggers) a->resetTrigger(t);
    if (c->defaultState >= 0 && c->defaultState < static_cast<int>(c->states.size()))
        a->play(c->states[static_cast<size_t>(c->defaultState)].name);
}

void Engine::scriptAdded(Script* s) {
    GameObject* o = &s->gameObject();
    s->created_ = true;
    safeCall(s, "onCreate", [s] { s->onCreate(); });
    if (!o->hooksActive_) return;
    safeCall(s, "onActivate", [s] { s->onActivate(); });
    if (o->hooksActive_) queueSetUp(s);
}

void Engine::queueSetUp(Script* s) {
    if (s->setUpDone_ || s->setUpQueued_) return;
    s->setUpQueued_ = true;
    pendingSetUps_.push_back(s);
}

void Engine::dropSetUps(GameObject* o) {
    bool any = false;
    for (auto& s : o->scripts_)
        if (s->setUpQueued_) {
            s->setUpQueued_ = false;
            any = true;
        }
    if (!any) return;
    size_t w = 0;
    for (size_t r = 0; r < pendingSetUps_.size(); ++r)
        if (&pendingSetUps_[r]->gameObject() != o) pendingSetUps_[w++] = pendingSetUps_[r];
    pendingSetUps_.resize(w);
}

void Engine::runSetUps() {
    while (!pendingSetUps_.empty()) {
        setUpWork_.assign(pendingSetUps_.begin(), pendingSetUps_.end());
        pendingSetUps_.clear();
        // Insertion sort: stable (an object's scripts keep their order) and allocation-free.
        auto before = [](const Script* a, const Script* b) {
            const int oa = a->info_ ? a->info_->order : 0, ob = b->info_ ? b->info_->order : 0;
            if (oa != ob) return oa < ob;
            return a->gameObject().sequence() < b->gameObject().sequence();
        };
        for (size_t i = 1; i < setUpWork_.size(); ++i) {
            Script* s = setUpWork_[i];
            size_t j = i;
            while (j > 0 && before(s, setUpWork_[j - 1])) {
                setUpWork_[j] = setUpWork_[j - 1];
                --j;
            }
            setUpWork_[j] = s;
        }
        for (size_t i = 0; i < setUpWork_.size(); ++i) {
            Script* s = setUpWork_[i];
            if (!s->setUpQueued_) continue;  // its object was switched off meanwhile
            s->setUpQueued_ = false;
            s->setUpDone_ = true;
            safeCall(s, "onSetUp", [s] { s->onSetUp(); });
        }
    }
    setUpWork_.clear();
}

// The scripts whose class has the hook, in scene order (an object's in its order). Built only
// here, before a pass, so objects and scripts added during the pass wait for the next one.
const std::vector<Script*>& Engine::scriptsWith(int hook) {
    HookList& l = hookLists_[hook];
    if (l.version != listsVersion_) {
        const unsigned bit = hook == kPhysicsStep ? kHookPhysicsStep : hook == kFrame ? kHookFrame : kHookLateFrame;
        l.scripts.clear();
        for (const auto& o : objects_)
            for (const auto& s : o->scripts_)
                if (!s->info_ || (s->info_->hooks & bit)) l.scripts.push_back(s.get());
        l.version = listsVersion_;
    }
    return l.scripts;
}

void Engine::runScripts(int hook) {
    // Only scriptsWith rebuilds the list, and only here: the pass may hold on to its entries.
    const std::vector<Script*>& scripts = scriptsWith(hook);
    Script* const* list = scripts.data();
    const size_t n = scripts.size();
    for (size_t i = 0; i < n; ++i) {
        Script* s = list[i];
        const GameObject* o = s->object_;
        if (!o->activeInHierarchy_ || o->destroyed_) continue;
        if (!s->setUpDone_) continue;  // its set-up is still due
        switch (hook) {
            case kPhysicsStep: safeCall(s, "onPhysicsStep", [s] { s->onPhysicsStep(); }); break;
            case kFrame: safeCall(s, "onFrame", [s] { s->onFrame(); }); break;
            default: safeCall(s, "onLateFrame", [s] { s->onLateFrame(); }); break;
        }
    }
}

GameObject* Engine::instantiate(const Template& t, Vec3 pos, float rotDeg) {
    current_ = this;
    if (!t.build) throw MissingReference("template '" + t.name + "' cannot be built");
    GameObject* root = t.build(*this);
    if (!root) throw MissingReference("template '" + t.name + "' built nothing");
    root->setWorldPosition(pos);
    root->setWorldRotation(rotDeg);
    // A canvas rides on the camera from the moment it is made, as those of a loaded scene do:
    // this frame draws it, and its creation hooks may read UI positions.
    const bool canvas = root->canvas() != nullptr;
    if (canvas) layoutUi(*this);
    startTree(root);
    if (canvas) layoutUi(*this);
    return root;
}

void Engine::destroy(GameObject* o) {
    if (!o || o->destroyed_ || o->destroyPending_) return;
    o->destroyPending_ = true;
    destroyQueue_.push_back(o);
}

// Takes effect for o and everything below it: deactivation hooks, onDestroy, references go
// empty, routines and scheduled calls end, physics forgets them. Only endOfFrame calls this
// (hooks can only queue further destroys), so the scratch list is not reentered.
void Engine::destroyNow(GameObject* o) {
    auto collect = [this](GameObject* root) {
        treeWork_.clear();
        treeWork_.push_back(root);
        for (size_t i = 0; i < treeWork_.size(); ++i)
            for (GameObject* c : treeWork_[i]->children_)
                if (!c->destroyed_) treeWork_.push_back(c);
    };
    collect(o);
    for (GameObject* x : treeWork_) {
        x->dying_ = true;  // no hook can switch it back on now
        x->activeInHierarchy_ = false;
    }
    for (size_t i = 0; i < treeWork_.size(); ++i)
        if (treeWork_[i]->hooksActive_) deactivateHooks(treeWork_[i]);
    for (size_t i = 0; i < treeWork_.size(); ++i) {
        GameObject* x = treeWork_[i];
        if (!x->created_) continue;
        for (size_t j = 0; j < x->scripts_.size(); ++j) {
            Script* s = x->scripts_[j].get();
            if (s->created_) safeCall(s, "onDestroy", [s] { s->onDestroy(); });
        }
    }
    // Whatever hangs below o now (even objects parented there by a hook) goes with it.
    collect(o);
    for (GameObject* x : treeWork_) {
        x->destroyed_ = true;
        x->dying_ = true;
        x->activeInHierarchy_ = false;
        x->hooksActive_ = false;
        *x->alive_ = false;
        for (auto& s : x->scripts_) {
            stopRoutines(s.get());
            cancelSchedules(s.get());
        }
        dropSetUps(x);
        physics_->objectDestroyed(x);
    }
    treeWork_.clear();
    if (GameObject* p = o->parent_) {
        auto& sib = p->children_;
        for (size_t i = 0; i < sib.size(); ++i)
            if (sib[i] == o) {
                sib.erase(sib.begin() + static_cast<long>(i));
                break;
            }
        o->parent_ = nullptr;
        ++o->localVersion_;
        if (o->transformWatch_) *o->transformWatch_ = false;
        o->transformChanged(GameObject::kReshaped);
    }
}

void Engine::unloadScene() {
    // Objects made by hooks during the unload are torn down too; every old object stays in
    // memory until the end, since the new ones may point at them.
    std::vector<std::unique_ptr<GameObject>> graveyard;
    while (!objects_.empty()) {
        std::vector<std::unique_ptr<GameObject>> old;
        old.swap(objects_);
        objects_.reserve(old.capacity());
        listsChanged();
        for (auto& o : old) {
            o->dying_ = true;
            o->activeInHierarchy_ = false;
        }
        for (auto& o : old)
            if (o->hooksActive_) deactivateHooks(o.get());
        for (auto& o : old) {
            if (!o->created_ || o->destroyed_) continue;
            for (size_t j = 0; j < o->scripts_.size(); ++j) {
                Script* s = o->scripts_[j].get();
                if (s->created_) safeCall(s, "onDestroy", [s] { s->onDestroy(); });
            }
        }
        for (auto& o : old) {
            o->destroyed_ = true;
            o->hooksActive_ = false;
            *o->alive_ = false;
            for (auto& s : o->scripts_) {
                stopRoutines(s.get());
                cancelSchedules(s.get());
            }
        }
        for (auto& o : old) graveyard.push_back(std::move(o));
    }
    for (auto& r : routines_)
        if (r.h) r.h.destroy();
    routines_.clear();
    schedules_.clear();
    pendingSetUps_.clear();
    destroyQueue_.clear();
    physics_->clear();
    for (auto& o : graveyard) recycle(std::move(o));
}

// ---- routines ------------------------------------------------------------------------------

namespace {
// Resumes h on behalf of owner; returns true while the routine goes on.
template <class SafeCall>
bool resumeRoutine(std::coroutine_handle<Routine::promise_type> h, Script* owner, SafeCall&& call) {
    if (gRunningDepth >= kMaxNesting) {
        h.destroy();
        return false;
    }
    gRunning[gRunningDepth++] = {owner, false};
    h.promise().waitKind = 0;
    call([h] { h.resume(); });
    const bool stopped = gRunning[--gRunningDepth].stopped;
    if (h.done() || stopped) {
        h.destroy();
        return false;
    }
    return true;
}
}  // namespace

void Engine::startRoutine(Script* s, Routine r) {
    auto h = r.release();
    if (!h) return;
    GameObject* o = s ? &s->gameObject() : nullptr;
    if (!o || o->destroyed_ || !o->activeInHierarchy_) {
        h.destroy();
        reportError(o ? o->path() : std::string("?"), "a routine cannot start on an inactive object");
        return;
    }
    const bool alive = resumeRoutine(h, s, [&](auto&& fn) { safeCall(s, "routine", fn); });
    if (alive) routines_.push_back({s, h, frame_, 0.0f});
}

void Engine::stopRoutines(Script* s) {
    for (int i = 0; i < gRunningDepth; ++i)
        if (gRunning[i].owner == s) gRunning[i].stopped = true;
    for (auto& r : routines_)
        if (r.owner == s && r.h) {
            r.h.destroy();
            r.h = {};
            r.owner = nullptr;
        }
}

void Engine::resumeRoutines() {
    const size_t n = routines_.size();  // routines started during the pass wait for the next frame
    for (size_t i = 0; i < n; ++i) {
        if (!routines_[i].h || routines_[i].startFrame == frame_) continue;
        auto h = routines_[i].h;
        const int kind = h.promise().waitKind;
        if (kind == 1) {
            routines_[i].elapsed += delta_;
            if (routines_[i].elapsed < h.promise().waitSeconds) continue;
        }
        Script* owner = routines_[i].owner;
        routines_[i].h = {};  // out of the list while it runs (stopping it then is deferred)
        routines_[i].owner = nullptr;
        const bool alive = resumeRoutine(h, owner, [&](auto&& fn) { safeCall(owner, "routine", fn); });
        if (alive) routines_[i] = {owner, h, frame_, 0.0f};
    }
    size_t w = 0;
    for (size_t r = 0; r < routines_.size(); ++r)
        if (routines_[r].h) routines_[w++] = routines_[r];
    routines_.resize(w);
}

// ---- scheduled calls -----------------------------------------------------------------------

void Engine::schedule(Script* s, std::string_view method, float delay, float period, bool repeat) {
    if (!s) return;
    const auto* fn = s->info_ ? s->info_->findMethod(method) : nullptr;
    if (!fn) {
        reportError(s->gameObject().path(),
                    "no method '" + std::string(method) + "' on " + (s->info_ ? s->info_->name : std::string("?")));
        return;
    }
    schedules_.push_back({s, fn, gameTime_ + static_cast<double>(std::max(0.0f, delay)), period, repeat, false, -1});
}

void Engine::cancelSchedules(Script* s) {
    for (auto& e : schedules_)
        if (e.owner == s) e.dead = true;
}

void Engine::runSchedules() {
    const size_t n = schedules_.size();  // calls scheduled by these calls wait for the next frame
    for (;;) {
        // The earliest due call, the earliest registered among equals.
        size_t best = n;
        for (size_t i = 0; i < n; ++i) {
            const ScheduleEntry& e = schedules_[i];
            if (e.dead || e.due > gameTime_) continue;
            if (e.repeat && e.period <= 0 && e.firedFrame == frame_) continue;  // once a frame at most
            if (best == n || e.due < schedules_[best].due) best = i;
        }
        if (best == n) break;
        ScheduleEntry& e = schedules_[best];
        Script* s = e.owner;
        const auto* fn = e.fn;
        e.firedFrame = frame_;
        if (!e.repeat)
            e.dead = true;
        else if (e.period > 0)
            e.due += e.period;
        safeCall(s, "scheduled call", [s, fn] { (*fn)(*s); });
    }
    size_t w = 0;
    for (size_t r = 0; r < schedules_.size(); ++r)
        if (!schedules_[r].dead) schedules_[w++] = schedules_[r];
    schedules_.resize(w);
}

// ---- the frame -----------------------------------------------------------------------------

void Engine::runFrame(float dt) {
    current_ = this;
    struct InFrame {
        bool& f;
        ~InFrame() { f = false; }
    } guard{inFrame_};
    inFrame_ = true;

    ++frame_;
    if (!(dt > 0)) dt = 0;  // also NaN
    if (dt > kMaxFrameDelta) dt = kMaxFrameDelta;
    unscaledDelta_ = dt;
    delta_ = dt * timeScale_;
    unscaledTime_ += dt;
    if (asyncActive_ && frame_ > asyncFrame_ && asyncSteps_ < kAsyncFrames) {
        ++asyncSteps_;
        async_->progress = static_cast<float>(asyncSteps_ * kAsyncStep);
    }

    // 1. Input.
    input_->beginFrame(*this, frame_, &uiElementCenter, inputHost_.get());
    deliverUiInput(*this, input_->touches);

    // 2. Physics steps.
    gameTime_ += delta_;
    while (static_cast<double>(fixedSteps_ + 1) * kFixedStep <= gameTime_ + kStepSlack) {
        ++fixedSteps_;
        fixedTime_ = static_cast<double>(fixedSteps_) * kFixedStep;
        const bool record = recordingMotion();
        if (record) recordStepStart();
        runSetUps();
        poseAnimators(fixedTime_);
        runScripts(kPhysicsStep);
        physics_->step(*this, static_cast<float>(kFixedStep));
        if (record) recordStepEnd();
    }

    // 3. Set-ups, frame updates.
    runSetUps();
    runScripts(kFrame);

    // 4. Routines, then scheduled calls.
    resumeRoutines();
    runSchedules();

    // 5. State machines.
    updateAnimators();

    // 6. Late updates.
    runScripts(kLateFrame);

    // 7. Visibility and drawing.
    visibility();

    // 8. Destroys, scene switch, store.
    endOfFrame();
}

void Engine::recordStepStart() {
    for (const auto& o : objects_) {
        if (!o->activeInHierarchy_ || o->destroyed_) continue;
        o->stepFrom_ = o->worldPosition();
        o->stepFromRot_ = o->worldRotation();
        o->stepFromNo_ = fixedSteps_;
    }
}

void Engine::recordStepEnd() {
    for (const auto& o : objects_) {
        if (!o->activeInHierarchy_ || o->destroyed_) continue;
        const Vec3 p = o->worldPosition();
        const float rot = o->worldRotation();
        o->stepTo_ = p;
        o->stepToRot_ = rot;
        o->stepToNo_ = fixedSteps_;
        // Made, or switched on, during the step (that clears stepFromNo_): it arrived there.
        const float dx = p.x - o->stepFrom_.x, dy = p.y - o->stepFrom_.y;
        o->stepSmooth_ = o->stepFromNo_ == fixedSteps_ &&
                         dx * dx + dy * dy <= kTeleportDistance * kTeleportDistance &&  // NaN fails too
                         std::fabs(angleDelta(rot, o->stepFromRot_)) <= kTeleportDegrees;
    }
}

float Engine::stepFraction() const {
    const double f = (gameTime_ - fixedTime_) / kFixedStep;
    return static_cast<float>(std::clamp(f, 0.0, 1.0));
}

// The object itself, or else the nearest ancestor, that nothing has moved since the last step
// carries the step's motion: the sprite is drawn where that object's step takes it, with its own
// frame motion (a clip on a child, say) kept on top. A teleport, or no such object, draws it
// where it is.
Engine::Pose Engine::drawnPose(const GameObject& o) const {
    const Pose now{o.worldPosition(), o.worldRotation()};
    if (!interpolation_ || fixedSteps_ <= 0) return now;
    for (const GameObject* q = &o; q; q = q->parent_) {
        if (q->stepToNo_ != fixedSteps_) continue;  // switched on since the step: frame logic placed it
        const Vec3 qp = q == &o ? now.position : q->worldPosition();
        const float qr = q == &o ? now.rotation : q->worldRotation();
        if (!(qp == q->stepTo_) || qr != q->stepToRot_) continue;  // moved since, by frame logic or a clip
        if (!q->stepSmooth_) return now;
        const float t = stepFraction();
        const Vec3& a = q->stepFrom_;
        const Vec3 qd{a.x + (qp.x - a.x) * t, a.y + (qp.y - a.y) * t, a.z + (qp.z - a.z) * t};
        const float turn = (angleDelta(qr, q->stepFromRot_)) * (t - 1);  // drawn minus real rotation
        if (q == &o) return {qd, now.rotation + turn};
        // o's offset from q, turned with q.
        const float rad = turn * (3.14159265358979323846f / 180.0f);
        const float c = std::cos(rad), sn = std::sin(rad);
        const float ox = now.position.x - qp.x, oy = now.position.y - qp.y;
        return {{qd.x + ox * c - oy * sn, qd.y + ox * sn + oy * c, qd.z + (now.position.z - qp.z)}, now.rotation + turn};
    }
    return now;
}

// A state machine advances only once every script of its object has been set up: an object
// switched on for the first time in the middle of a frame (by an animation event, a routine, a
// scheduled call) waits, its set-ups run at the start of the next frame, and its clips start on
// the animation pass after that, whatever the frame's length. So no clip event reaches a script
// before its onSetUp has taken what the event needs.
bool Engine::setUpPending(const GameObject* o) {
    for (const auto& s : o->scripts_)
        if (s->setUpQueued_) return true;
    return false;
}

// Only these two passes ask for the list of state machines, so neither sees it rebuilt under it.
void Engine::updateAnimators() {
    const std::vector<GameObject*>& animators = objectsWith(Listed::Animators);
    GameObject* const* list = animators.data();
    const size_t n = animators.size();  // state machines made by events wait for the next frame
    for (size_t i = 0; i < n; ++i) {
        GameObject* o = list[i];
        if (!o->activeInHierarchy_ || o->destroyed_) continue;  // most of them: pooled, waiting
        Animator* a = o->animator_.get();
        if (!a || !a->enabled) continue;
        if (setUpPending(o)) continue;
        const bool scaled = a->updateMode == Animator::UpdateMode::Scaled;
        try {
            a->update(scaled ? delta_ : unscaledDelta_);
        } catch (const MissingReference& e) {
            reportError(o->path() + " animator", e.what());
        }
        if (scaled) a->updatedTo = gameTime_;
    }
}

// Before a physics step, every state machine on game time poses its object where its clip is
// at the step's time (the frame's update, after the steps, goes on from where it stopped).
void Engine::poseAnimators(double stepTime) {
    const std::vector<GameObject*>& animators = objectsWith(Listed::Animators);
    GameObject* const* list = animators.data();
    const size_t n = animators.size();
    for (size_t i = 0; i < n; ++i) {
        GameObject* o = list[i];
        if (!o->activeInHierarchy_ || o->destroyed_) continue;
        Animator* a = o->animator_.get();
        if (!a || !a->enabled || a->updateMode != Animator::UpdateMode::Scaled) continue;
        if (setUpPending(o)) continue;
        a->poseAhead(static_cast<float>(stepTime - a->updatedTo));
    }
}

void Engine::visibility() {
    updateVisibility(*this);
    if (graphics_) graphics_->drawFrame(*this);
}

void Engine::endOfFrame() {
    for (size_t i = 0; i < destroyQueue_.size(); ++i)  // destroys requested by onDestroy join in
        if (!destroyQueue_[i]->destroyed_) destroyNow(destroyQueue_[i]);
    if (!destroyQueue_.empty()) {
        destroyQueue_.clear();
        size_t w = 0;
        for (size_t r = 0; r < objects_.size(); ++r) {
            if (objects_[r]->destroyed_) {
                recycle(std::move(objects_[r]));
                continue;
            }
            if (w != r) objects_[w] = std::move(objects_[r]);
            ++w;
        }
        objects_.resize(w);
        listsChanged();
    }

    if (!pendingScene_.empty()) {
        std::string name;
        name.swap(pendingScene_);
        switchScene(name);
    } else if (asyncActive_ && asyncSteps_ >= kAsyncFrames && async_->allowSceneActivation &&
               !(graphics_ && graphics_->busy())) {
        asyncActive_ = false;
        const std::string name = async_->scene;
        switchScene(name);
        async_->progress = 1;
        async_->isDone = true;
    }

    store_->flush();
}

// ---- scenes --------------------------------------------------------------------------------

void Engine::loadScene(std::string_view name) {
    current_ = this;
    if (!hasScene(name)) throw MissingReference("unknown scene '" + std::string(name) + "'");
    if (inFrame_) {  // a script asked: the switch waits for the end of the frame
        requestScene(name);
        return;
    }
    switchScene(std::string(name));
}

void Engine::switchScene(const std::string& name) {
    const SceneEntry* entry = nullptr;
    for (auto& s : scenes_)
        if (s.name == name) entry = &s;
    if (!entry) {
        reportError("scene", "unknown scene '" + name + "'");
        return;
    }
    const std::function<void(Engine&)> build = entry->build;  // a hook may register scenes
    const std::string sceneName = name;
    unloadScene();
    if (!freshScene_.empty() && sceneName == freshScene_) freshStart();
    sceneName_ = sceneName;
    if (build) build(*this);
    layoutUi(*this);  // creation hooks may read UI positions
    const size_t n = objects_.size();
    for (size_t i = 0; i < n; ++i) {
        GameObject* o = objects_[i].get();
        if (!o->parent_ && !o->started_ && !o->destroyed_) startRec(o);
    }
    layoutUi(*this);
}

void Engine::setNextFreshSeed(uint64_t seed, bool fromScript) {
    // A replay's own seed lines say what the session got; the game asking again as it replays
    // (the day's climb, on another day) does not change it.
    if (fromScript) scriptedSeeds_ = true;
    else if (scriptedSeeds_) return;
    nextFreshSeed_ = seed;
    hasNextFreshSeed_ = true;
    // A recording says so at this frame, so its replay starts the climb from this seed too (the
    // day's climb: the replay may come on another day, or without a board).
    ScriptEvent e;
    e.verb = ScriptEvent::Seed;
    e.seed = seed;
    input_->recordNow(e);
}

void Engine::setFreshStartScene(std::string name, std::function<void(uint64_t seed)> started) {
    freshScene_ = std::move(name);
    freshStarted_ = std::move(started);
}

void Engine::freshStart() {
    // Given, else the engine's own seed for a scene loaded before the first frame (so a run that
    // starts in this scene plays its --seed), else drawn.
    uint64_t seed = nextFreshSeed_;
    if (!hasNextFreshSeed_) seed = frame_ == 0 ? cfg_.seed : (static_cast<uint64_t>(rng_->next()) << 32) | rng_->next();
    hasNextFreshSeed_ = false;
    freshSeed_ = seed;
    rng_->reseed(seed);
    gameTime_ = 0;
    fixedTime_ = 0;
    fixedSteps_ = 0;
    timeScale_ = 1;
    physics_->restart();
    input_->restart();
    if (freshStarted_) freshStarted_(seed);
}

void Engine::requestScene(std::string_view name) {
    if (!hasScene(name)) throw MissingReference("unknown scene '" + std::string(name) + "'");
    pendingScene_.assign(name.data(), name.size());
}

AsyncLoad* Engine::loadAsync(std::string_view name) {
    if (!hasScene(name)) throw MissingReference("unknown scene '" + std::string(name) + "'");
    // One load at a time: a new request takes over the same record, so a pointer handed out
    // earlier never dangles.
    if (!async_) async_ = std::make_unique<AsyncLoad>();
    async_->progress = 0;
    async_->isDone = false;
    async_->allowSceneActivation = true;
    async_->scene.assign(name.data(), name.size());
    asyncSteps_ = 0;
    asyncFrame_ = frame_;
    asyncActive_ = true;
    return async_.get();
}

// ---- the state dump ------------------------------------------------------------------------

namespace {

template <class List>
void dumpObjects(const List& siblings, const std::string& prefix, std::string& out, bool& first) {
    for (size_t i = 0; i < siblings.size(); ++i) {
        const GameObject* o = siblings[i];
        if (o->destroyed()) continue;
        int same = 1;
        for (size_t k = 0; k < i; ++k)
            if (!siblings[k]->destroyed() && siblings[k]->name() == o->name()) ++same;
        std::string path = prefix + "/" + o->name();
        if (same > 1) path += "[" + std::to_string(same) + "]";
        const Vec3 w = o->worldPosition();
        out += first ? "" : ",";
        first = false;
        // "active" is the object's effective state (its own flag and every ancestor's).
        out += detail::printValue(path) + ":{\"active\":" + (o->activeInHierarchy() ? "true" : "false") +
               ",\"x\":" + detail::printValue(w.x) + ",\"y\":" + detail::printValue(w.y);
        if (o->text()) out += ",\"text\":" + detail::printValue(o->text()->text);
        if (o->animator()) out += ",\"anim\":" + detail::printValue(o->animator()->currentStateName());
        out += "}";
        dumpObjects(o->children(), path, out, first);
    }
}

}  // namespace

std::string Engine::dumpState() const {
    using detail::printValue;
    std::string out;
    out.reserve(4096);
    out += "{\"frame\":" + std::to_string(frame_);
    out += ",\"time\":" + printValue(gameTime_);
    out += ",\"scene\":" + printValue(sceneName_);
    out += ",\"timeScale\":" + printValue(timeScale_);

    out += ",\"state\":{";
    bool first = true;
    for (const StaticInfo& s : Registry::instance().statics()) {
        out += first ? "" : ",";
        first = false;
        out += printValue(s.key) + ":" + (s.print ? s.print() : std::string("null"));
    }
    out += "}";

    out += ",\"store\":{";
    {
        auto ii = store_->ints().begin(), ie = store_->ints().end();
        auto fi = store_->floats().begin(), fe = store_->floats().end();
        first = true;
        while (ii != ie || fi != fe) {
            out += first ? "" : ",";
            first = false;
            if (fi == fe || (ii != ie && ii->first < fi->first)) {
                out += printValue(ii->first) + ":" + printValue(ii->second);
                ++ii;
            } else {
                out += printValue(fi->first) + ":" + printValue(fi->second);
                ++fi;
            }
        }
    }
    out += "}";

    out += ",\"tags\":{";
    {
        std::map<std::string, int> tags;
        for (auto& o : objects_)
            if (o->activeInHierarchy() && !o->destroyed() && o->tag() != "Untagged") ++tags[o->tag()];
        first = true;
        for (auto& [tag, count] : tags) {
            out += first ? "" : ",";
            first = false;
            out += printValue(tag) + ":" + std::to_string(count);
        }
    }
    out += "}";

    out += ",\"objects\":{";
    {
        std::vector<GameObject*> roots;
        for (auto& o : objects_)
            if (!o->parent() && !o->destroyed()) roots.push_back(o.get());
        first = true;
        dumpObjects(roots, "", out, first);
    }
    out += "}}";
    return out;
}

}  // namespace eng
