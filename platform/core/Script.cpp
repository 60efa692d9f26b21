// Script base: routines (with pooled coroutine frames), scheduled calls and calls by name.
#include "platform/core/Script.h"

#include <new>

#include "platform/core/Registry.h"
#include "platform/core/Runtime.h"

namespace eng {

namespace {

// Coroutine frames are recycled through one free list per 64-byte size class, so a routine
// that relaunches itself allocates nothing once the pool holds a frame of its size. Frames
// larger than the biggest class go straight to the heap.
constexpr std::size_t kGranule = 64;
constexpr std::size_t kClasses = 64;  // up to 4 KiB frames pooled

struct FreeNode {
    FreeNode* next;
};

FreeNode*& freeList(std::size_t cls) {
    static FreeNode* lists[kClasses] = {};
    return lists[cls];
}

std::size_t sizeClass(std::size_t size) { return (size + kGranule - 1) / kGranule; }  // 1..

}  // namespace

void Routine::promise_type::unhandled_exception() {
    // Rethrown to whoever resumed the routine (the engine's safeCall); the routine then counts
    // as finished.
    throw;
}

void* Routine::promise_type::operator new(std::size_t size) {
    const std::size_t cls = sizeClass(size);
    if (cls == 0 || cls > kClasses) return ::operator new(size);
    FreeNode*& head = freeList(cls - 1);
    if (head) {
        FreeNode* n = head;
        head = n->next;
        return n;
    }
    return ::operator new(cls * kGranule);
}

void Routine::promise_type::operator delete(void* p, std::size_t size) {
    if (!p) return;
    const std::size_t cls = sizeClass(size);
    if (cls == 0 || cls > kClasses) {
        ::operator delete(p);
        return;
    }
    FreeNode* n = static_cast<FreeNode*>(p);
    FreeNode*& head = freeList(cls - 1);
    n->next = head;
    head = n;
}

Routine& Routine::operator=(Routine&& o) noexcept {
    if (this != &o) {
        if (h_) h_.destroy();
        h_ = o.h_;
        o.h_ = {};
    }
    return *this;
}

Routine::~Routine() {
    if (h_) h_.destroy();
}

void Script::startRoutine(Routine r) { gameObject().runtime().startRoutine(this, std::move(r)); }

void Script::stopAllRoutines() { gameObject().runtime().stopRoutines(this); }

void Script::invoke(std::string_view method, float delay) {
    gameObject().runtime().schedule(this, method, delay, 0, false);
}

void Script::invokeRepeating(std::string_view method, float delay, float period) {
    gameObject().runtime().schedule(this, method, delay, period, true);
}

void Script::cancelInvokes() { gameObject().runtime().cancelSchedules(this); }

bool Script::callMethod(std::string_view method) {
    const auto* fn = info_ ? info_->findMethod(method) : nullptr;
    if (!fn) return false;
    gameObject().runtime().safeCall(this, "method", [&] { (*fn)(*this); });
    return true;
}

}  // namespace eng
