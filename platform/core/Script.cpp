// Script base: routines (with recycled coroutine frames), scheduled calls and calls by name.
#include "platform/core/Script.h"

#include <new>

#include "platform/core/Recycle.h"
#include "platform/core/Registry.h"
#include "platform/core/Runtime.h"

namespace eng {

void Routine::promise_type::unhandled_exception() {
    // Rethrown to whoever resumed the routine (the engine's safeCall); the routine then counts
    // as finished.
    throw;
}

// Coroutine frames and scripts come from the engine's spares, so a routine that relaunches
// itself, or a script of an object made in play, allocates nothing once one of its size was freed.
void* Routine::promise_type::operator new(std::size_t size) { return recycle::take(size); }
void Routine::promise_type::operator delete(void* p, std::size_t size) { recycle::give(p, size); }
void* Script::operator new(std::size_t size) { return recycle::take(size); }
void Script::operator delete(void* p, std::size_t size) noexcept { recycle::give(p, size); }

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
