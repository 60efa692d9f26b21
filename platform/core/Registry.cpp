// The registry of script classes and shared statics, and the value printers of the state dump.
#include "platform/core/Registry.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace eng {

const std::function<void(Script&)>* ClassInfo::findMethod(std::string_view n) const {
    auto it = methods.find(n);
    return it == methods.end() ? nullptr : &it->second;
}

Registry& Registry::instance() {
    static Registry r;
    return r;
}

ClassInfo& Registry::add(std::string name) {
    auto it = classes_.find(name);
    if (it != classes_.end()) return it->second;
    ClassInfo& info = classes_[name];
    info.name = std::move(name);
    return info;
}

const ClassInfo* Registry::find(std::string_view name) const {
    auto it = classes_.find(name);
    return it == classes_.end() ? nullptr : &it->second;
}

void Registry::addStatic(StaticInfo s) {
    // Kept sorted as they arrive; registering a key again replaces the earlier entry (a static
    // registered from a header seen by several sources counts once).
    auto it = std::lower_bound(statics_.begin(), statics_.end(), s.key,
                               [](const StaticInfo& a, const std::string& k) { return a.key < k; });
    if (it != statics_.end() && it->key == s.key)
        *it = std::move(s);
    else
        statics_.insert(it, std::move(s));
}

void Registry::sortStatics() {
    std::stable_sort(statics_.begin(), statics_.end(),
                     [](const StaticInfo& a, const StaticInfo& b) { return a.key < b.key; });
}

namespace detail {

namespace {
template <class F>
std::string shortest(F v) {
    if (!std::isfinite(v)) return "null";  // JSON has no inf/nan
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}
}  // namespace

std::string printValue(float v) { return shortest(v); }
std::string printValue(double v) { return shortest(v); }
std::string printValue(int v) { return std::to_string(v); }
std::string printValue(bool v) { return v ? "true" : "false"; }
// Appended piece by piece: GCC 12 at -O3 warns (falsely, -Wrestrict) on "[" + std::string.
std::string printValue(const Vec2& v) {
    std::string out(1, '[');
    out.append(shortest(v.x)).append(1, ',').append(shortest(v.y)).append(1, ']');
    return out;
}
std::string printValue(const Vec3& v) {
    std::string out(1, '[');
    out.append(shortest(v.x)).append(1, ',').append(shortest(v.y)).append(1, ',').append(shortest(v.z)).append(1, ']');
    return out;
}
std::string printValue(const ObjRef& v) {
    GameObject* o = v.get();
    return o ? printValue(o->path()) : std::string("null");
}
std::string printValue(const std::string& v) {
    std::string out;
    out.reserve(v.size() + 2);
    out += '"';
    for (unsigned char c : v) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
    return out;
}

}  // namespace detail
}  // namespace eng
