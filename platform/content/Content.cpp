// Loading and validating content/: build list, tags, sound recipes, state machines, templates
// and scenes. Each problem is reported as one line "FILE: OBJECT-PATH: FIELD: message"; the
// loader never stops at the first problem and never throws.
#include "platform/content/Content.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "platform/audio/Audio.h"
#include "platform/content/ContentBuild.h"
#include "platform/content/ContentPlan.h"
#include "platform/engine/Engine.h"
#include "platform/physics/Physics.h"
#include "platform/core/Registry.h"

namespace eng {

namespace {

using json = nlohmann::json;
using content::Plan;
using content::NodePlan;
namespace fs = std::filesystem;

constexpr int kMaxIncludeDepth = 8;
constexpr int kMaxObjectDepth = 64;  // far beyond any real tree; keeps hostile files off the stack

std::string typeName(const json& j) {
    if (j.is_null()) return "null";
    if (j.is_boolean()) return "a bool";
    if (j.is_number_integer() || j.is_number_unsigned()) return "an integer";
    if (j.is_number()) return "a number";
    if (j.is_string()) return "a string";
    if (j.is_array()) return "an array";
    return "an object";
}

std::string quote(const std::string& s) { return "\"" + s + "\""; }

// Numbers as floats, clamped so that a huge literal cannot overflow the conversion.
float toFloat(const json& v) {
    const double d = v.get<double>();
    return static_cast<float>(std::clamp(d, -3.0e38, 3.0e38));
}
// Integers that fit an int; false for anything else.
bool toInt(const json& v, int& out) {
    if (v.is_number_unsigned()) {
        if (v.get<unsigned long long>() > 2147483647ull) return false;
    } else if (!v.is_number_integer()) {
        return false;
    } else {
        const long long x = v.get<long long>();
        if (x < -2147483647ll - 1 || x > 2147483647ll) return false;
    }
    out = static_cast<int>(v.get<long long>());
    return true;
}

std::string numText(double v) {
    std::ostringstream o;
    o << v;
    return o.str();
}

// Where a problem sits: the file (as reported) and the object path inside it.
struct Where {
    std::string file;
    std::string obj = "-";
};

class Loader {
public:
    Loader(Engine& e, std::string dir, std::vector<std::string>& errors) : e_(e), dir_(std::move(dir)), errors_(errors) {
        while (dir_.size() > 1 && dir_.back() == '/') dir_.pop_back();
    }

    void error(const Where& w, const std::string& field, const std::string& msg) {
        errors_.push_back(w.file + ": " + w.obj + ": " + (field.empty() ? "-" : field) + ": " + msg);
    }

    std::string rel(const std::string& sub) const { return dir_ + "/" + sub; }

    // ---- files --------------------------------------------------------------------------
    // Reads and parses a file once; null (with one error line) when it cannot.
    const json* parseFile(const std::string& path, bool mustExist = true) {
        auto it = parsed_.find(path);
        if (it != parsed_.end()) return it->second.get();
        auto& slot = parsed_[path];
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            if (mustExist) error({path}, "", "cannot read the file");
            return nullptr;
        }
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        try {
            slot = std::make_unique<json>(json::parse(text, nullptr, true, true));
        } catch (const json::parse_error& ex) {
            size_t byte = ex.byte == 0 ? 0 : std::min<size_t>(ex.byte - 1, text.size());
            int line = 1, col = 1;
            for (size_t i = 0; i < byte; ++i) {
                if (text[i] == '\n') { ++line; col = 1; } else { ++col; }
            }
            std::string why = ex.what();
            auto p = why.find(": ", why.find("parse error"));
            why = p == std::string::npos ? std::string("syntax error") : why.substr(p + 2);
            error({path}, "", "malformed JSON at line " + std::to_string(line) + ", column " + std::to_string(col) + ": " + why);
        } catch (const std::exception& ex) {
            error({path}, "", std::string("malformed JSON: ") + ex.what());
        }
        return slot.get();
    }

    // Names (file stems) of the files with `ext` in a content folder, sorted.
    std::vector<std::string> listDir(const std::string& sub, const std::string& ext) const {
        std::vector<std::string> out;
        std::error_code ec;
        fs::directory_iterator it(rel(sub), ec), end;
        for (; !ec && it != end; it.increment(ec)) {
            std::error_code ec2;
            if (!it->is_regular_file(ec2)) continue;
            const fs::path& p = it->path();
            if (p.extension() == ext) out.push_back(ext == ".svg" ? p.filename().string() : p.stem().string());
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    // ---- typed readers ------------------------------------------------------------------
    bool checkObject(const json& j, const Where& w, const std::string& field) {
        if (j.is_object()) return true;
        error(w, field, "expected an object, got " + typeName(j));
        return false;
    }
    void checkKeys(const json& j, std::initializer_list<const char*> allowed, const Where& w, const std::string& prefix) {
        for (auto it = j.begin(); it != j.end(); ++it) {
            bool ok = false;
            for (const char* a : allowed) ok = ok || it.key() == a;
            if (!ok) error(w, prefix + it.key(), "unknown key");
        }
    }
    static const json* get(const json& j, const char* key) {
        auto it = j.find(key);
        return it == j.end() ? nullptr : &*it;
    }
    bool readNum(const json& o, const char* key, float& out, const Where& w, const std::string& prefix) {
        const json* v = get(o, key);
        if (!v) return false;
        if (!v->is_number()) { error(w, prefix + key, "expected a number, got " + typeName(*v)); return false; }
        out = toFloat(*v);
        return true;
    }
    bool readInt(const json& o, const char* key, int& out, const Where& w, const std::string& prefix) {
        const json* v = get(o, key);
        if (!v) return false;
        if (!v->is_number_integer() && !v->is_number_unsigned()) {
            error(w, prefix + key, "expected an integer, got " + typeName(*v));
            return false;
        }
        if (!toInt(*v, out)) { error(w, prefix + key, "integer out of range"); return false; }
        return true;
    }
    bool readBool(const json& o, const char* key, bool& out, const Where& w, const std::string& prefix) {
        const json* v = get(o, key);
        if (!v) return false;
        if (!v->is_boolean()) { error(w, prefix + key, "expected a bool, got " + typeName(*v)); return false; }
        out = v->get<bool>();
        return true;
    }
    bool readStr(const json& o, const char* key, std::string& out, const Where& w, const std::string& prefix) {
        const json* v = get(o, key);
        if (!v) return false;
        if (!v->is_string()) { error(w, prefix + key, "expected a string, got " + typeName(*v)); return false; }
        out = v->get<std::string>();
        return true;
    }
    // An array of `minN`..`maxN` numbers.
    bool numbers(const json& v, size_t minN, size_t maxN, float* out, const Where& w, const std::string& field) {
        bool ok = v.is_array() && v.size() >= minN && v.size() <= maxN;
        if (ok)
            for (const auto& x : v) ok = ok && x.is_number();
        if (!ok) {
            std::string want = minN == maxN ? std::to_string(minN) : std::to_string(minN) + " to " + std::to_string(maxN);
            error(w, field, "expected an array of " + want + " numbers");
            return false;
        }
        for (size_t i = 0; i < v.size(); ++i) out[i] = toFloat(v[i]);
        return true;
    }
    bool readVec2(const json& o, const char* key, Vec2& out, const Where& w, const std::string& prefix) {
        const json* v = get(o, key);
        float f[2];
        if (!v || !numbers(*v, 2, 2, f, w, prefix + key)) return false;
        out = {f[0], f[1]};
        return true;
    }
    bool readVec3(const json& o, const char* key, Vec3& out, const Where& w, const std::string& prefix, float z = 0) {
        const json* v = get(o, key);
        float f[3] = {0, 0, z};
        if (!v || !numbers(*v, 2, 3, f, w, prefix + key)) return false;
        out = {f[0], f[1], f[2]};
        return true;
    }
    bool readColor(const json& o, const char* key, Color& out, const Where& w, const std::string& prefix) {
        const json* v = get(o, key);
        float f[4] = {1, 1, 1, 1};
        if (!v || !numbers(*v, 3, 4, f, w, prefix + key)) return false;
        out = {f[0], f[1], f[2], f[3]};
        return true;
    }
    bool readArt(const json& o, const char* key, std::string& out, const Where& w, const std::string& prefix) {
        if (!readStr(o, key, out, w, prefix)) return false;
        if (!out.empty() && !art_.count(out)) error(w, prefix + key, "no art file " + quote(out) + " in art/");
        return true;
    }
    bool readSound(const json& o, const char* key, SoundClip& out, const Where& w, const std::string& prefix) {
        std::string name;
        if (!readStr(o, key, name, w, prefix)) return false;
        out = soundClip(name, w, prefix + key);
        return true;
    }
    SoundClip soundClip(const std::string& name, const Where& w, const std::string& field) {
        auto it = sounds_.find(name);
        if (it == sounds_.end()) {
            error(w, field, "no sound recipe " + quote(name));
            return SoundClip{};
        }
        return SoundClip{it->second, name};
    }

    // ---- build list and tags ---------------------------------------------------------------
    void loadBuildList() {
        const std::string f = rel("build.json");
        const json* j = parseFile(f);
        if (!j) return;
        Where w{f};
        if (!checkObject(*j, w, "")) return;
        checkKeys(*j, {"scenes"}, w, "");
        const json* s = get(*j, "scenes");
        if (!s) { error(w, "scenes", "missing field"); return; }
        if (!s->is_array()) { error(w, "scenes", "expected an array, got " + typeName(*s)); return; }
        std::vector<std::string> names;
        for (size_t i = 0; i < s->size(); ++i) {
            if (!(*s)[i].is_string()) { error(w, "scenes[" + std::to_string(i) + "]", "expected a string"); continue; }
            names.push_back((*s)[i].get<std::string>());
        }
        e_.setBuildList(std::move(names));
    }

    void loadTags() {
        tags_.insert("Untagged");
        const std::string f = rel("tags.json");
        const json* j = parseFile(f);
        if (!j) return;
        Where w{f};
        if (!checkObject(*j, w, "")) return;
        checkKeys(*j, {"tags"}, w, "");
        const json* t = get(*j, "tags");
        if (!t) { error(w, "tags", "missing field"); return; }
        if (!t->is_array()) { error(w, "tags", "expected an array, got " + typeName(*t)); return; }
        for (size_t i = 0; i < t->size(); ++i) {
            if (!(*t)[i].is_string()) { error(w, "tags[" + std::to_string(i) + "]", "expected a string"); continue; }
            tags_.insert((*t)[i].get<std::string>());
        }
    }

    void listArt() {
        for (auto& a : listDir("art", ".svg")) art_.insert(a);
    }

    // ---- sound recipes ---------------------------------------------------------------------
    static bool parseWave(const std::string& s, SoundPart::Wave& w) {
        static const std::pair<const char*, SoundPart::Wave> waves[] = {
            {"sine", SoundPart::Sine}, {"square", SoundPart::Square}, {"triangle", SoundPart::Triangle},
            {"saw", SoundPart::Saw}, {"noise", SoundPart::Noise}};
        for (auto& [n, v] : waves)
            if (s == n) { w = v; return true; }
        return false;
    }
    // "C4", "F#3", "Bb2" -> Hz (A4 = 440); false when not a note.
    static bool noteFreq(const std::string& n, float& hz) {
        static const int semis[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G from C
        if (n.size() < 2 || n[0] < 'A' || n[0] > 'G') return false;
        int semi = semis[n[0] - 'A'];
        size_t i = 1;
        if (n[i] == '#') { ++semi; ++i; } else if (n[i] == 'b') { --semi; ++i; }
        if (i >= n.size()) return false;
        bool neg = false;
        if (n[i] == '-') { neg = true; ++i; }
        if (i >= n.size() || i + 2 < n.size()) return false;
        int oct = 0;
        for (; i < n.size(); ++i) {
            if (n[i] < '0' || n[i] > '9') return false;
            oct = oct * 10 + (n[i] - '0');
        }
        if (neg) oct = -oct;
        const int midi = (oct + 1) * 12 + semi;
        hz = 440.f * std::pow(2.f, (midi - 69) / 12.f);
        return true;
    }
    bool readPart(const json& p, SoundPart& part, const Where& w, const std::string& pre) {
        if (!checkObject(p, w, pre.substr(0, pre.size() - 1))) return false;
        checkKeys(p, {"wave", "freq", "freqEnd", "start", "duration", "attack", "release", "gain"}, w, pre);
        std::string wave;
        if (!readStr(p, "wave", wave, w, pre)) {
            if (!get(p, "wave")) error(w, pre + "wave", "missing field");
        } else if (!parseWave(wave, part.wave)) {
            error(w, pre + "wave", "unknown wave " + quote(wave) + " (sine, square, triangle, saw, noise)");
        }
        readNum(p, "freq", part.freq, w, pre);
        readNum(p, "freqEnd", part.freqEnd, w, pre);
        readNum(p, "start", part.start, w, pre);
        readNum(p, "duration", part.duration, w, pre);
        readNum(p, "attack", part.attack, w, pre);
        readNum(p, "release", part.release, w, pre);
        readNum(p, "gain", part.gain, w, pre);
        if (part.start < 0) error(w, pre + "start", "must not be negative");
        if (!(part.duration > 0)) error(w, pre + "duration", "must be above 0");
        if (part.attack < 0) error(w, pre + "attack", "must not be negative");
        if (part.release < 0) error(w, pre + "release", "must not be negative");
        if (part.wave != SoundPart::Noise && !(part.freq > 0)) error(w, pre + "freq", "must be above 0");
        return true;
    }
    void loadSound(const std::string& name, const std::string& f, bool registerClip) {
        const json* j = parseFile(f);
        if (!j) return;
        Where w{f};
        if (!checkObject(*j, w, "")) return;
        checkKeys(*j, {"volume", "loop", "parts", "sequences"}, w, "");
        SoundRecipe r;
        r.name = name;
        readNum(*j, "volume", r.volume, w, "");
        readBool(*j, "loop", r.loop, w, "");
        if (const json* parts = get(*j, "parts")) {
            if (!parts->is_array()) error(w, "parts", "expected an array, got " + typeName(*parts));
            else
                for (size_t i = 0; i < parts->size(); ++i) {
                    SoundPart p;
                    if (readPart((*parts)[i], p, w, "parts[" + std::to_string(i) + "].")) r.parts.push_back(p);
                }
        }
        if (const json* seqs = get(*j, "sequences")) {
            if (!seqs->is_array()) error(w, "sequences", "expected an array, got " + typeName(*seqs));
            else
                for (size_t i = 0; i < seqs->size(); ++i) readSequence((*seqs)[i], r, w, "sequences[" + std::to_string(i) + "].");
        }
        if (r.parts.empty()) error(w, "parts", "the recipe makes no sound");
        int id = -1;
        if (registerClip || e_.audio().clipId(name) < 0) id = e_.audio().addClip(r);
        else id = e_.audio().clipId(name);
        sounds_[name] = id;
    }
    void readSequence(const json& s, SoundRecipe& r, const Where& w, const std::string& pre) {
        if (!checkObject(s, w, pre.substr(0, pre.size() - 1))) return;
        checkKeys(s, {"wave", "bpm", "start", "gain", "notes", "attack", "release"}, w, pre);
        SoundPart base;
        std::string wave;
        if (!readStr(s, "wave", wave, w, pre)) {
            if (!get(s, "wave")) error(w, pre + "wave", "missing field");
        } else if (!parseWave(wave, base.wave)) {
            error(w, pre + "wave", "unknown wave " + quote(wave) + " (sine, square, triangle, saw, noise)");
        }
        float bpm = 120;
        readNum(s, "bpm", bpm, w, pre);
        if (!(bpm > 0)) { error(w, pre + "bpm", "must be above 0"); return; }
        readNum(s, "start", base.start, w, pre);
        readNum(s, "gain", base.gain, w, pre);
        readNum(s, "attack", base.attack, w, pre);
        readNum(s, "release", base.release, w, pre);
        std::string notes;
        if (!readStr(s, "notes", notes, w, pre)) {
            if (!get(s, "notes")) error(w, pre + "notes", "missing field");
            return;
        }
        const float beat = 60.f / bpm;
        float t = base.start;
        std::istringstream in(notes);
        std::string tok;
        while (in >> tok) {
            auto colon = tok.find(':');
            std::string note = tok.substr(0, colon);
            float beats = 1;
            if (colon != std::string::npos) {
                const std::string b = tok.substr(colon + 1);
                char* end = nullptr;
                beats = std::strtof(b.c_str(), &end);
                if (b.empty() || *end != '\0' || !(beats > 0)) {
                    error(w, pre + "notes", "bad note length in " + quote(tok) + " (NAME:BEATS)");
                    continue;
                }
            }
            if (note != "-") {
                SoundPart p = base;
                if (!noteFreq(note, p.freq)) {
                    error(w, pre + "notes", "unknown note " + quote(note) + " in " + quote(tok));
                } else {
                    p.start = t;
                    p.duration = beats * beat;
                    r.parts.push_back(p);
                }
            }
            t += beats * beat;
        }
    }
    void loadSounds() {
        for (auto& n : listDir("sound", ".json")) loadSound(n, rel("sound/" + n + ".json"), true);
    }

    // ---- controllers ---------------------------------------------------------------------
    static bool parseProperty(const std::string& s, AnimProperty& p) {
        static const std::pair<const char*, AnimProperty> props[] = {
            {"x", AnimProperty::PositionX}, {"y", AnimProperty::PositionY}, {"rotation", AnimProperty::Rotation},
            {"scaleX", AnimProperty::ScaleX}, {"scaleY", AnimProperty::ScaleY}, {"active", AnimProperty::Active},
            {"r", AnimProperty::ColorR}, {"g", AnimProperty::ColorG}, {"b", AnimProperty::ColorB},
            {"alpha", AnimProperty::Alpha}, {"fill", AnimProperty::Fill}};
        for (auto& [n, v] : props)
            if (s == n) { p = v; return true; }
        return false;
    }
    std::shared_ptr<Controller> parseController(const std::string& name, const std::string& f) {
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
        if (states && states->is_array() && c->states.empty()) error(w, "states", "no states");
        std::string def;
        if (readStr(*j, "default", def, w, "")) {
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
    void readState(const json& s, Controller& c, const Where& w, const std::string& at) {
        if (!checkObject(s, w, at)) return;
        const std::string pre = at + ".";
        checkKeys(s, {"name", "loop", "speed", "clip"}, w, pre);
        AnimState st;
        if (!readStr(s, "name", st.name, w, pre)) {
            if (!get(s, "name")) error(w, pre + "name", "missing field");
            return;
        }
        if (c.findState(st.name) >= 0) error(w, pre + "name", "a second state " + quote(st.name));
        readBool(s, "loop", st.loop, w, pre);
        readNum(s, "speed", st.speed, w, pre);
        if (st.speed < 0) { error(w, pre + "speed", "must not be negative"); st.speed = 0; }
        if (const json* cj = get(s, "clip")) {
            if (checkObject(*cj, w, pre + "clip")) st.clip = readClip(*cj, st.name, w, pre + "clip.");
        }
        c.states.push_back(std::move(st));
    }
    std::shared_ptr<const Clip> readClip(const json& j, const std::string& name, const Where& w, const std::string& pre) {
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
                    bool ok = true;
                    for (size_t k = 0; k < keys->size() && ok; ++k) {
                        float tv[2];
                        const std::string kat = at + ".keys[" + std::to_string(k) + "]";
                        if (!numbers((*keys)[k], 2, 2, tv, w, kat)) { ok = false; break; }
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
                    bool ok = true;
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
    void readTransition(const json& t, Controller& c, const Where& w, const std::string& at) {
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
        if (readStr(t, "trigger", tr.trigger, w, pre) &&
            std::find(c.triggers.begin(), c.triggers.end(), tr.trigger) == c.triggers.end()) {
            error(w, pre + "trigger", "no trigger " + quote(tr.trigger) + " in triggers");
            ok = false;
        }
        readBool(t, "atEnd", tr.atEnd, w, pre);
        if (tr.trigger.empty() && !tr.atEnd) {
            error(w, pre.substr(0, pre.size() - 1), "a transition needs a trigger, atEnd or both");
            ok = false;
        }
        if (ok) c.transitions.push_back(std::move(tr));
    }
    void loadControllers(bool registerAll) {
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

    // ---- objects, templates, scenes ---------------------------------------------------------
    // A reference that can only be resolved once the whole plan exists.
    struct PendingRef {
        int node;
        int script, field, item;  // script field (item -1 for a single reference) ...
        int listener = -1;        // ... or a click listener of the node's button
        std::string path;
        Where where;
        std::string fieldName;
    };
    struct Expansion {
        Plan* plan;
        std::vector<PendingRef> refs;
        std::vector<std::pair<int, Where>> ownNodes;  // nodes written in this plan's files
        std::vector<std::string> includeStack;
    };

    // Walks "A/B" from node n; -1 when nothing is there.
    static int walk(const Plan& p, int n, const std::string& path) {
        size_t pos = 0;
        while (n >= 0 && pos <= path.size()) {
            size_t slash = path.find('/', pos);
            std::string seg = path.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
            if (seg.empty()) return -1;
            int found = -1;
            for (int c : p.nodes[n].children)
                if (p.nodes[c].name == seg) { found = c; break; }
            n = found;
            if (slash == std::string::npos) break;
            pos = slash + 1;
        }
        return n;
    }
    static int resolvePath(const Plan& p, int from, const std::string& path) {
        if (path == ".") return from;
        if (path.empty()) return -1;
        if (path[0] != '/') return walk(p, from, path);
        std::string rest = path.substr(1);
        if (p.isTemplate) {
            if (p.nodes.empty()) return -1;
            if (rest.empty()) return 0;
            int r = walk(p, 0, rest);
            if (r < 0) {  // also accept paths that spell out the template root's own name
                const std::string& root = p.nodes[0].name;
                if (rest == root) return 0;
                if (rest.compare(0, root.size() + 1, root + "/") == 0) r = walk(p, 0, rest.substr(root.size() + 1));
            }
            return r;
        }
        size_t slash = rest.find('/');
        std::string first = rest.substr(0, slash);
        for (int r : p.roots)
            if (p.nodes[r].name == first) return slash == std::string::npos ? r : walk(p, r, rest.substr(slash + 1));
        return -1;
    }

    // Splices the objects of list `arr` (with includes) under `parent`.
    void expandList(Expansion& x, const json& arr, int parent, const Where& w, const std::string& field) {
        if (!arr.is_array()) {
            error(w, field, "expected an array, got " + typeName(arr));
            return;
        }
        const std::string parentPath = w.obj == "-" ? std::string() : w.obj;
        for (size_t i = 0; i < arr.size(); ++i) {
            const json& item = arr[i];
            const std::string at = field + "[" + std::to_string(i) + "]";
            if (item.is_object() && item.contains("include")) {
                checkKeys(item, {"include"}, w, at + ".");
                std::string inc;
                if (!readStr(item, "include", inc, w, at + ".")) continue;
                const std::string f = rel("scenes/" + inc);
                if (x.includeStack.size() >= kMaxIncludeDepth) {
                    error(w, at + ".include", "includes nested deeper than " + std::to_string(kMaxIncludeDepth));
                    continue;
                }
                if (std::find(x.includeStack.begin(), x.includeStack.end(), f) != x.includeStack.end()) {
                    error(w, at + ".include", "include cycle through " + quote(inc));
                    continue;
                }
                const json* j = parseFile(f);
                if (!j) continue;
                x.includeStack.push_back(f);
                expandList(x, *j, parent, Where{f, w.obj}, "objects");
                x.includeStack.pop_back();
                continue;
            }
            expandObject(x, item, parent, w.file, parentPath, at);
        }
    }

    // Appends one OBJECT (and its subtree); returns its node index or -1.
    int expandObject(Expansion& x, const json& j, int parent, const std::string& file, const std::string& parentPath,
                     const std::string& at) {
        Plan& p = *x.plan;
        if (!j.is_object()) {
            error(Where{file, parentPath.empty() ? "-" : parentPath}, at, "expected an object, got " + typeName(j));
            return -1;
        }
        int depth = 0;
        for (int a = parent; a >= 0; a = p.nodes[a].parent) ++depth;
        if (depth >= kMaxObjectDepth) {
            error(Where{file, parentPath}, at, "objects nested deeper than " + std::to_string(kMaxObjectDepth));
            return -1;
        }
        std::string name;
        const json* nj = get(j, "name");
        if (nj && nj->is_string()) name = nj->get<std::string>();
        Where w{file, parentPath + "/" + (name.empty() ? "?" : name)};
        if (!nj) error(w, "name", "missing field");
        else if (!nj->is_string()) error(w, "name", "expected a string, got " + typeName(*nj));
        checkKeys(j, {"name", "tag", "active", "position", "rotation", "scale", "template", "sprite", "body", "colliders",
                      "animator", "audio", "camera", "canvas", "rect", "text", "image", "button", "slider", "scripts",
                      "children"},
                  w, "");

        int idx = -1;
        std::string tname;
        if (readStr(j, "template", tname, w, "")) {
            const Plan* t = templatePlan(tname, w);
            if (t && !t->nodes.empty()) {
                idx = static_cast<int>(p.nodes.size());
                for (const NodePlan& n : t->nodes) {
                    NodePlan c = n;
                    c.parent = n.parent < 0 ? parent : n.parent + idx;
                    for (int& ch : c.children) ch += idx;
                    for (auto& s : c.scripts)
                        for (auto& f : s.fields) {
                            if (f.ref >= 0) f.ref += idx;
                            for (int& r : f.refs)
                                if (r >= 0) r += idx;
                        }
                    if (c.button)
                        for (auto& l : c.button->listeners)
                            if (l.target >= 0) l.target += idx;
                    p.nodes.push_back(std::move(c));
                }
            }
        }
        if (idx < 0) {
            idx = static_cast<int>(p.nodes.size());
            p.nodes.emplace_back();
            p.nodes.back().parent = parent;
            p.nodes.back().name = name;
        }
        if (parent >= 0) p.nodes[parent].children.push_back(idx);
        else p.roots.push_back(idx);
        x.ownNodes.push_back({idx, w});
        if (nj && nj->is_string()) p.nodes[idx].name = name;

        // Note: p.nodes may grow below (children); take the node by index each time.
        auto node = [&]() -> NodePlan& { return p.nodes[idx]; };
        std::string tag;
        if (readStr(j, "tag", tag, w, "")) {
            if (!tags_.count(tag)) error(w, "tag", "unknown tag " + quote(tag) + " (not in tags.json)");
            node().tag = tag;
        }
        readBool(j, "active", node().active, w, "");
        {
            Vec3 pos = node().position;
            if (readVec3(j, "position", pos, w, "", node().position.z)) node().position = pos;
        }
        readNum(j, "rotation", node().rotation, w, "");
        if (const json* s = get(j, "scale")) {
            float f[3] = {1, 1, node().scale.z};
            if (numbers(*s, 2, 3, f, w, "scale")) node().scale = {f[0], f[1], f[2]};
        }
        readComponents(x, j, idx, w);
        if (const json* ch = get(j, "children")) expandList(x, *ch, idx, w, "children");
        return idx;
    }

    void readComponents(Expansion& x, const json& j, int idx, const Where& w) {
        Plan& p = *x.plan;
        auto node = [&]() -> NodePlan& { return p.nodes[idx]; };
        if (const json* c = get(j, "sprite"); c && checkObject(*c, w, "sprite")) {
            checkKeys(*c, {"art", "size", "order", "color", "enabled"}, w, "sprite.");
            content::SpritePlan s = node().sprite.value_or(content::SpritePlan{});
            readArt(*c, "art", s.art, w, "sprite.");
            readVec2(*c, "size", s.size, w, "sprite.");
            readInt(*c, "order", s.order, w, "sprite.");
            readColor(*c, "color", s.color, w, "sprite.");
            readBool(*c, "enabled", s.enabled, w, "sprite.");
            node().sprite = s;
        }
        if (const json* c = get(j, "body"); c && checkObject(*c, w, "body")) {
            checkKeys(*c, {"kinematic", "gravityScale", "freezeX"}, w, "body.");
            content::BodyPlan b = node().body.value_or(content::BodyPlan{});
            readBool(*c, "kinematic", b.kinematic, w, "body.");
            readNum(*c, "gravityScale", b.gravityScale, w, "body.");
            readBool(*c, "freezeX", b.freezeX, w, "body.");
            node().body = b;
        }
        if (const json* cs = get(j, "colliders")) {
            if (!cs->is_array()) error(w, "colliders", "expected an array, got " + typeName(*cs));
            else {
                node().colliders.clear();
                for (size_t i = 0; i < cs->size(); ++i) {
                    const std::string pre = "colliders[" + std::to_string(i) + "].";
                    const json& c = (*cs)[i];
                    if (!checkObject(c, w, pre.substr(0, pre.size() - 1))) continue;
                    checkKeys(c, {"circle", "box", "offset", "trigger", "enabled"}, w, pre);
                    content::ColliderPlan cp;
                    readNum(c, "circle", cp.radius, w, pre);
                    readVec2(c, "box", cp.size, w, pre);
                    const bool box = get(c, "box") != nullptr;
                    if (box == (get(c, "circle") != nullptr)) {
                        error(w, pre.substr(0, pre.size() - 1), "a collider needs exactly one of circle or box");
                        continue;
                    }
                    cp.shape = box ? Collider::Box : Collider::Circle;
                    readVec2(c, "offset", cp.offset, w, pre);
                    readBool(c, "trigger", cp.trigger, w, pre);
                    readBool(c, "enabled", cp.enabled, w, pre);
                    node().colliders.push_back(cp);
                }
            }
        }
        if (const json* c = get(j, "animator"); c && checkObject(*c, w, "animator")) {
            checkKeys(*c, {"controller", "rootMotion", "unscaled"}, w, "animator.");
            content::AnimPlan a = node().animator.value_or(content::AnimPlan{});
            std::string cname;
            if (readStr(*c, "controller", cname, w, "animator.")) {
                auto it = controllers_.find(cname);
                if (it == controllers_.end()) error(w, "animator.controller", "no controller " + quote(cname) + " in anims/");
                else a.controller = it->second;
            } else if (!get(*c, "controller") && !a.controller) {
                error(w, "animator.controller", "missing field");
            }
            readBool(*c, "rootMotion", a.rootMotion, w, "animator.");
            readBool(*c, "unscaled", a.unscaled, w, "animator.");
            if (a.controller) node().animator = a;
        }
        if (const json* c = get(j, "audio"); c && checkObject(*c, w, "audio")) {
            checkKeys(*c, {"clip", "volume", "loop", "playOnActivate", "enabled"}, w, "audio.");
            content::AudioPlan a = node().audio.value_or(content::AudioPlan{});
            readSound(*c, "clip", a.clip, w, "audio.");
            readNum(*c, "volume", a.volume, w, "audio.");
            readBool(*c, "loop", a.loop, w, "audio.");
            readBool(*c, "playOnActivate", a.playOnActivate, w, "audio.");
            readBool(*c, "enabled", a.enabled, w, "audio.");
            node().audio = a;
        }
        if (const json* c = get(j, "camera"); c && checkObject(*c, w, "camera")) {
            checkKeys(*c, {"size", "background"}, w, "camera.");
            content::CameraPlan cp = node().camera.value_or(content::CameraPlan{});
            readNum(*c, "size", cp.size, w, "camera.");
            readColor(*c, "background", cp.background, w, "camera.");
            node().camera = cp;
        }
        if (const json* c = get(j, "canvas"); c && checkObject(*c, w, "canvas")) {
            checkKeys(*c, {"order"}, w, "canvas.");
            content::CanvasPlan cp = node().canvas.value_or(content::CanvasPlan{});
            readInt(*c, "order", cp.order, w, "canvas.");
            node().canvas = cp;
        }
        if (const json* c = get(j, "rect"); c && checkObject(*c, w, "rect")) {
            checkKeys(*c, {"anchor", "pivot", "size", "position", "blocksInput"}, w, "rect.");
            content::RectPlan r = node().rect.value_or(content::RectPlan{});
            readVec2(*c, "anchor", r.anchor, w, "rect.");
            readVec2(*c, "pivot", r.pivot, w, "rect.");
            readVec2(*c, "size", r.size, w, "rect.");
            readVec2(*c, "position", r.position, w, "rect.");
            readBool(*c, "blocksInput", r.blocksInput, w, "rect.");
            node().rect = r;
        }
        if (const json* c = get(j, "text"); c && checkObject(*c, w, "text")) {
            checkKeys(*c, {"text", "size", "color", "align", "bold", "outline", "enabled", "wrap"}, w, "text.");
            content::TextPlan t = node().text.value_or(content::TextPlan{});
            readStr(*c, "text", t.text, w, "text.");
            readNum(*c, "size", t.size, w, "text.");
            readColor(*c, "color", t.color, w, "text.");
            std::string align;
            if (readStr(*c, "align", align, w, "text.")) {
                if (align == "left") t.align = -1;
                else if (align == "center") t.align = 0;
                else if (align == "right") t.align = 1;
                else error(w, "text.align", "unknown alignment " + quote(align) + " (left, center, right)");
            }
            readBool(*c, "bold", t.bold, w, "text.");
            readBool(*c, "outline", t.outline, w, "text.");
            readBool(*c, "enabled", t.enabled, w, "text.");
            readBool(*c, "wrap", t.wrap, w, "text.");
            node().text = t;
        }
        if (const json* c = get(j, "image"); c && checkObject(*c, w, "image")) {
            checkKeys(*c, {"art", "color", "fill", "enabled", "order"}, w, "image.");
            content::ImagePlan im = node().image.value_or(content::ImagePlan{});
            readArt(*c, "art", im.art, w, "image.");
            readColor(*c, "color", im.color, w, "image.");
            readNum(*c, "fill", im.fill, w, "image.");
            readBool(*c, "enabled", im.enabled, w, "image.");
            readInt(*c, "order", im.order, w, "image.");
            node().image = im;
        }
        if (const json* c = get(j, "button"); c && checkObject(*c, w, "button")) {
            checkKeys(*c, {"interactable", "confirm", "back", "onClick"}, w, "button.");
            content::ButtonPlan b = node().button.value_or(content::ButtonPlan{});
            readBool(*c, "interactable", b.interactable, w, "button.");
            readBool(*c, "confirm", b.confirm, w, "button.");
            readBool(*c, "back", b.back, w, "button.");
            if (const json* oc = get(*c, "onClick")) {
                if (!oc->is_array()) error(w, "button.onClick", "expected an array, got " + typeName(*oc));
                else
                    for (size_t i = 0; i < oc->size(); ++i) {
                        const std::string pre = "button.onClick[" + std::to_string(i) + "].";
                        const json& l = (*oc)[i];
                        if (!checkObject(l, w, pre.substr(0, pre.size() - 1))) continue;
                        checkKeys(l, {"target", "method"}, w, pre);
                        std::string target;
                        content::ListenerPlan lp;
                        bool ok = readStr(l, "target", target, w, pre);
                        if (!ok && !get(l, "target")) error(w, pre + "target", "missing field");
                        if (!readStr(l, "method", lp.method, w, pre)) {
                            if (!get(l, "method")) error(w, pre + "method", "missing field");
                            ok = false;
                        }
                        if (!ok) continue;
                        PendingRef r{idx, -1, -1, -1, static_cast<int>(b.listeners.size()), target, w, pre + "target"};
                        x.refs.push_back(std::move(r));
                        b.listeners.push_back(std::move(lp));
                    }
            }
            node().button = std::move(b);
        }
        if (const json* c = get(j, "slider"); c && checkObject(*c, w, "slider")) {
            checkKeys(*c, {"value"}, w, "slider.");
            content::SliderPlan s = node().slider.value_or(content::SliderPlan{});
            readNum(*c, "value", s.value, w, "slider.");
            node().slider = s;
        }
        if (const json* ss = get(j, "scripts")) {
            if (!ss->is_array()) error(w, "scripts", "expected an array, got " + typeName(*ss));
            else
                for (size_t i = 0; i < ss->size(); ++i) readScript(x, (*ss)[i], idx, w, "scripts[" + std::to_string(i) + "]");
        }
    }

    void readScript(Expansion& x, const json& s, int idx, const Where& w, const std::string& at) {
        if (!checkObject(s, w, at)) return;
        checkKeys(s, {"class", "fields"}, w, at + ".");
        std::string cls;
        if (!readStr(s, "class", cls, w, at + ".")) {
            if (!get(s, "class")) error(w, at + ".class", "missing field");
            return;
        }
        const ClassInfo* info = Registry::instance().find(cls);
        if (!info) {
            error(w, at + ".class", "unknown script class " + quote(cls));
            return;
        }
        Plan& p = *x.plan;
        const int si = static_cast<int>(p.nodes[idx].scripts.size());
        content::ScriptPlan sp;
        sp.cls = info;
        if (const json* fs = get(s, "fields")) {
            if (!fs->is_object()) error(w, at + ".fields", "expected an object, got " + typeName(*fs));
            else
                for (auto it = fs->begin(); it != fs->end(); ++it) {
                    const std::string fat = at + ".fields." + it.key();
                    auto fi = info->fields.find(it.key());
                    if (fi == info->fields.end()) {
                        error(w, fat, "no field " + quote(it.key()) + " in " + cls);
                        continue;
                    }
                    content::FieldPlan f;
                    f.info = &fi->second;
                    f.kind = fi->second.kind;
                    if (readField(x, *it, f, idx, si, static_cast<int>(sp.fields.size()), w, fat)) sp.fields.push_back(std::move(f));
                }
        }
        p.nodes[idx].scripts.push_back(std::move(sp));
    }

    bool readField(Expansion& x, const json& v, content::FieldPlan& f, int idx, int si, int fi, const Where& w,
                   const std::string& at) {
        auto wrong = [&](const char* want) {
            error(w, at, std::string("expected ") + want + ", got " + typeName(v));
            return false;
        };
        float n[3] = {0, 0, 0};
        switch (f.kind) {
            case FieldKind::Float:
                if (!v.is_number()) return wrong("a number");
                f.value = toFloat(v);
                return true;
            case FieldKind::Int:
                if (!v.is_number_integer() && !v.is_number_unsigned()) return wrong("an integer");
                {
                    int i = 0;
                    if (!toInt(v, i)) { error(w, at, "integer out of range"); return false; }
                    f.value = i;
                }
                return true;
            case FieldKind::Bool:
                if (!v.is_boolean()) return wrong("a bool");
                f.value = v.get<bool>();
                return true;
            case FieldKind::String:
                if (!v.is_string()) return wrong("a string");
                f.value = v.get<std::string>();
                return true;
            case FieldKind::Vec2:
                if (!numbers(v, 2, 2, n, w, at)) return false;
                f.value = Vec2{n[0], n[1]};
                return true;
            case FieldKind::Vec3:
                if (!numbers(v, 2, 3, n, w, at)) return false;
                f.value = Vec3{n[0], n[1], n[2]};
                return true;
            case FieldKind::Object:
                f.value = ObjRef();
                if (v.is_null()) return true;
                if (!v.is_string()) return wrong("an object path or null");
                x.refs.push_back({idx, si, fi, -1, -1, v.get<std::string>(), w, at});
                return true;
            case FieldKind::ObjectList:
                f.value = std::vector<ObjRef>();
                if (!v.is_array()) return wrong("an array of object paths");
                f.refs.assign(v.size(), -1);
                for (size_t i = 0; i < v.size(); ++i) {
                    if (v[i].is_null()) continue;
                    if (!v[i].is_string()) {
                        error(w, at + "[" + std::to_string(i) + "]", "expected an object path or null, got " + typeName(v[i]));
                        continue;
                    }
                    x.refs.push_back({idx, si, fi, static_cast<int>(i), -1, v[i].get<std::string>(), w,
                                      at + "[" + std::to_string(i) + "]"});
                }
                return true;
            case FieldKind::Template: {
                if (v.is_null()) { f.value = TemplateRef{}; return true; }
                if (!v.is_string()) return wrong("a template name");
                const std::string name = v.get<std::string>();
                if (!templateNames_.count(name)) error(w, at, "no template " + quote(name) + " in templates/");
                f.value = TemplateRef{nullptr, name};
                return true;
            }
            case FieldKind::Sound: {
                if (v.is_null()) { f.value = SoundClip{}; return true; }
                if (!v.is_string()) return wrong("a sound recipe name");
                f.value = soundClip(v.get<std::string>(), w, at);
                return true;
            }
            case FieldKind::PoolList: {
                if (!v.is_array()) return wrong("an array of pools");
                std::vector<PoolEntry> pools;
                for (size_t i = 0; i < v.size(); ++i) {
                    const std::string pat = at + "[" + std::to_string(i) + "]";
                    const json& e = v[i];
                    if (!checkObject(e, w, pat)) continue;
                    checkKeys(e, {"tag", "template", "size"}, w, pat + ".");
                    PoolEntry pe;
                    if (!readStr(e, "tag", pe.tag, w, pat + ".") && !get(e, "tag")) error(w, pat + ".tag", "missing field");
                    if (!readStr(e, "template", pe.templ.name, w, pat + ".")) {
                        if (!get(e, "template")) error(w, pat + ".template", "missing field");
                    } else if (!templateNames_.count(pe.templ.name)) {
                        error(w, pat + ".template", "no template " + quote(pe.templ.name) + " in templates/");
                    }
                    if (readInt(e, "size", pe.size, w, pat + ".") && pe.size < 0) error(w, pat + ".size", "must not be negative");
                    pools.push_back(std::move(pe));
                }
                f.value = std::move(pools);
                return true;
            }
        }
        return false;
    }

    // Resolves the plan's references and checks what needs the whole tree: event methods of
    // state machines, click methods, curve paths.
    void finish(Expansion& x) {
        Plan& p = *x.plan;
        for (PendingRef& r : x.refs) {
            const int to = resolvePath(p, r.node, r.path);
            if (to < 0) {
                error(r.where, r.fieldName, "no object at " + quote(r.path));
                continue;
            }
            NodePlan& n = p.nodes[r.node];
            if (r.listener >= 0) {
                content::ListenerPlan& l = n.button->listeners[r.listener];
                l.target = to;
                if (!hasMethod(p.nodes[to], l.method))
                    error(r.where, r.fieldName.substr(0, r.fieldName.size() - 6) + "method",
                          "no script of " + quote(r.path) + " registers " + quote(l.method));
                continue;
            }
            content::FieldPlan& f = n.scripts[r.script].fields[r.field];
            if (r.item < 0) f.ref = to;
            else f.refs[r.item] = to;
        }
        for (auto& [idx, w] : x.ownNodes) {
            const NodePlan& n = p.nodes[idx];
            if (!n.animator || !n.animator->controller) continue;
            const size_t first = errors_.size();
            const Controller& c = *n.animator->controller;
            for (const AnimState& st : c.states) {
                if (!st.clip) continue;
                for (const AnimEvent& ev : st.clip->events)
                    if (!hasMethod(n, ev.method))
                        error(w, "animator.controller",
                              "event " + quote(ev.method) + " of state " + quote(st.name) + " in " + c.name +
                                  ": no script of this object registers it");
                for (const Curve& cv : st.clip->curves)
                    if (!cv.path.empty() && walk(p, idx, cv.path) < 0)
                        error(w, "animator.controller",
                              "curve of state " + quote(st.name) + " in " + c.name + ": no child at " + quote(cv.path));
            }
            // One line per distinct problem (several curves or events often share one cause).
            for (size_t i = first; i < errors_.size(); ++i)
                for (size_t k = i + 1; k < errors_.size();)
                    if (errors_[k] == errors_[i]) errors_.erase(errors_.begin() + static_cast<long>(k));
                    else ++k;
        }
    }
    static bool hasMethod(const NodePlan& n, const std::string& m) {
        for (const auto& s : n.scripts)
            if (s.cls && s.cls->findMethod(m)) return true;
        return false;
    }

    // The expanded plan of a template (memoized); null when it cannot be had.
    const Plan* templatePlan(const std::string& name, const Where& w) {
        if (expanding_.count(name)) {
            error(w, "template", "template " + quote(name) + " contains itself");
            return nullptr;
        }
        if (auto it = templates_.find(name); it != templates_.end()) return it->second.get();
        if (!templateNames_.count(name)) {
            error(w, "template", "no template " + quote(name) + " in templates/");
            return nullptr;
        }
        return expandTemplate(name, rel("templates/" + name + ".json"));
    }
    const Plan* expandTemplate(const std::string& name, const std::string& f) {
        templates_[name] = nullptr;  // stays null when the file is unusable
        const json* j = parseFile(f);
        if (!j) return nullptr;
        expanding_.insert(name);  // a copy of itself inside is a cycle
        struct Done { std::set<std::string, std::less<>>& s; const std::string& n; ~Done() { s.erase(n); } } done{expanding_, name};
        auto plan = std::make_shared<Plan>();
        plan->name = name;
        plan->isTemplate = true;
        Expansion x{plan.get(), {}, {}, {f}};
        if (!j->is_object()) {
            error(Where{f}, "", "expected one object, got " + typeName(*j));
            return nullptr;
        }
        expandObject(x, *j, -1, f, "", "");
        finish(x);
        templates_[name] = plan;
        return plan.get();
    }
    void loadTemplates(bool registerAll) {
        for (auto& n : listDir("templates", ".json")) templateNames_.insert(n);
        for (auto& n : templateNames_) {
            const Where w{rel("templates/" + n + ".json")};
            if (!templates_.count(n)) expandTemplate(n, w.file);
            registerTemplate(n, registerAll);
        }
    }
    void registerTemplate(const std::string& n, bool force) {
        auto it = templates_.find(n);
        if (it == templates_.end() || !it->second) return;
        if (!force && e_.findTemplate(n)) return;
        std::shared_ptr<const Plan> plan = it->second;
        e_.addTemplate(n, [plan](Engine& e) -> GameObject* {
            auto objs = content::buildPlan(e, *plan);
            return objs.empty() ? nullptr : objs[0];
        });
    }

    void loadScene(const std::string& name, const std::string& f) {
        const json* j = parseFile(f);
        if (!j) return;
        Where w{f};
        if (!checkObject(*j, w, "")) return;
        checkKeys(*j, {"objects"}, w, "");
        const json* objs = get(*j, "objects");
        if (!objs) { error(w, "objects", "missing field"); return; }
        auto plan = std::make_shared<Plan>();
        plan->name = name;
        Expansion x{plan.get(), {}, {}, {f}};
        expandList(x, *objs, -1, w, "objects");
        finish(x);
        std::shared_ptr<const Plan> cp = plan;
        e_.registerScene(name, [cp](Engine& e) { content::buildPlan(e, *cp); });
    }
    void loadScenes() {
        for (auto& n : listDir("scenes", ".json")) loadScene(n, rel("scenes/" + n + ".json"));
    }

    void loadAll() {
        loadBuildList();
        loadTags();
        listArt();
        loadSounds();
        loadControllers(true);
        loadTemplates(true);
        loadScenes();
    }

    // Context for one extra file: everything the folder holds, reusing what the engine has.
    void loadContext() {
        loadTags();
        listArt();
        for (auto& n : listDir("sound", ".json")) {
            const int id = e_.audio().clipId(n);
            if (id >= 0) sounds_[n] = id;
            else loadSound(n, rel("sound/" + n + ".json"), true);
        }
        loadControllers(false);
        loadTemplates(false);
    }
    void loadOne(const std::string& file, const std::string& kind) {
        const std::string f = (!file.empty() && file[0] == '/') ? file : rel(file);
        const std::string stem = fs::path(f).stem().string();
        if (kind == "scene") {
            loadScene(stem, f);
        } else if (kind == "template") {
            templateNames_.insert(stem);
            templates_.erase(stem);
            expandTemplate(stem, f);
            registerTemplate(stem, true);
        } else if (kind == "anim") {
            if (auto c = parseController(stem, f)) e_.addController(stem, c);
        } else if (kind == "sound") {
            loadSound(stem, f, true);
        } else {
            error(Where{f}, "", "unknown content kind " + quote(kind) + " (scene, template, anim, sound)");
        }
    }

private:
    Engine& e_;
    std::string dir_;
    std::vector<std::string>& errors_;
    std::map<std::string, std::unique_ptr<json>> parsed_;
    std::set<std::string, std::less<>> tags_;
    std::set<std::string, std::less<>> art_;
    std::map<std::string, int, std::less<>> sounds_;
    std::map<std::string, std::shared_ptr<const Controller>, std::less<>> controllers_;
    std::set<std::string, std::less<>> templateNames_;
    std::map<std::string, std::shared_ptr<Plan>, std::less<>> templates_;
    std::set<std::string, std::less<>> expanding_;
};

}  // namespace

bool loadContent(Engine& engine, const std::string& dir, std::vector<std::string>& errors) {
    const size_t before = errors.size();
    try {
        Loader l(engine, dir, errors);
        l.loadAll();
    } catch (const std::exception& ex) {
        errors.push_back(dir + ": -: -: content could not be loaded: " + ex.what());
    }
    return errors.size() == before;
}

bool loadContentFile(Engine& engine, const std::string& dir, const std::string& file, const std::string& kind,
                     std::vector<std::string>& errors) {
    const size_t before = errors.size();
    try {
        Loader l(engine, dir, errors);
        l.loadContext();
        l.loadOne(file, kind);
    } catch (const std::exception& ex) {
        errors.push_back(file + ": -: -: content could not be loaded: " + ex.what());
    }
    return errors.size() == before;
}

}  // namespace eng
