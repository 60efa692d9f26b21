#pragma once
// Memory the engine takes back. Scene objects' components, scripts, routine frames and the
// small buffers inside them are freed into spares and handed out again, so objects made and
// destroyed in play (hearts) stop reaching the system allocator once something of their size
// has been freed before. What is kept is at most what was once in use at the same time.
// Sanitizer builds hand everything straight to the system, so a use after free still shows.
#include <cstddef>
#include <vector>

namespace eng::recycle {

void* take(std::size_t bytes);                   // a block of at least `bytes` (a spare when there is one)
void give(void* p, std::size_t bytes) noexcept;  // takes back a block taken with `bytes` (null: nothing)
bool enabled();                                  // false in sanitizer builds: every block is the system's
long systemBlocks();                             // blocks asked of the system so far (tests)

// A standard allocator over take/give, for the containers inside engine objects.
template <class T>
struct Allocator {
    using value_type = T;
    Allocator() = default;
    template <class U>
    Allocator(const Allocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(take(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { give(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const Allocator<U>&) const noexcept { return true; }
};
template <class T>
using Vector = std::vector<T, Allocator<T>>;

// An allocator with a free list of its own for one kind of small block (objects' alive tokens):
// what one freed is there for the next one, whatever the shared spares hand out in between.
template <class T>
struct OwnList {
    using value_type = T;
    OwnList() = default;
    template <class U>
    OwnList(const OwnList<U>&) noexcept {}
    T* allocate(std::size_t n) {
        std::vector<T*>& l = list();
        if (n == 1 && enabled() && !l.empty()) {
            T* p = l.back();
            l.pop_back();
            return p;
        }
        return static_cast<T*>(take(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept {
        std::vector<T*>& l = list();
        if (n == 1 && enabled() && l.size() < l.capacity()) {
            l.push_back(p);  // within the room made once: allocates nothing
            return;
        }
        give(p, n * sizeof(T));
    }
    template <class U>
    bool operator==(const OwnList<U>&) const noexcept { return true; }

private:
    static std::vector<T*>& list() {
        static std::vector<T*>* l = [] {
            auto* v = new std::vector<T*>();  // never destroyed: tokens outlive static objects
            v->reserve(4096);
            return v;
        }();
        return *l;
    }
};

// Components are kept whole: a freed one is reset to a new one's state, keeping the room its
// strings had, and handed out again by make<T>().
template <class T>
class Spares {
public:
    static T* make() {
        Spares& s = instance();
        if (!s.list_.empty()) {
            T* p = s.list_.back();
            s.list_.pop_back();
            return p;
        }
        return new T();
    }
    static void free(T* p) noexcept {
        if (!p) return;
        if (!enabled() || gone()) {
            delete p;
            return;
        }
        *p = T{};
        Spares& s = instance();
        if (s.list_.size() < kMaxSpares) {
            s.list_.push_back(p);  // room for kMaxSpares made once: pushing allocates nothing
            return;
        }
        delete p;
    }

private:
    static constexpr std::size_t kMaxSpares = 4096;
    Spares() { list_.reserve(kMaxSpares); }
    ~Spares() {
        for (T* p : list_) delete p;
        gone() = true;  // components freed after this (static engines) go to the system
    }
    static Spares& instance() {
        static Spares s;
        return s;
    }
    static bool& gone() {
        static bool g = false;  // trivially destructible: readable until the very end
        return g;
    }
    std::vector<T*> list_;
};

}  // namespace eng::recycle
