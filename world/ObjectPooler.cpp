#include "world/ObjectPooler.h"

#include "platform/core/Registry.h"

ZUNDO_SCRIPT(ObjectPooler) { r.field("pools", &ObjectPooler::pools); }

void ObjectPooler::onCreate() {
    Istance = this;  // unconditionally: the pool created last (the new scene's) wins
}

void ObjectPooler::onSetUp() {
    poolDictionary.clear();
    eng::Engine& e = gameObject().engine();
    for (const Pool& pool : pools) {
        // A repeated tag ends the set-up here: later entries get no pool.
        if (poolDictionary.count(pool.tag)) throw eng::MissingReference("ObjectPooler: repeated pool tag \"" + pool.tag + "\"");
        if (pool.size > 0 && !pool.templ) throw eng::MissingReference("ObjectPooler: pool \"" + pool.tag + "\" has no template");
        Queue q;
        q.items.reserve(pool.size > 0 ? pool.size : 0);
        for (int i = 0; i < pool.size; ++i) {
            // A copy at the template's own position and rotation: build the tree, then run its
            // creation (and, for an active template, activation) handlers as instantiate would.
            eng::GameObject* obj = pool.templ.tpl->build ? pool.templ.tpl->build(e) : nullptr;
            if (!obj) throw eng::MissingReference("ObjectPooler: template \"" + pool.templ.name + "\" built nothing");
            e.startTree(obj);
            obj->setActive(false);
            q.items.emplace_back(obj);
        }
        poolDictionary.emplace(pool.tag, std::move(q));
    }
}

eng::GameObject* ObjectPooler::SpawnFromPool(const std::string& tag, eng::Vec3 position, float rotation) {
    auto it = poolDictionary.find(tag);
    if (it == poolDictionary.end() || it->second.items.empty())
        throw eng::MissingReference("ObjectPooler: no pool for tag \"" + tag + "\"");
    Queue& q = it->second;
    eng::GameObject* obj = q.items[q.front].operator->();  // a destroyed pool object stops the call
    obj->setActive(true);  // no-op (no handlers) for an object still in use
    obj->setWorldPosition(position);
    obj->setWorldRotation(rotation);
    q.front = (q.front + 1) % q.items.size();  // the object is now at the back of its queue
    return obj;
}
