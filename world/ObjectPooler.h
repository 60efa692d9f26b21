#pragma once
// The scene's object pool: pre-creates inactive copies of templates and hands them out by tag in a
// fixed rotation. An object goes straight back to the end of its queue when it is handed out; a
// finished object deactivates itself and waits for its turn.
#include <map>
#include <string>
#include <vector>

#include "core/SharedState.h"
#include "platform/engine/Engine.h"

class ObjectPooler : public eng::Script, public ObjectPoolerState {
public:
    static constexpr const char* kClassName = "ObjectPooler";
    using Pool = eng::PoolEntry;

    // A first-in-first-out queue whose length never changes: the front is handed out and goes
    // straight to the back, so it is kept as a ring with a moving front.
    struct Queue {
        std::vector<eng::ObjRef> items;
        size_t front = 0;
        eng::GameObject* peekFront() const { return items.empty() ? nullptr : items[front].get(); }
        eng::GameObject* peekBack() const {
            return items.empty() ? nullptr : items[(front + items.size() - 1) % items.size()].get();
        }
    };

    std::vector<Pool> pools;                                  // what to pre-create, in order (editor)
    std::map<std::string, Queue, std::less<>> poolDictionary; // one queue per tag (built at set-up)

    void onCreate() override;
    void onSetUp() override;

    // Takes the next object of the tag's queue, activates it (its activation handlers see its old
    // position), places it and returns it. Throws eng::MissingReference for an unknown tag or an
    // empty pool, which stops the calling script call.
    eng::GameObject* SpawnFromPool(const std::string& tag, eng::Vec3 position, float rotation);
};
