#pragma once
// Script classes register their name, execution order, methods callable by name (animation
// events, UI clicks, scheduled calls), fields that content files set, and shared statics that
// the state dump prints.
#include <functional>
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

struct ClassInfo {
    std::string name;                                     // registered class name
    int order = 0;                                        // set-up order: lower first
    unsigned hooks = kAllHooks;                           // HookBits of the hooks the class overrides
    std::function<std::unique_ptr<Script>()> create;      // makes a new instance
    std::map<std::string, std::function<void(Script&)>, std::less<>> methods;  // callable by name
    std::map<std::string, FieldInfo, std::less<>> fields; // settable from content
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
