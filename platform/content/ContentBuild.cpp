// Building object trees from validated plans (scene loads and template copies).
#include "platform/content/ContentBuild.h"

#include "platform/animation/Animator.h"
#include "platform/audio/Audio.h"
#include "platform/graphics/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/physics/Physics.h"
#include "platform/graphics/Renderer.h"
#include "platform/ui/UI.h"

namespace eng::content {

namespace {
// Turns a plan, a flat list of nodes that name each other by index, into live objects in several
// passes. The first pass creates the object of each node with its components and queues its
// scripts. Later passes set script fields, click listeners and animator events, then switch off
// the inactive objects. Script field values come from valueOf, which maps node indices to objects
// and template names to engine templates, so it needs the finished object list. Entry i of that
// list belongs to node i throughout.
FieldValue valueOf(Engine& e, const FieldPlan& f, const std::vector<GameObject*>& objs) {
    // An index outside the list becomes a null reference instead of a bad read: with 3 objects, 0
    // to 2 resolve, while -1 and 3 both give null.
    auto obj = [&](int i) { return ObjRef(i >= 0 && i < static_cast<int>(objs.size()) ? objs[i] : nullptr); };
    switch (f.kind) {
        case FieldKind::Object: return obj(f.ref);
        case FieldKind::ObjectList: {
            std::vector<ObjRef> list;
            list.reserve(f.refs.size());
            // A bad index still adds a null entry, so the list keeps its length and the positions
            // match the plan.
            for (int i : f.refs) list.push_back(obj(i));
            return list;
        }
        case FieldKind::Template: {
            const auto& name = std::get<TemplateRef>(f.value).name;
            // An unset template field stays an empty reference, and the engine is not asked for a
            // template with no name.
            return name.empty() ? TemplateRef{} : e.templateRef(name);
        }
        case FieldKind::PoolList: {
            // This is a copy: resolving the names in place would alter the plan, which is const
            // here and may be built again.
            auto pools = std::get<std::vector<PoolEntry>>(f.value);
            for (auto& p : pools) p.templ = e.templateRef(p.templ.name);
            return pools;
        }
        default: return f.value;
    }
}
}  // namespace

namespace {
// A script waiting for its fields. Both pointers are borrowed, p from the plan being built, so an
// entry has meaning only during that build.
struct Pending { Script* s; const ScriptPlan* p; };
// The lists one build works with, kept between builds so that a copy made in play (a heart)
// allocates none of them. Builds do not nest (nothing here runs a hook); if one ever did, it
// would get lists of its own.
struct Scratch {
    std::vector<GameObject*> objs;
    std::vector<Pending> pending;
    bool busy = false;
};
}  // namespace

// Nodes without a parent in the plan go under `parent`. The result is the object of node 0, or
// null for a plan with no nodes.
GameObject* buildPlan(Engine& e, const Plan& plan, GameObject* parent) {
    static Scratch shared;
    Scratch own;
    Scratch& scratch = shared.busy ? own : shared;
    // Clears the flag on every way out, an exception included; otherwise the shared lists would
    // stay marked as taken and later builds would allocate their own.
    struct Busy {
        Scratch& s;
        ~Busy() { s.busy = false; }
    } busy{scratch};
    scratch.busy = true;
    std::vector<GameObject*>& objs = scratch.objs;
    std::vector<Pending>& pending = scratch.pending;
    // Sized before the loop so that entries can be filled by node index; assign and clear keep the
    // capacity gained by earlier builds.
    objs.assign(plan.nodes.size(), nullptr);
    pending.clear();
    for (size_t i = 0; i < plan.nodes.size(); ++i) {
        const NodePlan& n = plan.nodes[i];
        // A parent must come before its children in the plan, since its entry is still null until
        // it is created. Parents -1, 0, 0, 1 put node 0 under `parent`, nodes 1 and 2 under node
        // 0, and node 3 under node 1.
        GameObject* up = n.parent >= 0 ? objs[n.parent] : parent;
        GameObject* o = e.createObject(n.name, up);
        objs[i] = o;
        o->setTag(n.tag);
        o->setLocalPosition(n.position);
        o->setLocalRotation(n.rotation);
        o->setLocalScale(n.scale);
        if (n.sprite) {
            SpriteRenderer& r = o->addRenderer();
            r.owner = o;
            r.art = n.sprite->art;
            r.size = n.sprite->size;
            r.order = n.sprite->order;
            r.color = n.sprite->color;
            r.enabled = n.sprite->enabled;
            r.repeat = n.sprite->repeat;
        }
        if (n.body) {
            Body& b = o->addBody();
            b.owner = o;
            b.setKinematic(n.body->kinematic);
            b.setGravityScale(n.body->gravityScale);
            b.setFreezeX(n.body->freezeX);
        }
        // A node may carry several colliders, each becoming its own component.
        for (const ColliderPlan& cp : n.colliders) {
            Collider& c = o->addCollider(cp.shape);
            c.owner = o;
            c.shape = cp.shape;
            c.radius = cp.radius;
            c.size = cp.size;
            c.offset = cp.offset;
            c.setTrigger(cp.trigger);
            c.setEnabled(cp.enabled);
        }
        if (n.audio) {
            AudioPlayer& a = o->addAudio();
            a.owner = o;
            a.clip = n.audio->clip;
            a.volume = n.audio->volume;
            a.loop = n.audio->loop;
            a.playOnActivate = n.audio->playOnActivate;
            a.enabled = n.audio->enabled;
        }
        if (n.camera) {
            Camera& c = o->addCamera();
            c.owner = o;
            c.orthographicSize = n.camera->size;
            c.background = n.camera->background;
        }
        if (n.canvas) {
            Canvas& c = o->addCanvas();
            c.owner = o;
            c.order = n.canvas->order;
        }
        if (n.rect) {
            RectTransform& r = o->addRect();
            r.owner = o;
            r.anchor = n.rect->anchor;
            r.pivot = n.rect->pivot;
            r.size = n.rect->size;
            r.blocksInput = n.rect->blocksInput;
            r.setAnchoredPosition(n.rect->position);
        }
        if (n.text) {
            Text& t = o->addText();
            t.owner = o;
            t.text = n.text->text;
            t.fontSize = n.text->size;
            t.color = n.text->color;
            t.align = n.text->align;
            t.bold = n.text->bold;
            t.outline = n.text->outline;
            t.enabled = n.text->enabled;
            t.wrap = n.text->wrap;
        }
        if (n.image) {
            Image& im = o->addImage();
            im.owner = o;
            im.art = n.image->art;
            im.color = n.image->color;
            im.fill = n.image->fill;
            im.enabled = n.image->enabled;
            im.order = n.image->order;
        }
        if (n.button) {
            Button& b = o->addButton();
            b.owner = o;
            b.interactable = n.button->interactable;
            b.confirm = n.button->confirm;
            b.back = n.button->back;
        }
        if (n.slider) {
            Slider& s = o->addSlider();
            s.owner = o;
            s.value = n.slider->value;
        }
        for (const ScriptPlan& sp : n.scripts) {
            if (!sp.cls) continue;
            // Fields wait because they may refer to nodes not created yet. A script the engine
            // does not create is left out of the queue, so its fields are skipped too.
            if (Script* s = o->addScript(sp.cls->name)) pending.push_back({s, &sp});
        }
        if (n.animator) {
            Animator& a = o->addAnimator();
            a.owner = o;
            a.applyRootMotion = n.animator->rootMotion;
            a.updateMode = n.animator->unscaled ? Animator::UpdateMode::Unscaled : Animator::UpdateMode::Scaled;
            a.setController(n.animator->controller);
        }
    }
    // The whole tree exists: references (also forward ones) can be set now.
    for (const Pending& p : pending)
        for (const FieldPlan& f : p.p->fields)
            if (f.info && f.info->set) f.info->set(*p.s, valueOf(e, f, objs));
    for (size_t i = 0; i < plan.nodes.size(); ++i) {
        const NodePlan& n = plan.nodes[i];
        GameObject* o = objs[i];
        // A negative target means no listener. There is no upper bound check here, unlike in
        // valueOf, so the plan must keep targets below its node count.
        if (n.button)
            for (const ListenerPlan& l : n.button->listeners)
                if (l.target >= 0) o->button()->addListener(objs[l.target], l.method);
        // Runs after the first pass has given every object its scripts and the queued fields have
        // been set.
        if (n.animator) o->animator()->bindEvents();
    }
    // Inactive flags last, so that nothing above depends on the order of hooks.
    for (size_t i = 0; i < plan.nodes.size(); ++i)
        if (!plan.nodes[i].active) objs[i]->setActive(false);
    // The list itself belongs to the scratch and is overwritten by a later build, so only the
    // first object is handed out.
    return objs.empty() ? nullptr : objs[0];
}

}  // namespace eng::content
