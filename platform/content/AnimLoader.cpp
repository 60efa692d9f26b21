// State machines: reading and checking content/anims.
#include "platform/content/AnimLoader.h"

#include <algorithm>

#include "platform/engine/Engine.h"

namespace eng::content {

// Looks the name up by a linear scan with an exact, case-sensitive match: "scaleX" gives ScaleX,
// "scalex" gives false. On false p is left as it was, so the caller must not use it; readClip
// drops the curve then.
bool AnimLoader::parseProperty(const std::string& s, AnimProperty& p) {
    static const std::pair<const char*, AnimProperty> props[] = {
        {"x", AnimProperty::PositionX}, {"y", AnimProperty::PositionY}, {"rotation", AnimProperty::Rotation},
        {"scaleX", AnimProperty::ScaleX}, {"scaleY", AnimProperty::ScaleY}, {"active", AnimProperty::Active},
        {"r", AnimProperty::ColorR}, {"g", AnimProperty::ColorG}, {"b", AnimProperty::ColorB},
        {"alpha", AnimProperty::Alpha}, {"fill", AnimProperty::Fill}};
    for (auto& [n, v] : props)
        if (s == n) { p = v; return true; }
    return false;
}

// The sections are read in a fixed order: triggers and states first, because the default state and
// the transitions are looked up by name in what those two filled in. Null comes back only when the
// file does not parse or its top level is not an object. After any other error reading goes on, so
// one pass reports many problems and the controller returned may be missing the rejected parts.
std::shared_ptr<Controller> AnimLoader::parseController(const std::string& name, const std::string& f) {
    const json* j = parseFile(f);
    if (!j) return nullptr;
    Where w{f};
    if (!checkObject(*j, w, "")) return nullptr;
    checkKeys(*j, {"default", "triggers", "states", "transitions"}, w, "");
    auto c = std::make_shared<Controller>();
    c->name = name;
    if (const json* t = get(*j, "triggers")) {
        if (!t->is_array()) error(w, "triggers", "expected an array, got " + typeName(*t));
        else
            for (size_t i = 0; i < t->size(); ++i) {
                if (!(*t)[i].is_string()) { error(w, "triggers[" + std::to_string(i) + "]", "expected a string"); continue; }
                c->triggers.push_back((*t)[i].get<std::string>());
            }
    }
    const json* states = get(*j, "states");
    if (!states) error(w, "states", "missing field");
    else if (!states->is_array()) error(w, "states", "expected an array, got " + typeName(*states));
    else
        for (size_t i = 0; i < states->size(); ++i) readState((*states)[i], *c, w, "states[" + std::to_string(i) + "]");
    // Reached also when the array has entries but readState rejected each of them, not just for an
    // empty array.
    if (states && states->is_array() && c->states.empty()) error(w, "states", "no states");
    std::string def;
    if (readStr(*j, "default", def, w, "")) {
        // A state is held as its index in c->states, negative when the name is unknown. The
        // fallback to 0 keeps that negative index out of the controller.
        c->defaultState = c->findState(def);
        if (c->defaultState < 0) { error(w, "default", "no state " + quote(def)); c->defaultState = 0; }
    }
    if (const json* ts = get(*j, "transitions")) {
        if (!ts->is_array()) error(w, "transitions", "expected an array, got " + typeName(*ts));
        else
            for (size_t i = 0; i < ts->size(); ++i) readTransition((*ts)[i], *c, w, "transitions[" + std::to_string(i) + "]");
    }
    return c;
}

// An accepted state is appended, so its index is its place among the accepted ones. If states[0]
// has no name, states[1] becomes index 0. Transitions store these indices, so the list must not be
// reordered once they have been read.
void AnimLoader::readState(const json& s, Controller& c, const Where& w, const std::string& at) {
    if (!checkObject(s, w, at)) return;
    const std::string pre = at + ".";
    checkKeys(s, {"name", "loop", "speed", "clip"}, w, pre);
    AnimState st;
    if (!readStr(s, "name", st.name, w, pre)) {
        // readStr fails for a missing field and for an unusable one alike; the get() test limits
        // this message to the field that is really absent. The same pair of tests recurs for the
        // other required fields below.
        if (!get(s, "name")) error(w, pre + "name", "missing field");
        return;
    }
    // A duplicate name is reported, but the state is still added.
    if (c.findState(st.name) >= 0) error(w, pre + "name", "a second state " + quote(st.name));
    readBool(s, "loop", st.loop, w, pre);
    readNum(s, "speed", st.speed, w, pre);
    if (st.speed < 0) { error(w, pre + "speed", "must not be negative"); st.speed = 0; }
    if (const json* cj = get(s, "clip")) {
        // The clip has no name of its own in the file and takes the state's. The longer prefix
        // makes its errors read like "states[2].clip.length".
        if (checkObject(*cj, w, pre + "clip")) st.clip = readClip(*cj, st.name, w, pre + "clip.");
    }
    c.states.push_back(std::move(st));
}

// Never returns null: a faulty curve or event is reported and left out while the rest of the clip
// is kept. The length has to be read before the events, whose times are checked against it.
std::shared_ptr<const Clip> AnimLoader::readClip(const json& j, const std::string& name, const Where& w, const std::string& pre) {
    checkKeys(j, {"length", "curves", "events"}, w, pre);
    auto clip = std::make_shared<Clip>();
    clip->name = name;
    if (!readNum(j, "length", clip->length, w, pre)) {
        if (!get(j, "length")) error(w, pre + "length", "missing field");
    } else if (!(clip->length > 0)) {
        error(w, pre + "length", "must be above 0");
    }
    if (const json* cs = get(j, "curves")) {
        if (!cs->is_array()) error(w, pre + "curves", "expected an array, got " + typeName(*cs));
        else
            for (size_t i = 0; i < cs->size(); ++i) {
                const std::string at = pre + "curves[" + std::to_string(i) + "]";
                const json& cj = (*cs)[i];
                if (!checkObject(cj, w, at)) continue;
                checkKeys(cj, {"path", "property", "keys"}, w, at + ".");
                Curve cv;
                // The path is optional: the result is ignored and the curve is read on without it.
                readStr(cj, "path", cv.path, w, at + ".");
                std::string prop;
                if (!readStr(cj, "property", prop, w, at + ".")) {
                    if (!get(cj, "property")) error(w, at + ".property", "missing field");
                    continue;
                }
                if (!parseProperty(prop, cv.property)) {
                    error(w, at + ".property", "unknown property " + quote(prop));
                    continue;
                }
                const json* keys = get(cj, "keys");
                if (!keys) { error(w, at + ".keys", "missing field"); continue; }
                if (!keys->is_array() || keys->empty()) { error(w, at + ".keys", "expected an array of [time, value] keys"); continue; }
                // One bad key discards the whole curve, and the loop stops there, so only the
                // first bad key of a curve is reported.
                bool ok = true;
                for (size_t k = 0; k < keys->size() && ok; ++k) {
                    float tv[2];
                    const std::string kat = at + ".keys[" + std::to_string(k) + "]";
                    if (!numbers((*keys)[k], 2, 2, tv, w, kat)) { ok = false; break; }
                    // Compared with the last key accepted, and only a step back fails. Times 0,
                    // 0.5, 0.5 pass; 0, 0.5, 0.3 fail at the third key.
                    if (!cv.keys.empty() && tv[0] < cv.keys.back().time) {
                        error(w, kat, "keys not ascending (" + numText(tv[0]) + " after " + numText(cv.keys.back().time) + ")");
                        ok = false;
                        break;
                    }
                    cv.keys.push_back({tv[0], tv[1]});
                }
                if (ok) clip->curves.push_back(std::move(cv));
            }
    }
    if (const json* es = get(j, "events")) {
        if (!es->is_array()) error(w, pre + "events", "expected an array, got " + typeName(*es));
        else
            for (size_t i = 0; i < es->size(); ++i) {
                const std::string at = pre + "events[" + std::to_string(i) + "]";
                const json& ej = (*es)[i];
                if (!checkObject(ej, w, at)) continue;
                checkKeys(ej, {"time", "method"}, w, at + ".");
                AnimEvent ev;
                // Time and method are both checked before the event is dropped, so one event can
                // report two errors.
                bool ok = true;
                // Both ends are allowed: in a clip of length 1.5 an event at 0 or 1.5 passes and
                // one at 1.6 is rejected.
                if (!readNum(ej, "time", ev.time, w, at + ".")) {
                    if (!get(ej, "time")) error(w, at + ".time", "missing field");
                    ok = false;
                } else if (ev.time < 0 || ev.time > clip->length) {
                    error(w, at + ".time", numText(ev.time) + " is outside the clip (0 to " + numText(clip->length) + ")");
                    ok = false;
                }
                if (!readStr(ej, "method", ev.method, w, at + ".")) {
                    if (!get(ej, "method")) error(w, at + ".method", "missing field");
                    ok = false;
                } else if (ev.method.empty()) {
                    error(w, at + ".method", "empty method name");
                    ok = false;
                }
                if (ok) clip->events.push_back(std::move(ev));
            }
    }
    // Events fire in time order; equal times keep their file order.
    std::stable_sort(clip->events.begin(), clip->events.end(),
                     [](const AnimEvent& a, const AnimEvent& b) { return a.time < b.time; });
    return clip;
}

// Turns the state names into indices, so it relies on c.states and c.triggers being filled
// already. All fields are checked before a faulty transition is dropped.
void AnimLoader::readTransition(const json& t, Controller& c, const Where& w, const std::string& at) {
    if (!checkObject(t, w, at)) return;
    const std::string pre = at + ".";
    checkKeys(t, {"from", "to", "trigger", "atEnd"}, w, pre);
    Transition tr;
    bool ok = true;
    std::string from, to;
    if (!readStr(t, "from", from, w, pre)) {
        if (!get(t, "from")) error(w, pre + "from", "missing field");
        ok = false;
    } else if (from == "*") {
        // -1 stands for "*". An unknown name also gives a negative index, but it clears ok, so a
        // stored transition has a negative from only for "*".
        tr.from = -1;
    } else if ((tr.from = c.findState(from)) < 0) {
        error(w, pre + "from", "no state " + quote(from));
        ok = false;
    }
    if (!readStr(t, "to", to, w, pre)) {
        if (!get(t, "to")) error(w, pre + "to", "missing field");
        ok = false;
    } else if ((tr.to = c.findState(to)) < 0) {
        error(w, pre + "to", "no state " + quote(to));
        ok = false;
    }
    // The trigger may be absent, leaving tr.trigger empty; a given one must be listed in the
    // controller's triggers.
    if (readStr(t, "trigger", tr.trigger, w, pre) &&
        std::find(c.triggers.begin(), c.triggers.end(), tr.trigger) == c.triggers.end()) {
        error(w, pre + "trigger", "no trigger " + quote(tr.trigger) + " in triggers");
        ok = false;
    }
    readBool(t, "atEnd", tr.atEnd, w, pre);
    if (tr.trigger.empty() && !tr.atEnd) {
        // The error is about the whole entry, so the trailing dot is cut off: "transitions[3]."
        // becomes "transitions[3]".
        error(w, pre.substr(0, pre.size() - 1), "a transition needs a trigger, atEnd or both");
        ok = false;
    }
    if (ok) c.transitions.push_back(std::move(tr));
}

// With registerAll false, a name the engine already knows is taken from it and its file is not
// read; with true every file is parsed and registered again. A file that gives no controller
// leaves any earlier entry under its name in place.
void AnimLoader::loadControllers(bool registerAll) {
    for (auto& n : listDir("anims", ".json")) {
        if (!registerAll) {
            if (auto existing = e_.findController(n)) { controllers_[n] = existing; continue; }
        }
        if (auto c = parseController(n, rel("anims/" + n + ".json"))) {
            controllers_[n] = c;
            e_.addController(n, c);
        }
    }
}

// Uses find() rather than operator[], so asking for an unknown name returns null and adds no empty
// entry.
std::shared_ptr<const Controller> AnimLoader::find(const std::string& name) const {
    auto it = controllers_.find(name);
    return it == controllers_.end() ? nullptr : it->second;
}

}  // namespace eng::content
