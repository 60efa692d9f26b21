// The running engine, as the layers below the engine see it.
#include "platform/core/Runtime.h"

namespace eng {

// Answers queries for the scene's objects by component kind or by tag from cached lists. Each list
// remembers the version it was built at, and a query filters objects_ again only when that differs
// from listsVersion_. The lists hold plain pointers while objects_ owns the objects, so code that
// changes objects_ must call listsChanged before the next query.
Runtime* Runtime::current_ = nullptr;

namespace {
bool carries(const Runtime& r, const GameObject& o, Runtime::Listed kind) {
    switch (kind) {
        case Runtime::Listed::Roots: return o.parent() == nullptr;
        case Runtime::Listed::Renderers: return o.renderer() != nullptr;
        case Runtime::Listed::Animators: return o.animator() != nullptr;
        case Runtime::Listed::Cameras: return o.camera() != nullptr;
        case Runtime::Listed::Canvases: return o.canvas() != nullptr;
        case Runtime::Listed::Buttons: return o.button() != nullptr;
        case Runtime::Listed::Physical: return o.body() != nullptr || !o.colliders().empty();
        case Runtime::Listed::Watched: return r.watched(o);
        case Runtime::Listed::Count: break;
    }
    return false;
}
}  // namespace

Runtime::Runtime() {
    for (List& l : lists_) l.objects.reserve(256);
    renderers_.reserve(256);
}

void Runtime::rebuildList(Listed kind) {
    List& l = lists_[static_cast<int>(kind)];
    // Rebuilt in place: once the list has been as long as it gets, this allocates nothing.
    l.objects.clear();
    for (const auto& o : objects_)
        if (carries(*this, *o, kind)) l.objects.push_back(o.get());
    l.version = listsVersion_;
    // Refilled together with its object list, so one version covers both and index i means the
    // same object in each; carries has already ruled out null renderers.
    if (kind == Listed::Renderers) {
        renderers_.clear();
        for (GameObject* o : l.objects) renderers_.push_back(o->renderer());
    }
}

const std::vector<SpriteRenderer*>& Runtime::renderers() {
    // Called for its side effect: a stale list is rebuilt, and renderers_ with it.
    objectsWith(Listed::Renderers);
    return renderers_;
}

const std::vector<GameObject*>& Runtime::objectsTagged(std::string_view tag) {
    List* l = nullptr;
    for (auto& [t, list] : tagLists_)
        if (t == tag) l = &list;
    if (!l) {
        tagLists_.emplace_back(std::string(tag), List{});
        l = &tagLists_.back().second;
        l->objects.reserve(64);
    }
    // A list just added has version 0 while listsVersion_ starts at 1, so its first use fills it
    // here. A tag no object has keeps an empty list until the version moves.
    if (l->version != listsVersion_) {
        l->objects.clear();
        for (const auto& o : objects_)
            if (o->tag() == tag) l->objects.push_back(o.get());
        l->version = listsVersion_;
    }
    return l->objects;
}

}  // namespace eng
