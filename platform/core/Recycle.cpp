// The engine's spare blocks: one free list per 16-byte size class up to 1 KiB; bigger blocks
// go straight to the system. Lists are only ever pushed and popped (no search), under one lock
// (objects are made on the main thread; the lock keeps a stray thread safe).
#include "platform/core/Recycle.h"

#include <atomic>
#include <mutex>
#include <new>

namespace eng::recycle {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kEnabled = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kEnabled = false;
#else
constexpr bool kEnabled = true;
#endif
#else
constexpr bool kEnabled = true;
#endif

constexpr std::size_t kGranule = 16;
constexpr std::size_t kClasses = 64;  // up to 1 KiB

struct Node {
    Node* next;
};

struct Pool {
    std::mutex lock;
    Node* lists[kClasses] = {};
};

// Never destroyed: blocks freed by static objects at exit still have somewhere to go (what is
// left in the lists stays reachable, so leak checkers count none of it).
Pool& pool() {
    static Pool* p = new Pool();
    return *p;
}

std::atomic<long> gSystem{0};

std::size_t classOf(std::size_t bytes) { return bytes == 0 ? 1 : (bytes + kGranule - 1) / kGranule; }  // 1..

}  // namespace

bool enabled() { return kEnabled; }
long systemBlocks() { return gSystem.load(std::memory_order_relaxed); }

void* take(std::size_t bytes) {
    const std::size_t cls = classOf(bytes);
    if (!kEnabled || cls > kClasses) {
        gSystem.fetch_add(1, std::memory_order_relaxed);
        return ::operator new(bytes);
    }
    Pool& p = pool();
    {
        std::lock_guard<std::mutex> g(p.lock);
        if (Node* n = p.lists[cls - 1]) {
            p.lists[cls - 1] = n->next;
            return n;
        }
    }
    gSystem.fetch_add(1, std::memory_order_relaxed);
    return ::operator new(cls * kGranule);
}

void give(void* block, std::size_t bytes) noexcept {
    if (!block) return;
    const std::size_t cls = classOf(bytes);
    if (!kEnabled || cls > kClasses) {
        ::operator delete(block);
        return;
    }
    Pool& p = pool();
    Node* n = static_cast<Node*>(block);
    std::lock_guard<std::mutex> g(p.lock);
    n->next = p.lists[cls - 1];
    p.lists[cls - 1] = n;
}

}  // namespace eng::recycle
