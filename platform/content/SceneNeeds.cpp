// What the scripts of a plan need of the content around them (ClassNeeds, declared with each
// script class): checked once the plan's references are resolved, so that content a script
// would stumble over in play (an empty reference, a wall segment a spawn point short, a scene
// without its camera, a trigger its state machine lacks) is one line at load instead.
#include <map>
#include <set>

#include "platform/content/SceneLoader.h"
#include "platform/physics/Physics.h"

namespace eng::content {

namespace {

struct PartName {
    unsigned bit;
    const char* name;
};
constexpr PartName kParts[] = {
    {kNeedAnimator, "a state machine (\"animator\")"}, {kNeedAudio, "an audio player (\"audio\")"},
    {kNeedBody, "a body (\"body\")"},                  {kNeedBoxCollider, "a box collider"},
    {kNeedCircleCollider, "a circle collider"},        {kNeedText, "a text label (\"text\")"},
    {kNeedImage, "an image (\"image\")"},              {kNeedRect, "a UI rectangle (\"rect\")"},
    {kNeedButton, "a button (\"button\")"},            {kNeedSlider, "a slider (\"slider\")"},
};

bool hasCollider(const NodePlan& n, int shape) {
    for (const ColliderPlan& c : n.colliders)
        if (c.shape == shape) return true;
    return false;
}

bool hasPart(const NodePlan& n, unsigned bit) {
    switch (bit) {
        case kNeedAnimator: return n.animator && n.animator->controller;
        case kNeedAudio: return n.audio.has_value();
        case kNeedBody: return n.body.has_value();
        case kNeedBoxCollider: return hasCollider(n, Collider::Box);
        case kNeedCircleCollider: return hasCollider(n, Collider::Circle);
        case kNeedText: return n.text.has_value();
        case kNeedImage: return n.image.has_value();
        case kNeedRect: return n.rect.has_value();
        case kNeedButton: return n.button.has_value();
        case kNeedSlider: return n.slider.has_value();
        default: return true;
    }
}

// The first part of `parts` that `n` lacks (null when it has them all).
const char* missingPart(const NodePlan& n, unsigned parts) {
    for (const PartName& p : kParts)
        if ((parts & p.bit) && !hasPart(n, p.bit)) return p.name;
    return nullptr;
}

const FieldPlan* fieldOf(const ScriptPlan& sp, const std::string& name) {
    auto it = sp.cls->fields.find(name);
    if (it == sp.cls->fields.end()) return nullptr;
    for (const FieldPlan& f : sp.fields)
        if (f.info == &it->second) return &f;
    return nullptr;
}

bool carries(const NodePlan& n, const std::string& cls) {
    for (const ScriptPlan& sp : n.scripts)
        if (sp.cls && sp.cls->name == cls) return true;
    return false;
}

std::string scriptAt(size_t si) { return "scripts[" + std::to_string(si) + "]"; }

}  // namespace

void SceneLoader::checkOwnNeeds(const Expansion& x) {
    const Plan& p = *x.plan;
    for (const auto& entry : x.ownNodes) {
        const int idx = entry.first;
        const Where& w = entry.second;  // a plain name: the lambdas below capture it (clang 14)
        const NodePlan& n = p.nodes[idx];
        // A template copy's own scripts were checked in the template's file; those written
        // here come after them (and count from 0 in this file).
        const size_t first = x.inherited.count(idx) ? x.inherited.at(idx) : 0;
        for (size_t si = first; si < n.scripts.size(); ++si) {
            const ScriptPlan& sp = n.scripts[si];
            if (!sp.cls) continue;
            const ClassNeeds& needs = sp.cls->needs;
            const std::string& cls = sp.cls->name;
            const std::string at = scriptAt(si - first);
            for (const PartName& part : kParts)
                if ((needs.own & part.bit) && !hasPart(n, part.bit))
                    error(w, at, cls + " needs " + part.name + " on its object");
            for (const ClassNeeds::Field& f : needs.fields) {
                const FieldPlan* fp = fieldOf(sp, f.name);
                const std::string fat = at + ".fields." + f.name;
                bool set = fp != nullptr;
                if (set && fp->kind == FieldKind::Object) set = fp->ref >= 0;
                if (set && fp->kind == FieldKind::ObjectList) set = !fp->refs.empty();
                if (set && fp->kind == FieldKind::Template) set = !std::get<TemplateRef>(fp->value).name.empty();
                if (!set) {
                    error(w, fat, "not set (" + cls + " needs it)");
                    continue;
                }
                // The object (or each object of a list) it names carries what the script uses.
                auto judge = [&](int node, const std::string& fieldAt) {
                    if (node < 0) {
                        error(w, fieldAt, "not set (" + cls + " needs every entry)");
                    } else if (const char* miss = missingPart(p.nodes[node], f.parts)) {
                        error(w, fieldAt, "the object it names lacks " + std::string(miss) + " (" + cls + " needs it)");
                    } else if (!f.script.empty() && !carries(p.nodes[node], f.script)) {
                        error(w, fieldAt, "the object it names carries no " + f.script + " (" + cls + " needs one)");
                    }
                };
                if (fp->kind == FieldKind::Object) judge(fp->ref, fat);
                if (fp->kind == FieldKind::ObjectList)
                    for (size_t i = 0; i < fp->refs.size(); ++i) judge(fp->refs[i], fat + "[" + std::to_string(i) + "]");
            }
            for (const ClassNeeds::Points& pt : needs.points) {
                const FieldPlan* fp = fieldOf(sp, pt.field);
                const size_t given = fp ? fp->refs.size() : 0;
                if (given == 0 && pt.orNone) continue;
                const int want = pt.count ? pt.count() : 0;
                int set = 0;
                for (int i = 0; i < want; ++i) set += i < static_cast<int>(given) && fp->refs[i] >= 0 ? 1 : 0;
                if (set < want)
                    error(w, at + ".fields." + pt.field,
                          "holds " + std::to_string(set) + " of the " + std::to_string(want) + " objects " + cls +
                              " needs (" + pt.why + ")" + (pt.orNone ? ", or none" : ""));
            }
            for (const ClassNeeds::Machine& m : needs.machines) {
                int target = idx;
                std::string where = at;
                if (!m.field.empty()) {
                    const FieldPlan* fp = fieldOf(sp, m.field);
                    if (!fp || fp->ref < 0) continue;  // an unset reference is a need of its own
                    target = fp->ref;
                    where = at + ".fields." + m.field;
                }
                const NodePlan& t = p.nodes[target];
                if (!t.animator || !t.animator->controller) {
                    // Another object's machine may be missing (the script skips it); its own is
                    // told once, by its own parts if it declares the machine there.
                    if (m.field.empty() && !(needs.own & kNeedAnimator))
                        error(w, where, cls + " needs a state machine (\"animator\") on its object");
                    continue;
                }
                const Controller& c = *t.animator->controller;
                for (const std::string& trig : m.triggers) {
                    bool found = false;
                    for (const std::string& have : c.triggers) found = found || have == trig;
                    if (!found)
                        error(w, where,
                              cls + " fires trigger " + quote(trig) + ", which state machine " + quote(c.name) +
                                  " does not have");
                }
                for (const std::string& st : m.states)
                    if (c.findState(st) < 0)
                        error(w, where,
                              cls + " plays state " + quote(st) + ", which state machine " + quote(c.name) +
                                  " does not have");
            }
        }
    }
}

void SceneLoader::checkSceneNeeds(const Expansion& x) {
    const Plan& p = *x.plan;
    // What the scene offers.
    bool camera = false;
    std::set<std::string, std::less<>> tags, classes, pooled;
    for (const NodePlan& n : p.nodes) {
        camera = camera || n.camera.has_value();
        tags.insert(n.tag);
        for (const ScriptPlan& sp : n.scripts) {
            if (!sp.cls) continue;
            classes.insert(sp.cls->name);
            for (const FieldPlan& f : sp.fields)
                if (f.kind == FieldKind::PoolList)
                    for (const PoolEntry& e : std::get<std::vector<PoolEntry>>(f.value)) pooled.insert(e.tag);
        }
    }
    // Where a node's problems are told: the nearest object written in this scene's files.
    std::map<int, Where> own;
    for (const auto& [idx, w] : x.ownNodes) own.emplace(idx, w);
    auto whereOf = [&](int idx) {
        for (int a = idx; a >= 0; a = p.nodes[a].parent)
            if (auto it = own.find(a); it != own.end()) return it->second;
        return Where{p.name};
    };

    std::set<std::string> told;  // one line per missing thing, at the first script that needs it
    auto need = [&](bool met, const std::string& key, const Where& w, const std::string& field, const std::string& msg) {
        if (met || !told.insert(key).second) return;
        error(w, field, msg);
    };
    // Checks one script against the scene; `from` says where its script is when it is not the
    // scene's own (a template's).
    auto check = [&](const ScriptPlan& sp, const Where& w, const std::string& field, const std::string& from) {
        const ClassNeeds& needs = sp.cls->needs;
        const std::string who = from + sp.cls->name;
        need(!needs.camera || camera, "camera", w, field, who + " needs a camera in the scene");
        for (const std::string& t : needs.tags)
            need(tags.count(t) > 0, "tag " + t, w, field, who + " needs an object tagged " + quote(t) + " in the scene");
        for (const std::string& c : needs.scripts)
            need(classes.count(c) > 0, "class " + c, w, field, who + " needs a " + c + " in the scene");
        for (const std::string& t : needs.poolTags)
            need(pooled.count(t) > 0, "pool " + t, w, field, who + " needs a pool of " + quote(t) + " in the scene");
        for (const ClassNeeds::Points& pt : needs.points) {
            if (pt.poolTag.empty()) continue;
            const FieldPlan* fp = fieldOf(sp, pt.field);
            if (!fp || fp->refs.empty()) continue;  // it never spawns
            need(pooled.count(pt.poolTag) > 0, "pool " + pt.poolTag, w, field,
                 who + " needs a pool of " + quote(pt.poolTag) + " in the scene (for its " + pt.field + ")");
        }
    };

    // Templates the scene can copy (template and pool fields, and theirs in turn), each once.
    struct Reach {
        std::string name;
        Where w;
        std::string field;
    };
    std::vector<Reach> queue;
    std::set<std::string, std::less<>> queued;
    auto reachFrom = [&](const ScriptPlan& sp, const Where& w, const std::string& at) {
        for (const FieldPlan& f : sp.fields) {
            if (!f.info) continue;
            std::string fname;
            for (const auto& [name, info] : sp.cls->fields)
                if (&info == f.info) fname = name;
            auto add = [&](const std::string& t) {
                if (!t.empty() && queued.insert(t).second) queue.push_back({t, w, at + ".fields." + fname});
            };
            if (f.kind == FieldKind::Template) add(std::get<TemplateRef>(f.value).name);
            if (f.kind == FieldKind::PoolList)
                for (const PoolEntry& e : std::get<std::vector<PoolEntry>>(f.value)) add(e.templ.name);
        }
    };

    for (size_t idx = 0; idx < p.nodes.size(); ++idx) {
        const NodePlan& n = p.nodes[idx];
        const Where w = whereOf(static_cast<int>(idx));
        const bool isOwn = own.count(static_cast<int>(idx)) > 0;
        const size_t first = x.inherited.count(static_cast<int>(idx)) ? x.inherited.at(static_cast<int>(idx)) : 0;
        for (size_t si = 0; si < n.scripts.size(); ++si) {
            const ScriptPlan& sp = n.scripts[si];
            if (!sp.cls) continue;
            // A script written in this scene's files is named; one that came with a template is not.
            const std::string at = isOwn && si >= first ? scriptAt(si - first) : std::string();
            check(sp, w, at, "");
            reachFrom(sp, w, at.empty() ? "scripts" : at);
        }
    }
    for (size_t q = 0; q < queue.size(); ++q) {
        const Reach r = queue[q];
        auto it = templates_.find(r.name);
        if (it == templates_.end() || !it->second) continue;
        for (const NodePlan& n : it->second->nodes)
            for (const ScriptPlan& sp : n.scripts) {
                if (!sp.cls) continue;
                check(sp, r.w, r.field, "template " + quote(r.name) + ": ");
                reachFrom(sp, r.w, r.field.substr(0, r.field.find(".fields.")));
            }
    }
}

}  // namespace eng::content
