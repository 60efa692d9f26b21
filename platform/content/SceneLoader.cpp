// Templates and scenes: expanding files into checked plans and registering them.
#include "platform/content/SceneLoader.h"

#include <algorithm>
#include <cmath>

#include "platform/content/ContentBuild.h"
#include "platform/core/Registry.h"
#include "platform/engine/Engine.h"
#include "platform/physics/Physics.h"

namespace eng::content {

namespace {
// The stack it is compared with already holds the starting file, so at most eight files are open
// at once: the scene or template itself and seven nested includes.
constexpr int kMaxIncludeDepth = 8;
constexpr int kMaxObjectDepth = 64;  // far beyond any real tree; keeps hostile files off the stack
}  // namespace

// An unknown art name is reported but still stored, and the result stays true: true means a string
// was read, not that the art exists. An empty name is accepted without a lookup.
bool SceneLoader::readArt(const json& o, const char* key, std::string& out, const Where& w, const std::string& prefix) {
    if (!readStr(o, key, out, w, prefix)) return false;
    if (!out.empty() && !art_.has(out)) error(w, prefix + key, "no art file " + quote(out) + " in art/");
    return true;
}

// When no string can be read, `out` is left alone, so a clip taken over from a template survives
// an override that doesn't mention it.
bool SceneLoader::readSound(const json& o, const char* key, SoundClip& out, const Where& w, const std::string& prefix) {
    std::string name;
    if (!readStr(o, key, name, w, prefix)) return false;
    out = sounds_.soundClip(name, w, prefix + key);
    return true;
}

// Walks "A/B" from node n; -1 when nothing is there.
int SceneLoader::walk(const Plan& p, int n, const std::string& path) {
    size_t pos = 0;
    // `<=` rather than `<` gives a trailing slash one more round: for "A/" the position reaches 2,
    // the path's size, the segment comes out empty and the path is rejected. An empty path and
    // "A//B" fail the same way.
    while (n >= 0 && pos <= path.size()) {
        size_t slash = path.find('/', pos);
        std::string seg = path.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
        if (seg.empty()) return -1;
        int found = -1;
        // Names need not be unique among siblings; the first child in list order wins. A miss
        // leaves -1 in `n`, which ends the loop.
        for (int c : p.nodes[n].children)
            if (p.nodes[c].name == seg) { found = c; break; }
        n = found;
        if (slash == std::string::npos) break;
        pos = slash + 1;
    }
    return n;
}

// "." is the node itself, a plain path starts at its children, and a leading slash starts at the
// top of the plan. The top is node 0 in a template, but in a scene it is whichever root has the
// first segment's name. Gives -1 when nothing matches.
int SceneLoader::resolvePath(const Plan& p, int from, const std::string& path) {
    if (path == ".") return from;
    if (path.empty()) return -1;
    if (path[0] != '/') return walk(p, from, path);
    std::string rest = path.substr(1);
    if (p.isTemplate) {
        if (p.nodes.empty()) return -1;
        if (rest.empty()) return 0;
        // In a template the path is first taken as starting below the root. With root "Enemy" and
        // child "Gun", "/Gun" is found here, while "/Enemy/Gun" needs the second try below. A
        // child that shares the root's name therefore wins over the root.
        int r = walk(p, 0, rest);
        if (r < 0) {  // also accept paths that spell out the template root's own name
            const std::string& root = p.nodes[0].name;
            if (rest == root) return 0;
            // The slash is part of the comparison, so a root "Enemy" doesn't swallow the start of
            // "EnemyBase/Gun".
            if (rest.compare(0, root.size() + 1, root + "/") == 0) r = walk(p, 0, rest.substr(root.size() + 1));
        }
        return r;
    }
    size_t slash = rest.find('/');
    // Without a slash the length is npos, which makes substr take the whole rest.
    std::string first = rest.substr(0, slash);
    // The first root with this name decides: if the remainder isn't found under it, later roots of
    // the same name are not tried.
    for (int r : p.roots)
        if (p.nodes[r].name == first) return slash == std::string::npos ? r : walk(p, r, rest.substr(slash + 1));
    return -1;
}

// Splices the objects of list `arr` (with includes) under `parent`.
void SceneLoader::expandList(Expansion& x, const json& arr, int parent, const Where& w, const std::string& field) {
    if (!arr.is_array()) {
        error(w, field, "expected an array, got " + typeName(arr));
        return;
    }
    // "-" is the mark for "no object". Turning it into an empty string makes top-level objects
    // come out as "/Name" in messages and not as "-/Name".
    const std::string parentPath = w.obj == "-" ? std::string() : w.obj;
    for (size_t i = 0; i < arr.size(); ++i) {
        const json& item = arr[i];
        const std::string at = field + "[" + std::to_string(i) + "]";
        // An include entry is replaced by the objects of the named file, at this place in the list
        // and under the same parent. A bad entry is reported and skipped, and the rest of the list
        // is still read.
        if (item.is_object() && item.contains("include")) {
            checkKeys(item, {"include"}, w, at + ".");
            std::string inc;
            if (!readStr(item, "include", inc, w, at + ".")) continue;
            const std::string f = rel("scenes/" + inc);
            if (x.includeStack.size() >= kMaxIncludeDepth) {
                error(w, at + ".include", "includes nested deeper than " + std::to_string(kMaxIncludeDepth));
                continue;
            }
            // Only files open in the current chain count as a cycle. Because the name is popped
            // again afterwards, the same file may be included several times side by side.
            if (std::find(x.includeStack.begin(), x.includeStack.end(), f) != x.includeStack.end()) {
                error(w, at + ".include", "include cycle through " + quote(inc));
                continue;
            }
            // The parsed document is walked while nested includes and templates call parseFile
            // again, so its pointer must stay valid across those calls.
            const json* j = parseFile(f);
            if (!j) continue;
            x.includeStack.push_back(f);
            // The included file must be a bare array, unlike a scene file, which wraps its list in
            // "objects". Messages from here on name the included file but keep the path of the
            // object it is spliced into.
            expandList(x, *j, parent, Where{f, w.obj}, "objects");
            x.includeStack.pop_back();
            continue;
        }
        expandObject(x, item, parent, w.file, parentPath, at);
    }
}

// Appends one OBJECT (and its subtree); returns its node index or -1.
int SceneLoader::expandObject(Expansion& x, const json& j, int parent, const std::string& file,
                              const std::string& parentPath, const std::string& at) {
    Plan& p = *x.plan;
    if (!j.is_object()) {
        error(Where{file, parentPath.empty() ? "-" : parentPath}, at, "expected an object, got " + typeName(j));
        return -1;
    }
    // Depth is the number of ancestors, found by following the parent links. A root has 0, so 64
    // levels are accepted and an object on the 65th, with 64 ancestors, is refused before its
    // children are read.
    int depth = 0;
    for (int a = parent; a >= 0; a = p.nodes[a].parent) ++depth;
    if (depth >= kMaxObjectDepth) {
        error(Where{file, parentPath}, at, "objects nested deeper than " + std::to_string(kMaxObjectDepth));
        return -1;
    }
    std::string name;
    const json* nj = get(j, "name");
    if (nj && nj->is_string()) name = nj->get<std::string>();
    // A missing name shows as "?" in the path, for example "/Player/?". The object is still
    // expanded after that error, so its other problems get reported in the same run.
    Where w{file, parentPath + "/" + (name.empty() ? "?" : name)};
    if (!nj) error(w, "name", "missing field");
    else if (!nj->is_string()) error(w, "name", "expected a string, got " + typeName(*nj));
    checkKeys(j, {"name", "tag", "active", "position", "rotation", "scale", "template", "sprite", "body", "colliders",
                  "animator", "audio", "camera", "canvas", "rect", "text", "image", "button", "slider", "scripts",
                  "children"},
              w, "");

    // Stays -1 when no template is named or the named one can't be had; a blank node is then made
    // further down.
    int idx = -1;
    std::string tname;
    if (readStr(j, "template", tname, w, "")) {
        const Plan* t = templatePlan(tname, w);
        if (t && !t->nodes.empty()) {
            idx = static_cast<int>(p.nodes.size());
            // Scripts the object lists itself are appended behind the template's, so this count
            // marks where the inherited ones end.
            x.inherited[idx] = t->nodes[0].scripts.size();
            for (const NodePlan& n : t->nodes) {
                NodePlan c = n;
                // Template indices start at 0 and must be moved to where the copy lands. If the
                // plan already holds 5 nodes, the template's node 0 becomes 5 and a child whose
                // parent was 0 now has parent 5. Only the template's root, with a negative parent,
                // is hooked to the caller's parent.
                c.parent = n.parent < 0 ? parent : n.parent + idx;
                for (int& ch : c.children) ch += idx;
                for (auto& s : c.scripts)
                    for (auto& f : s.fields) {
                        // The template's paths were resolved within the template before it was
                        // handed out, so here they only need the same shift as the nodes. Negative
                        // values mean no target and must stay as they are. Any new index stored in
                        // a plan has to be shifted in this loop too.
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
    // A template that couldn't be used ends up here as well, so the object's own fields and
    // children are still checked and paths to it still resolve.
    if (idx < 0) {
        idx = static_cast<int>(p.nodes.size());
        p.nodes.emplace_back();
        p.nodes.back().parent = parent;
        p.nodes.back().name = name;
    }
    if (parent >= 0) p.nodes[parent].children.push_back(idx);
    else p.roots.push_back(idx);
    // Only the node written in this file is recorded, not the template's inner nodes. Those went
    // through finish() when their own template was expanded.
    x.ownNodes.push_back({idx, w});
    // The object's name replaces that of the template's root. This has to happen before finish(),
    // which looks up paths by name.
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
        // The current z goes in as the last argument, so that a position of two numbers can keep
        // the depth the template gave.
        Vec3 pos = node().position;
        if (readVec3(j, "position", pos, w, "", node().position.z)) node().position = pos;
    }
    readNum(j, "rotation", node().rotation, w, "");
    if (const json* s = get(j, "scale")) {
        // The third slot is preloaded with the current z, so a scale of two numbers leaves it
        // alone: [2, 2] over a z of 3 gives (2, 2, 3). x and y are both required, so their 1s are
        // only placeholders.
        float f[3] = {1, 1, node().scale.z};
        if (numbers(*s, 2, 3, f, w, "scale")) node().scale = {f[0], f[1], f[2]};
    }
    readComponents(x, j, idx, w);
    // Children are added behind those copied from the template and never merged with them by name.
    // If both have a child of one name, path lookup finds the template's. This call can grow
    // p.nodes, so no reference to a node may be held across it.
    if (const json* ch = get(j, "children")) expandList(x, *ch, idx, w, "children");
    return idx;
}

// A repeated sprite: {"axis": "x"|"y", then "count": N, "length": L or "wrap": true}.
void SceneLoader::readRepeat(const json& j, content::SpritePlan& s, const Where& w) {
    constexpr int kMaxTiles = 100000;
    checkKeys(j, {"axis", "count", "length", "wrap"}, w, "sprite.repeat.");
    // Starts from defaults and not from the sprite's current repeat: an override that gives
    // "repeat" replaces the inherited one as a whole.
    SpriteRepeat r;
    std::string axis;
    if (readStr(j, "axis", axis, w, "sprite.repeat.")) {
        if (axis == "x") r.axis = SpriteRepeat::X;
        else if (axis == "y") r.axis = SpriteRepeat::Y;
        else error(w, "sprite.repeat.axis", "unknown axis " + quote(axis) + " (x, y)");
    } else if (!get(j, "axis")) {
        error(w, "sprite.repeat.axis", "missing field");
    }
    readBool(j, "wrap", r.wrap, w, "sprite.repeat.");
    // Exactly one of wrap, count and length has to be chosen. Presence is tested, not value, so
    // "count": 0 counts as given here and fails the range check below.
    const bool count = get(j, "count") != nullptr, length = get(j, "length") != nullptr;
    if (r.wrap && (count || length))
        error(w, "sprite.repeat", "a wrapped strip is endless: it takes no count or length");
    else if (!r.wrap && count == length)
        error(w, "sprite.repeat",
              count ? "count and length exclude each other" : "needs count, length or \"wrap\": true");
    if (readInt(j, "count", r.count, w, "sprite.repeat.") && (r.count < 1 || r.count > kMaxTiles))
        error(w, "sprite.repeat.count", "must be from 1 to " + std::to_string(kMaxTiles));
    // Size of one tile along the axis, with a negative size taken by its magnitude. The caller
    // must have read "size" into the sprite before this point.
    const float step = std::fabs(r.axis == SpriteRepeat::X ? s.size.x : s.size.y);
    if (readNum(j, "length", r.length, w, "sprite.repeat.")) {
        // Written as a negated comparison so that NaN fails too. The tile limit covers lengths as
        // well: 60000 with tiles of 0.5 would be 120000 tiles and is refused. The test on `step`
        // keeps the division away from zero.
        if (!(r.length > 0)) error(w, "sprite.repeat.length", "must be above 0");
        else if (step > 0 && r.length / step > float(kMaxTiles))
            error(w, "sprite.repeat.length", "more than " + std::to_string(kMaxTiles) + " tiles of the sprite's size");
    }
    if (r.axis != SpriteRepeat::None && !(step > 0))
        error(w, "sprite.size", "a repeated sprite needs a size above 0 along its axis");
    s.repeat = r;
}

// Most blocks follow one pattern: start from the node's current plan, which a template may have
// filled, or from defaults, read the given keys over it and store it back. Colliders differ in
// that the list is replaced, while click listeners and scripts are appended to the inherited ones.
void SceneLoader::readComponents(Expansion& x, const json& j, int idx, const Where& w) {
    Plan& p = *x.plan;
    auto node = [&]() -> NodePlan& { return p.nodes[idx]; };
    if (const json* c = get(j, "sprite"); c && checkObject(*c, w, "sprite")) {
        checkKeys(*c, {"art", "size", "order", "color", "enabled", "repeat"}, w, "sprite.");
        content::SpritePlan s = node().sprite.value_or(content::SpritePlan{});
        readArt(*c, "art", s.art, w, "sprite.");
        readVec2(*c, "size", s.size, w, "sprite.");
        readInt(*c, "order", s.order, w, "sprite.");
        readColor(*c, "color", s.color, w, "sprite.");
        readBool(*c, "enabled", s.enabled, w, "sprite.");
        // Comes after "size" because readRepeat measures its tiles by s.size.
        if (const json* rp = get(*c, "repeat"); rp && checkObject(*rp, w, "sprite.repeat")) readRepeat(*rp, s, w);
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
            // A given list replaces the template's colliders instead of adding to them, so an
            // empty array removes them all. A value that isn't an array leaves them untouched.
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
                // Equal presence means both shapes or neither. Such an entry is dropped, since it
                // has no single shape to store.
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
            // An unknown name is reported and leaves an inherited controller in place. Leaving the
            // key out is an error only when there is nothing to inherit, so an override may change
            // just rootMotion or unscaled.
            auto found = anims_.find(cname);
            if (!found) error(w, "animator.controller", "no controller " + quote(cname) + " in anims/");
            else a.controller = found;
        } else if (!get(*c, "controller") && !a.controller) {
            error(w, "animator.controller", "missing field");
        }
        readBool(*c, "rootMotion", a.rootMotion, w, "animator.");
        readBool(*c, "unscaled", a.unscaled, w, "animator.");
        // An animator without a controller is never stored from here; the node keeps what it had.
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
            // Stored as a sign: -1 left, 0 center, 1 right. An unknown word keeps the earlier
            // alignment.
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
                    // A false result covers both an absent key and an unusable value, hence the
                    // extra get() for the "missing field" message. Both keys are examined before
                    // the entry is skipped, so one entry can report two problems.
                    bool ok = readStr(l, "target", target, w, pre);
                    if (!ok && !get(l, "target")) error(w, pre + "target", "missing field");
                    if (!readStr(l, "method", lp.method, w, pre)) {
                        if (!get(l, "method")) error(w, pre + "method", "missing field");
                        ok = false;
                    }
                    if (!ok) continue;
                    // The target may not be expanded yet, so its path is queued for finish(). The
                    // listener's index is its position after the push two lines below: with 2
                    // inherited listeners the first new one is 2. The -1s for script, field and
                    // item mark this as a button reference.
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

// Adds one script to the node. An unknown class drops the whole script, while an unknown or badly
// typed field drops only that field. Classes and fields are checked against the Registry.
void SceneLoader::readScript(Expansion& x, const json& s, int idx, const Where& w, const std::string& at) {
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
    // The index this script will have once it is pushed at the end. Queued references use it
    // before then, so nothing in between may add a script to the same node.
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
                // Points into the registered class, as does sp.cls. The plan is kept for later
                // building, so the ClassInfo must outlive it.
                f.info = &fi->second;
                f.kind = fi->second.kind;
                // The field's future index is passed in ahead of the push, and a rejected field
                // isn't pushed. readField must therefore return true whenever it has queued a
                // reference; otherwise the queued index would point at the wrong field.
                if (readField(x, *it, f, idx, si, static_cast<int>(sp.fields.size()), w, fat)) sp.fields.push_back(std::move(f));
            }
    }
    p.nodes[idx].scripts.push_back(std::move(sp));
}

// Converts one JSON value to the kind the class registered. Object paths are only queued here and
// get their targets in finish(). True means the field is to be kept, which can be so even after an
// error, such as an unknown template name.
bool SceneLoader::readField(Expansion& x, const json& v, content::FieldPlan& f, int idx, int si, int fi,
                            const Where& w, const std::string& at) {
    auto wrong = [&](const char* want) {
        error(w, at, std::string("expected ") + want + ", got " + typeName(v));
        return false;
    };
    // Zeroed so that a Vec3 given as two numbers gets z = 0.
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
            // An empty reference stands in for the value, and the target's index goes to f.ref
            // later. With null nothing is queued, so the field stays without a target.
            f.value = ObjRef();
            if (v.is_null()) return true;
            if (!v.is_string()) return wrong("an object path or null");
            x.refs.push_back({idx, si, fi, -1, -1, v.get<std::string>(), w, at});
            return true;
        case FieldKind::ObjectList:
            f.value = std::vector<ObjRef>();
            if (!v.is_array()) return wrong("an array of object paths");
            // One slot per element, so that positions in the array are kept. ["A", null, "/B"]
            // gives three slots, and the middle one stays -1. finish() writes into these slots by
            // item index, so the size must be set before anything is queued.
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
            // Only the name is checked and stored; the template isn't expanded. A template may
            // thus name itself in a field, for example to spawn copies, while the same name under
            // "template" would be a cycle.
            if (!templateNames_.count(name)) error(w, at, "no template " + quote(name) + " in templates/");
            f.value = TemplateRef{nullptr, name};
            return true;
        }
        case FieldKind::Sound: {
            if (v.is_null()) { f.value = SoundClip{}; return true; }
            if (!v.is_string()) return wrong("a sound recipe name");
            f.value = sounds_.soundClip(v.get<std::string>(), w, at);
            return true;
        }
        case FieldKind::PoolList: {
            if (!v.is_array()) return wrong("an array of pools");
            std::vector<PoolEntry> pools;
            for (size_t i = 0; i < v.size(); ++i) {
                const std::string pat = at + "[" + std::to_string(i) + "]";
                const json& e = v[i];
                // An entry that isn't an object is left out of the list. One with a missing or
                // unknown key is reported but kept.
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
void SceneLoader::finish(Expansion& x) {
    Plan& p = *x.plan;
    // Runs once the whole tree is expanded, so a path may lead to an object that comes later in
    // the file. A path that finds nothing is reported and the remaining ones are still tried.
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
            // The method has to be registered by a script on the target, not on the button. For
            // the message the last 6 characters, "target", are swapped for "method":
            // "button.onClick[0].target" becomes "button.onClick[0].method".
            if (!hasMethod(p.nodes[to], l.method))
                error(r.where, r.fieldName.substr(0, r.fieldName.size() - 6) + "method",
                      "no script of " + quote(r.path) + " registers " + quote(l.method));
            continue;
        }
        content::FieldPlan& f = n.scripts[r.script].fields[r.field];
        // A negative item means a single reference; otherwise it is the slot in the list that
        // readField prepared.
        if (r.item < 0) f.ref = to;
        else f.refs[r.item] = to;
    }
    // These checks wait until now because they need the object's complete scripts and children,
    // inherited and own.
    for (auto& [idx, w] : x.ownNodes) {
        const NodePlan& n = p.nodes[idx];
        if (!n.animator || !n.animator->controller) continue;
        // Number of errors before this object, so that the clean-up of duplicates below leaves
        // earlier entries alone.
        const size_t first = s_.errors.size();
        const Controller& c = *n.animator->controller;
        for (const AnimState& st : c.states) {
            if (!st.clip) continue;
            for (const AnimEvent& ev : st.clip->events)
                if (!hasMethod(n, ev.method))
                    error(w, "animator.controller",
                          "event " + quote(ev.method) + " of state " + quote(st.name) + " in " + c.name +
                              ": no script of this object registers it");
            // Curve paths start at the animated object. An empty one means the object itself and
            // needs no lookup.
            for (const Curve& cv : st.clip->curves)
                if (!cv.path.empty() && walk(p, idx, cv.path) < 0)
                    error(w, "animator.controller",
                          "curve of state " + quote(st.name) + " in " + c.name + ": no child at " + quote(cv.path));
        }
        // One line per distinct problem (several curves or events often share one cause).
        for (size_t i = first; i < s_.errors.size(); ++i)
            for (size_t k = i + 1; k < s_.errors.size();)
                if (s_.errors[k] == s_.errors[i]) s_.errors.erase(s_.errors.begin() + static_cast<long>(k));
                else ++k;
    }
    checkOwnNeeds(x);
}

bool SceneLoader::hasMethod(const NodePlan& n, const std::string& m) {
    for (const auto& s : n.scripts)
        if (s.cls && s.cls->findMethod(m)) return true;
    return false;
}

// The expanded plan of a template (memoized); null when it cannot be had.
const Plan* SceneLoader::templatePlan(const std::string& name, const Where& w) {
    // Must come before the lookup in templates_. A template being expanded already has a null
    // entry there, so the lookup would return null and the cycle would go unreported.
    if (expanding_.count(name)) {
        error(w, "template", "template " + quote(name) + " contains itself");
        return nullptr;
    }
    // A null entry is returned as it is and without another message: the file was already found
    // unusable.
    if (auto it = templates_.find(name); it != templates_.end()) return it->second.get();
    if (!templateNames_.count(name)) {
        error(w, "template", "no template " + quote(name) + " in templates/");
        return nullptr;
    }
    // Expanded on demand, so a template may use another that comes later in the name order.
    return expandTemplate(name, rel("templates/" + name + ".json"));
}

// Expands a template file, resolves its references and stores the plan. The returned pointer is
// owned by templates_ and is valid only while that entry keeps this plan.
const Plan* SceneLoader::expandTemplate(const std::string& name, const std::string& f) {
    templates_[name] = nullptr;  // stays null when the file is unusable
    const json* j = parseFile(f);
    if (!j) return nullptr;
    expanding_.insert(name);  // a copy of itself inside is a cycle
    // Takes the name out of expanding_ on every way out, including the early return below. A name
    // left behind would make each later use look like a cycle.
    struct Done { std::set<std::string, std::less<>>& s; const std::string& n; ~Done() { s.erase(n); } } done{expanding_, name};
    auto plan = std::make_shared<Plan>();
    plan->name = name;
    plan->isTemplate = true;
    // The file itself is the first entry of the include stack and so counts towards the depth
    // limit.
    Expansion x{plan.get(), {}, {}, {f}, {}};
    if (!j->is_object()) {
        error(Where{f}, "", "expected one object, got " + typeName(*j));
        return nullptr;
    }
    // The plan is still empty, so the root lands at index 0, even when it is itself made from a
    // template. resolvePath and expandObject rely on that.
    expandObject(x, *j, -1, f, "", "");
    // Comes before the plan is stored, since users of a template copy its resolved indices and
    // never resolve its paths again.
    finish(x);
    templates_[name] = plan;
    return plan.get();
}

// All names are collected before the first expansion, because templates may refer to one another
// in any order and are checked against this set. Those already expanded on demand aren't expanded
// again, but each is still offered for registration.
void SceneLoader::loadTemplates(bool registerAll) {
    for (auto& n : listDir("templates", ".json")) templateNames_.insert(n);
    for (auto& n : templateNames_) {
        const Where w{rel("templates/" + n + ".json")};
        if (!templates_.count(n)) expandTemplate(n, w.file);
        registerTemplate(n, registerAll);
    }
}

// Skips a template whose plan is missing. Unless forced, it also leaves a template of that name
// that the engine already has.
void SceneLoader::registerTemplate(const std::string& n, bool force) {
    auto it = templates_.find(n);
    if (it == templates_.end() || !it->second) return;
    if (!force && e_.findTemplate(n)) return;
    // The builder holds its own share of the plan, so the plan lives on when templates_ drops or
    // replaces its entry.
    std::shared_ptr<const Plan> plan = it->second;
    e_.addTemplate(n, [plan](Engine& e) -> GameObject* { return content::buildPlan(e, *plan); });
}

// Expands a scene file, checks it and registers a builder for it. Errors inside objects are
// collected and don't stop the registration; an unreadable file, a wrong top level or a missing
// "objects" does.
void SceneLoader::loadScene(const std::string& name, const std::string& f) {
    const json* j = parseFile(f);
    if (!j) return;
    Where w{f};
    if (!checkObject(*j, w, "")) return;
    checkKeys(*j, {"objects"}, w, "");
    const json* objs = get(*j, "objects");
    if (!objs) { error(w, "objects", "missing field"); return; }
    auto plan = std::make_shared<Plan>();
    plan->name = name;
    // With the scene's own file on the stack, a scene that includes itself is caught as a cycle.
    Expansion x{plan.get(), {}, {}, {f}, {}};
    expandList(x, *objs, -1, w, "objects");
    finish(x);
    checkSceneNeeds(x);
    std::shared_ptr<const Plan> cp = plan;
    e_.registerScene(name, [cp](Engine& e) { content::buildPlan(e, *cp); });
}

// Templates have to be loaded first: their names are looked up in templateNames_, and a scene read
// earlier would report them as unknown.
void SceneLoader::loadScenes() {
    for (auto& n : listDir("scenes", ".json")) loadScene(n, rel("scenes/" + n + ".json"));
}

// Loads one template from a given file, expanding it anew even if the name is already known.
// Scenes and templates expanded earlier hold copies of the nodes and don't change. If the file is
// unusable, nothing is registered.
void SceneLoader::loadTemplateFile(const std::string& name, const std::string& f) {
    templateNames_.insert(name);
    templates_.erase(name);
    expandTemplate(name, f);
    registerTemplate(name, true);
}

}  // namespace eng::content
