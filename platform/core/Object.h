#pragma once
// Scene objects: a tree of named, tagged objects with a 2D transform and components.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Recycle.h"

namespace eng {

class GameObject;
class Script;
class Engine;
class Runtime;
struct Body;
struct Collider;
struct SpriteRenderer;
class Animator;
class AudioPlayer;
struct Camera;
struct Canvas;
struct RectTransform;
struct Text;
struct Image;
struct Button;
struct Slider;

// Thrown when a script uses an empty reference; the engine reports it on stderr and stops only
// the one script call that met it (the frame goes on).
struct MissingReference : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A component slot. The object model frees a component through the deleter its subsystem gave
// when it made it, so it never needs the component types themselves.
template <class T>
using Owned = std::unique_ptr<T, void (*)(T*)>;

// A reference to an object that reads as empty once the object has been destroyed.
class ObjRef {
public:
    ObjRef() = default;  // empty
    ObjRef(GameObject* o);                                  // empty when o is null
    GameObject* get() const { return (ptr_ && alive_ && *alive_) ? ptr_ : nullptr; }  // null when empty or destroyed
    explicit operator bool() const { return get() != nullptr; }
    GameObject* operator->() const;                         // throws MissingReference when empty
    GameObject& operator*() const { return *operator->(); }
    bool operator==(const ObjRef& o) const { return get() == o.get(); }

private:
    GameObject* ptr_ = nullptr;
    std::shared_ptr<const bool> alive_;
};

// A reference to one script of an object (a class's single instance, say); empty once the
// object that carries it has been destroyed.
template <class T>
class ScriptRef {
public:
    ScriptRef() = default;  // empty
    ScriptRef(T* s);                                        // empty when s is null
    T* get() const { return (ptr_ && alive_ && *alive_) ? ptr_ : nullptr; }  // null when empty
    GameObject* object() const { return get() ? obj_ : nullptr; }           // the carrying object, or null
    bool empty() const { return get() == nullptr; }        // no reference, or its object is gone
    explicit operator bool() const { return !empty(); }
    T* operator->() const {                                 // throws MissingReference when empty
        if (T* p = get()) return p;
        throw MissingReference("empty single-instance reference");
    }

private:
    T* ptr_ = nullptr;
    GameObject* obj_ = nullptr;
    std::shared_ptr<const bool> alive_;
};

class GameObject {
public:
    ~GameObject();  // only the engine frees objects
    GameObject(const GameObject&) = delete;  // objects are not copied
    GameObject& operator=(const GameObject&) = delete;  // objects are not copied

    const std::string& name() const { return name_; }                 // object's name
    const std::string& tag() const { return tag_; }                   // object's tag ("Untagged" by default)
    void setTag(std::string_view tag);                                // changes the tag
    std::string path() const;                                         // "/Root/Child" from the scene root

    bool activeSelf() const { return activeSelf_; }                   // own active flag
    bool activeInHierarchy() const { return activeInHierarchy_; }     // own flag and every ancestor's
    void setActive(bool active);                                      // runs activation/deactivation hooks
    bool destroyed() const { return destroyed_; }                     // destroy has taken effect

    GameObject* parent() const { return parent_; }                    // null for a root
    const recycle::Vector<GameObject*>& children() const { return children_; }  // in order
    GameObject* findChild(std::string_view path) const;               // "A/B" below this object, or null
    void setParent(GameObject* parent, bool keepWorld = true);        // keeps world position/scale by default

    // Transform: local position, rotation about z (degrees), local scale; world derived via parents.
    // The world transform is worked out on first read after a change (here or above) and kept.
    Vec3 localPosition() const { return localPos_; }
    void setLocalPosition(Vec3 p);  // relative to the parent
    float localRotation() const { return localRot_; }
    void setLocalRotation(float degrees);  // about z, counter-clockwise
    Vec3 localScale() const { return localScale_; }
    void setLocalScale(Vec3 s);  // relative to the parent
    Vec3 worldPosition() const {                                      // position in world units
        const WorldTransform& w = world();
        if (zDirty_) refreshZ();
        return w.position;
    }
    Vec2 worldXY() const { return world().position.xy(); }          // worldPosition() without z (cheaper)
    void setWorldPosition(Vec3 p);                                    // moves the object to p
    float worldRotation() const { return world().rotation; }         // sum of rotations up the tree
    void setWorldRotation(float degrees);                             // sets rotation in world space
    Vec3 lossyScale() const { return world().scale; }                // product of scales up the tree
    void worldTurn(float& cosine, float& sine) const {                // cos and sin of worldRotation(), kept with it
        if (worldDirt_ == kReshaped) refreshWorld();
        if (turnDirty_) refreshTurn();
        cosine = turn_[0];
        sine = turn_[1];
    }
    uint64_t transformVersion() const { return worldVersion_; }      // changes whenever the world transform may have
    uint64_t shapeVersion() const { return shapeVersion_; }          // changes whenever world rotation or scale may have
    uint64_t localVersion() const { return localVersion_; }          // changes with the local transform or the parent
    void watchTransform(bool* flag) { transformWatch_ = flag; }      // *flag goes false when own transform, parent or world shape change
    Vec3 transformPoint(Vec3 local) const;                            // this object's local space to world
    Vec3 inverseTransformPoint(Vec3 world) const;                     // world to this object's local space
    void translate(Vec3 delta);                                       // moves along own axes (rotation only)

    // Components (null when the object has none).
    const recycle::Vector<std::unique_ptr<Script>>& scripts() const { return scripts_; }
    template <class T> T* script() const {                            // first script of type T, or null
        for (auto& s : scripts_)
            if (auto* t = dynamic_cast<T*>(s.get())) return t;
        return nullptr;
    }
    Body* body() const { return body_.get(); }
    const recycle::Vector<Owned<Collider>>& colliders() const { return colliders_; }
    Collider* collider(int shape) const;                              // first collider of a shape (Collider::Circle/Box)
    SpriteRenderer* renderer() const { return renderer_.get(); }
    Animator* animator() const { return animator_.get(); }
    AudioPlayer* audio() const { return audio_.get(); }
    Camera* camera() const { return camera_.get(); }
    Canvas* canvas() const { return canvas_.get(); }
    RectTransform* rect() const { return rect_.get(); }
    Text* text() const { return text_.get(); }
    Image* image() const { return image_.get(); }
    Button* button() const { return button_.get(); }
    Slider* slider() const { return slider_.get(); }

    // Adding components (used by content loading and tests). Each is defined by the subsystem that
    // owns the component (physics/, graphics/, animation/, audio/, ui/), not by the object model.
    Script* addScript(std::string_view className);                    // by registered class name; null if unknown
    template <class T> T* addScript() { return static_cast<T*>(addScript(T::kClassName)); }
    Body& addBody();  // the object's body (made once)
    Collider& addCollider(int shape);  // appends a collider (Collider::Circle/Box)
    SpriteRenderer& addRenderer();  // the sprite renderer (made once)
    Animator& addAnimator();  // the state machine (made once)
    AudioPlayer& addAudio();  // the audio player (made once)
    Camera& addCamera();  // a camera (made once)
    Canvas& addCanvas();  // a UI canvas (made once)
    RectTransform& addRect();  // a UI rectangle (made once)
    Text& addText();  // a UI label (made once)
    Image& addImage();  // a UI image (made once)
    Button& addButton();  // a UI button (made once)
    Slider& addSlider();  // a UI slider (made once)

    uint64_t sequence() const { return seq_; }                        // scene order: lower came first
    Runtime& runtime() const { return *runtime_; }                    // the engine running it, as the layers below the engine see it
    inline Engine& engine() const;                                    // the engine running it (defined in engine/Engine.h)
    // Visibility works out, at every pass, only the renderers whose answer someone uses: those of
    // objects with a script told onBecameHidden, and those someone has read isVisible of.
    bool watchVisibility();                                           // its renderer is worked out from the next pass on; false if it was not till now
    bool watchesVisibility() const;                                   // a script of it is told onBecameHidden, or watchVisibility ran
    std::shared_ptr<const bool> aliveToken() const { return alive_; }  // reads false once destroyed

private:
    friend class Engine;
    friend class ObjRef;
    GameObject(Runtime* r, std::string name, uint64_t seq, std::shared_ptr<bool> alive = nullptr);  // alive: a token to reuse
    // Frees everything the object holds (scripts, components, lists: as its destructor does) and
    // makes it a new, empty object again in place, keeping the room its name and tag had, for the
    // engine to hand out as its next object.
    void clearForReuse();
    void refreshActive();          // recomputes activeInHierarchy down the tree, running hooks
    // Makes the component of a slot once (instantiated by the subsystems, where T is complete).
    template <class T> T& addComponent(Owned<T>& slot) {
        if (!slot) {
            slot = Owned<T>(recycle::Spares<T>::make(), &recycle::Spares<T>::free);
            slot->owner = this;
            componentAdded();
        }
        return *slot;
    }
    void componentAdded();         // tells the runtime its lists of components are out of date

    // The world transform as last worked out, valid while worldDirt_ is kClean. Below a dirty
    // object everything is at least as dirty, so marking stops at the first object that is.
    enum Dirt : unsigned char { kClean = 0, kMoved = 1, kReshaped = 2 };  // kMoved: only positions changed
    struct WorldTransform {
        float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;  // x, y -> (a·x + b·y + tx, c·x + d·y + ty)
        Vec3 position{};
        float rotation = 0;
        Vec3 scale{1, 1, 1};
    };
    const WorldTransform& world() const {
        if (worldDirt_ != kClean) refreshWorld();
        return world_;
    }
    void refreshWorld() const;     // recomputes world_ (the parent's first)
    bool identityWorld() const;    // the world transform maps every point to itself
    __attribute__((noinline)) void translateThroughParent(Vec3 delta, float cs, float sn);  // translate's general case
    void moveInPlace(Vec3 to);     // translate's short way for a clean object (see translate)
    void refreshTurn() const;      // recomputes turn_ from the world rotation
    void refreshZ() const;         // works out world_.position.z, walking up the tree
    void transformChanged(Dirt d); // marks this subtree at least that dirty
    void childrenChanged(Dirt d);  // marks everything below at least that dirty

    // What the frame's passes read of every object (visibility above all) comes first, so that
    // it shares as few cache lines as it can.
    Owned<SpriteRenderer> renderer_{nullptr, nullptr};
    GameObject* parent_ = nullptr;
    uint64_t worldVersion_ = 0;
    uint64_t shapeVersion_ = 0;
    uint64_t localVersion_ = 0;
    bool activeInHierarchy_ = false;
    bool destroyed_ = false;
    mutable Dirt worldDirt_ = kReshaped;
    mutable Dirt childDirt_ = kClean;  // every child is at least this dirty (a child's refresh lowers it)
    bool* transformWatch_ = nullptr;  // see watchTransform
    mutable WorldTransform world_;

    Runtime* runtime_;
    std::string name_;
    std::string tag_ = "Untagged";
    uint64_t seq_;
    bool activeSelf_ = true;
    bool created_ = false;         // onCreate has run
    bool started_ = false;         // hooks run for this object (its tree has been started)
    bool hooksActive_ = false;     // onActivate ran and onDeactivate has not since
    bool destroyPending_ = false;
    bool dying_ = false;           // its destroy is under way: it stays off
    bool visibilityRead_ = false;  // see watchVisibility
    std::shared_ptr<bool> alive_;
    recycle::Vector<GameObject*> children_;  // lists from the engine's spares: growing them in play allocates nothing
    Vec3 localPos_{};
    float localRot_ = 0;
    Vec3 localScale_{1, 1, 1};
    mutable bool linearDirty_ = true;  // linear_ no longer matches localRot_ and localScale_
    mutable bool turnDirty_ = true;    // turn_ no longer matches world_.rotation
    mutable bool zDirty_ = true;       // world_.position.z is still to be worked out
    mutable float linear_[4] = {1, 0, 0, 1};  // the local rotation and scale as a 2x2 matrix
    mutable float turn_[2] = {1, 0};   // cos and sin of world_.rotation
    mutable uint64_t identitySeen_ = ~uint64_t{0};  // worldVersion_ when identity_ was worked out
    // worldVersion_ just after translate last moved the object in place: while it stands and the
    // object is clean, nothing it checked for that (turn, parent, local position) has changed.
    uint64_t movedInPlace_ = ~uint64_t{0};
    mutable bool identity_ = false;    // identityWorld() at identitySeen_
    // Its world pose around the last physics step, kept only while something draws (see
    // Engine::drawnPose).
    Vec3 stepFrom_{};              // world position as the step began
    Vec3 stepTo_{};                // world position as the step ended
    float stepFromRot_ = 0;        // world rotation as the step began
    float stepToRot_ = 0;          // world rotation as the step ended
    long stepFromNo_ = -1;         // the step whose start stepFrom_ holds (-1: none since switched on)
    long stepToNo_ = -1;           // the step whose end stepTo_ holds (-1: none since switched on)
    bool stepSmooth_ = false;      // stepFrom_..stepTo_ is motion, not a teleport or an arrival

    recycle::Vector<std::unique_ptr<Script>> scripts_;
    Owned<Body> body_{nullptr, nullptr};
    recycle::Vector<Owned<Collider>> colliders_;
    Owned<Animator> animator_{nullptr, nullptr};
    Owned<AudioPlayer> audio_{nullptr, nullptr};
    Owned<Camera> camera_{nullptr, nullptr};
    Owned<Canvas> canvas_{nullptr, nullptr};
    Owned<RectTransform> rect_{nullptr, nullptr};
    Owned<Text> text_{nullptr, nullptr};
    Owned<Image> image_{nullptr, nullptr};
    Owned<Button> button_{nullptr, nullptr};
    Owned<Slider> slider_{nullptr, nullptr};
};

template <class T>
ScriptRef<T>::ScriptRef(T* s) : ptr_(s) {
    if (s) {
        obj_ = &s->gameObject();
        alive_ = obj_->aliveToken();
    }
}

}  // namespace eng
