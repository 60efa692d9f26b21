#pragma once
// Script classes register their name, execution order, methods callable by name (animation
// events, UI clicks, scheduled calls), fields that content files set, and shared statics that
// the state dump prints.
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/core/Assets.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/core/Script.h"

namespace eng {

// A field value as content files give it.
using FieldValue = std::variant<float, int, bool, std::string, Vec2, Vec3, ObjRef, std::vector<ObjRef>,
                                TemplateRef, SoundClip, std::vector<PoolEntry>>;

enum class FieldKind { Float, Int, Bool, String, Vec2, Vec3, Object, ObjectList, Template, Sound, PoolList };

struct FieldInfo {
    FieldKind kind;  // what the content file must give
    std::function<void(Script&, const FieldValue&)> set;  // assigns a value of `kind`
};

struct StaticInfo {
    std::string key;                                      // "Class.field"
    std::function<std::string()> print;                   // the value as JSON text
};

// The hooks a class may leave alone: the frame's passes visit only scripts that have them, and
// visibility works out only the renderers whose objects have a script told onBecameHidden (or
// that someone reads).
enum HookBit : unsigned {
    kHookPhysicsStep = 1u,
    kHookFrame = 2u,
    kHookLateFrame = 4u,
    kHookBecameHidden = 8u,
    kAllHooks = 15u,
};

// Parts of an object a script may need (bit flags for ClassNeeds).
enum NeedPart : unsigned {
    kNeedAnimator = 1u << 0,        // a state machine ("animator")
    kNeedAudio = 1u << 1,           // an audio player ("audio")
    kNeedBody = 1u << 2,            // a body ("body")
    kNeedBoxCollider = 1u << 3,     // a box collider
    kNeedCircleCollider = 1u << 4,  // a circle collider
    kNeedText = 1u << 5,            // a text label ("text")
    kNeedImage = 1u << 6,           // an image ("image")
    kNeedRect = 1u << 7,            // a UI rectangle ("rect")
    kNeedButton = 1u << 8,          // a button ("button")
    kNeedSlider = 1u << 9,          // a slider ("slider")
};

// What a class's scripts need of the content around them, declared with the class and checked
// where content loads (so --check-content refuses, with one line where the script is written,
// content a script would stumble over in play).
struct ClassNeeds {
    // In the scene the script plays in (for a template's script: every scene that can make a
    // copy of it, through a template or pool field).
    bool camera = false;                      // a camera (the main camera)
    std::vector<std::string> tags;            // an object with each of these tags
    std::vector<std::string> scripts;         // a script of each of these classes
    std::vector<std::string> poolTags;        // a pool entry (of a pool list field) with each tag
    // On the script's own object and what its fields point at.
    unsigned own = 0;                         // NeedParts of its own object
    struct Field {
        std::string name;                     // an object, object-list or template field: set (every entry)
        unsigned parts = 0;                   // NeedParts of the object(s) it points at
        std::string script;                   // a script class the object(s) must carry ("" none)
    };
    std::vector<Field> fields;                // see Field
    struct Points {
        std::string field;                    // an object-list field
        std::function<int()> count;           // how many set entries it must hold
        bool orNone = false;                  // an empty list is fine too (the script then never uses it)
        std::string poolTag;                  // when it holds any: the scene pools this tag
        std::string why;                      // what needs that many, for the message
    };
    std::vector<Points> points;               // see Points
    struct Machine {
        std::string field;                    // "" the script's own object, else an object field's (whose
                                              // object may lack a state machine: the script then skips it)
        std::vector<std::string> triggers;    // triggers the script fires
        std::vector<std::string> states;      // states it plays
    };
    std::vector<Machine> machines;            // see Machine
};

struct ClassInfo {
    std::string name;                                     // registered class name
    int order = 0;                                        // set-up order: lower first
    unsigned hooks = kAllHooks;                           // HookBits of the hooks the class overrides
    std::function<std::unique_ptr<Script>()> create;      // makes a new instance
    std::map<std::string, std::function<void(Script&)>, std::less<>> methods;  // callable by name
    std::map<std::string, FieldInfo, std::less<>> fields; // settable from content
    ClassNeeds needs;                                     // what its scripts need of the content
    const std::function<void(Script&)>* findMethod(std::string_view n) const;  // null when absent
};

// All registered script classes and statics.
class Registry {
public:
    static Registry& instance();                                         // the process-wide registry
    ClassInfo& add(std::string name);                                    // registers (or returns) a class
    const ClassInfo* find(std::string_view name) const;                  // null when unknown
    const std::map<std::string, ClassInfo, std::less<>>& classes() const { return classes_; }
    void addStatic(StaticInfo s);                                        // registers a dump entry
    const std::vector<StaticInfo>& statics() const { return statics_; }  // sorted by key on first read
    void sortStatics();                                                  // sorts statics by key

private:
    std::map<std::string, ClassInfo, std::less<>> classes_;
    std::vector<StaticInfo> statics_;
};

namespace detail {
template <class V> FieldKind kindOf();
template <> inline FieldKind kindOf<float>() { return FieldKind::Float; }
template <> inline FieldKind kindOf<int>() { return FieldKind::Int; }
template <> inline FieldKind kindOf<bool>() { return FieldKind::Bool; }
template <> inline FieldKind kindOf<std::string>() { return FieldKind::String; }
template <> inline FieldKind kindOf<Vec2>() { return FieldKind::Vec2; }
template <> inline FieldKind kindOf<Vec3>() { return FieldKind::Vec3; }
template <> inline FieldKind kindOf<ObjRef>() { return FieldKind::Object; }
template <> inline FieldKind kindOf<std::vector<ObjRef>>() { return FieldKind::ObjectList; }
template <> inline FieldKind kindOf<TemplateRef>() { return FieldKind::Template; }
template <> inline FieldKind kindOf<SoundClip>() { return FieldKind::Sound; }
template <> inline FieldKind kindOf<std::vector<PoolEntry>>() { return FieldKind::PoolList; }

std::string printValue(float v);
std::string printValue(double v);
std::string printValue(int v);
std::string printValue(bool v);
std::string printValue(const Vec2& v);
std::string printValue(const Vec3& v);
std::string printValue(const ObjRef& v);
std::string printValue(const std::string& v);
template <class T> std::string printValue(const ScriptRef<T>& r) {
    return r.empty() ? std::string("null") : printValue(r.object()->path());
}
template <class T> std::string printValue(T* const& p) {
    return p ? std::string("true") : std::string("null");
}
}  // namespace detail

// Fluent registration of one class: ZUNDO_SCRIPT(Zundo) { r.order(0).method(...).field(...); }
template <class T>
class ClassBuilder {
public:
    explicit ClassBuilder(ClassInfo& info) : info_(info) {}
    ClassBuilder& order(int o) { info_.order = o; return *this; }  // set-up order (lower first)
    // Members may be T's own or inherited from a base class of T.
    template <class R, class C>
        requires std::is_base_of_v<C, T>
    ClassBuilder& method(std::string name, R (C::*m)()) {  // callable by name
        info_.methods[std::move(name)] = [m](Script& s) { (static_cast<T&>(s).*m)(); };
        return *this;
    }
    template <class V, class C>
        requires std::is_base_of_v<C, T>
    ClassBuilder& field(std::string name, V C::*m) {   // settable from content
        info_.fields[std::move(name)] = FieldInfo{detail::kindOf<V>(), [m](Script& s, const FieldValue& v) {
                                                      static_cast<T&>(s).*m = std::get<V>(v);
                                                  }};
        return *this;
    }
    // What the class needs of the content (ClassNeeds), checked where content loads.
    ClassBuilder& needsCamera() { info_.needs.camera = true; return *this; }              // a camera in the scene
    ClassBuilder& needsTag(std::string tag) { info_.needs.tags.push_back(std::move(tag)); return *this; }  // a tagged object in the scene
    ClassBuilder& needsScript(std::string cls) { info_.needs.scripts.push_back(std::move(cls)); return *this; }  // a script of a class in the scene
    ClassBuilder& needsPool(std::initializer_list<const char*> tags) {                   // pooled tags in the scene
        for (const char* t : tags) info_.needs.poolTags.emplace_back(t);
        return *this;
    }
    ClassBuilder& needsOwn(unsigned parts) { info_.needs.own |= parts; return *this; }    // NeedParts of its own object
    ClassBuilder& needsField(std::string field, unsigned parts = 0, std::string script = {}) {  // a set reference (to parts)
        info_.needs.fields.push_back({std::move(field), parts, std::move(script)});
        return *this;
    }
    ClassBuilder& needsPoints(ClassNeeds::Points p) { info_.needs.points.push_back(std::move(p)); return *this; }  // a list's length
    ClassBuilder& needsMachine(std::string field, std::vector<std::string> triggers,
                               std::vector<std::string> states = {}) {                    // a state machine's names
        info_.needs.machines.push_back({std::move(field), std::move(triggers), std::move(states)});
        return *this;
    }
    template <class V> ClassBuilder& stat(std::string field, V* p) {      // a shared static for the dump
        Registry::instance().addStatic({info_.name + "." + field, [p] { return detail::printValue(*p); }});
        return *this;
    }

private:
    ClassInfo& info_;
};

namespace detail {
// Whether T (or a class between it and Script) declares the hook; one it cannot see from here
// (a private override) counts as declared.
#define ZUNDO_DECLARES_HOOK(HOOK)                                                            \
    template <class T> constexpr bool declares_##HOOK() {                                   \
        if constexpr (requires { &T::HOOK; })                                                \
            return !std::is_same_v<decltype(&T::HOOK), void (Script::*)()>;                  \
        else                                                                                 \
            return true;                                                                     \
    }
ZUNDO_DECLARES_HOOK(onPhysicsStep)
ZUNDO_DECLARES_HOOK(onFrame)
ZUNDO_DECLARES_HOOK(onLateFrame)
ZUNDO_DECLARES_HOOK(onBecameHidden)
#undef ZUNDO_DECLARES_HOOK
template <class T> constexpr unsigned hooksOf() {
    return (declares_onPhysicsStep<T>() ? kHookPhysicsStep : 0u) | (declares_onFrame<T>() ? kHookFrame : 0u) |
           (declares_onLateFrame<T>() ? kHookLateFrame : 0u) | (declares_onBecameHidden<T>() ? kHookBecameHidden : 0u);
}
}  // namespace detail

template <class T>
struct ClassRegistrar {
    ClassRegistrar(const char* name, void (*describe)(ClassBuilder<T>&)) {
        ClassInfo& info = Registry::instance().add(name);
        info.create = [] { return std::unique_ptr<Script>(new T()); };
        info.hooks = detail::hooksOf<T>();
        ClassBuilder<T> b(info);
        describe(b);
    }
};

}  // namespace eng

// Registers script class T (which declares `static constexpr const char* kClassName = "T";`).
// Usage in T's .cpp:   ZUNDO_SCRIPT(Zundo) { r.method("Flip", &Zundo::Flip).field("mouth", &Zundo::mouth); }
#define ZUNDO_SCRIPT(T)                                                          \
    static void zundoDescribe_##T(::eng::ClassBuilder<T>& r);                    \
    static ::eng::ClassRegistrar<T> zundoRegistrar_##T(#T, &zundoDescribe_##T); \
    static void zundoDescribe_##T([[maybe_unused]] ::eng::ClassBuilder<T>& r)

// Registers a shared static that belongs to no script class (LevelSystem.level, say).
#define ZUNDO_CAT2(a, b) a##b
#define ZUNDO_CAT(a, b) ZUNDO_CAT2(a, b)
#define ZUNDO_STATIC(KEY, PTR)                                                          \
    static const bool ZUNDO_CAT(zundoStatic_, __LINE__) = (::eng::Registry::instance().addStatic( \
        {KEY, [] { return ::eng::detail::printValue(*(PTR)); }}), true)
