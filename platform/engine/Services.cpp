// The script-facing services: time, world queries, scenes, store, random, input, debug log.
// Each forwards to the current engine.
#include <cstdio>
#include <string>

#include "platform/engine/Board.h"
#include "platform/engine/Engine.h"
#include "platform/input/Input.h"
#include "platform/input/InputState.h"
#include "platform/store/PersistentStore.h"
#include "platform/engine/Random.h"
#include "platform/core/Rng.h"
#include "platform/engine/Scenes.h"
#include "platform/engine/Sound.h"
#include "platform/store/Store.h"
#include "platform/engine/Time.h"
#include "platform/ui/UI.h"
#include "platform/engine/World.h"

namespace eng {

namespace {
// Gives scripts free functions that look up the current engine afresh on every call, so no engine
// pointer is kept here and a changed engine is picked up at once. Time, World, Scenes, Store,
// Random, Input and Sound reach it through E(), which throws MissingReference when none is
// running. World and Scenes also filter objects, split paths and turn build indices into names
// before handing over. Board goes through its own service() instead and falls back to blank
// results, so it can be called with no engine or no board.
Engine& E() {
    Engine* e = Engine::current();
    if (!e) throw MissingReference("no engine is running");
    return *e;
}
}  // namespace

// ---- Time ----------------------------------------------------------------------------------
namespace Time {
float scale() { return E().timeScale(); }
void setScale(float s) { E().setTimeScale(s); }
float delta() { return E().delta(); }
float unscaledDelta() { return E().unscaledDelta(); }
double time() { return E().gameTime(); }
double unscaledTime() { return E().unscaledTime(); }
// A constant that does not ask the engine, so it also answers when none is running: 50 steps make
// one second of game time.
float fixedDelta() { return 0.02f; }
long frame() { return E().frameCount(); }
}  // namespace Time

// ---- World ---------------------------------------------------------------------------------
namespace World {
GameObject* findWithTag(std::string_view tag) {
    // The tag list can still hold inactive or destroyed objects, so both are tested here and the
    // first one that passes wins.
    for (GameObject* o : E().objectsTagged(tag))
        if (o->activeInHierarchy() && !o->destroyed()) return o;
    return nullptr;
}

void findAllWithTag(std::string_view tag, std::vector<GameObject*>& out) {
    out.clear();
    const std::vector<GameObject*>& tagged = E().objectsTagged(tag);
    // The filter below only drops objects, so the tagged count is an upper bound and the pushes
    // never reallocate. A caller that passes the same vector each time keeps its capacity through
    // clear().
    if (out.capacity() < tagged.size()) out.reserve(tagged.size());  // grown once, to all it could hold
    for (GameObject* o : tagged)
        if (o->activeInHierarchy() && !o->destroyed()) out.push_back(o);
}

GameObject* find(std::string_view path) {
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    if (path.empty()) return nullptr;
    // "/Level/Door/Knob" has lost its leading slash by now, so rootName is "Level" and rest is
    // "Door/Knob". With no slash left, npos makes substr take the whole path as the root name and
    // rest stays empty.
    const size_t slash = path.find('/');
    const std::string_view rootName = path.substr(0, slash);
    const std::string_view rest = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    for (GameObject* o : E().objectsWith(Runtime::Listed::Roots)) {
        // Roots may share a name: when one has no match for rest, the loop goes on to the next
        // root of that name instead of giving up. Activity is not tested, so inactive roots are
        // found too.
        if (o->parent() || o->destroyed() || o->name() != rootName) continue;
        if (GameObject* found = o->findChild(rest)) return found;
    }
    return nullptr;
}

GameObject* instantiate(const TemplateRef& t, Vec3 position, float rotationDeg) {
    // Checked before the template pointer is dereferenced below; the reference's name, if it has
    // one, goes into the message.
    if (!t) throw MissingReference("empty template reference" + (t.name.empty() ? std::string() : " '" + t.name + "'"));
    return E().instantiate(*t.tpl, position, rotationDeg);
}

void destroy(GameObject* o) { E().destroy(o); }
}  // namespace World

namespace Debug {
void log(std::string_view line) {
    // Written by length because a string_view need not end in a null; a percent sign in the line
    // is printed as it is.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
}
}  // namespace Debug

// ---- Scenes --------------------------------------------------------------------------------
namespace Scenes {
namespace {
const std::string& byIndex(int buildIndex) {
    const auto& list = E().buildList();
    // The negative test has to come before the cast to size_t, which would turn -1 into a huge
    // index. With three scenes, 0 to 2 pass and 3 throws.
    if (buildIndex < 0 || buildIndex >= static_cast<int>(list.size()))
        throw MissingReference("no scene at build index " + std::to_string(buildIndex));
    return list[static_cast<size_t>(buildIndex)];
}
}  // namespace
void load(std::string_view name) { E().requestScene(name); }
// The index becomes a name first, so both forms make the same engine request and a bad index
// throws before anything is requested.
void load(int buildIndex) { E().requestScene(byIndex(buildIndex)); }
AsyncLoad* loadAsync(std::string_view name) { return E().loadAsync(name); }
AsyncLoad* loadAsync(int buildIndex) { return E().loadAsync(byIndex(buildIndex)); }
const std::string& current() { return E().sceneName(); }
}  // namespace Scenes

// ---- Store ---------------------------------------------------------------------------------
namespace Store {
int getInt(std::string_view key) { return E().store().getInt(key); }
float getFloat(std::string_view key) { return E().store().getFloat(key); }
void setInt(std::string_view key, int v) { E().store().setInt(key, v); }
void setFloat(std::string_view key, float v) { E().store().setFloat(key, v); }
}  // namespace Store

// ---- Random --------------------------------------------------------------------------------
namespace Random {
int range(int minInclusive, int maxExclusive) { return E().random().range(minInclusive, maxExclusive); }
float range(float minInclusive, float maxInclusive) { return E().random().range(minInclusive, maxInclusive); }
}  // namespace Random

// ---- Input ---------------------------------------------------------------------------------
namespace Input {
int touchCount() { return static_cast<int>(E().input().touches.size()); }

const Touch& touch(int i) {
    const auto& t = E().input().touches;
    // Valid indices run from 0 to touchCount() - 1; with no touches even 0 throws.
    if (i < 0 || i >= static_cast<int>(t.size())) throw MissingReference("no touch " + std::to_string(i));
    return t[static_cast<size_t>(i)];
}

bool isOverUI(int fingerId) {
    Engine& e = E();
    // The first touch with this finger id decides. The UI is tested at its position only when the
    // touch reaches the UI, and an id with no current touch gives false.
    for (const Touch& t : e.input().touches)
        if (t.fingerId == fingerId) return t.reachesUi && uiBlocksAt(e, t.position);
    return false;
}

// The mouse has one button that counts (0, the one that also acts as finger 0).
bool mouseButton(int b) { return b == 0 && E().input().mouseHeld; }
// Other buttons are answered false before the engine is looked up, so they never throw.
bool mouseButtonDown(int b) { return b == 0 && E().input().mouseDown; }
bool mouseButtonUp(int b) { return b == 0 && E().input().mouseUp; }
Vec2 mousePosition() { return E().input().mousePos; }
bool hasFocus() { return E().focused(); }
}  // namespace Input

// ---- Sound ---------------------------------------------------------------------------------
namespace Sound {
bool muted() { return E().muted(); }
void setMuted(bool m) { E().setMuted(m); }
bool available() { return E().soundAvailable(); }
}  // namespace Sound

}  // namespace eng

// ---- Board ---------------------------------------------------------------------------------
namespace eng {
const BoardView& BoardService::view() const {
    // Static, so the returned reference stays valid after the call; it is built on the first call
    // and shared by later ones.
    static const BoardView empty;
    return empty;
}
}  // namespace eng

namespace eng::Board {
namespace {
BoardService* service() {
    // Asks Engine::current() directly because E() would throw; null here means either no engine or
    // an engine without a board, and callers treat both alike.
    Engine* e = Engine::current();
    return e ? e->board() : nullptr;
}
}  // namespace
bool available() {
    BoardService* b = service();
    // A service alone is not enough: it must also report that it has a board.
    return b && b->hasBoard();
}
void climbEnded(int height) {
    if (BoardService* b = service()) b->climbEnded(height);
}
std::string climbRank() {
    BoardService* b = service();
    return b ? b->climbRank() : std::string();
}
const BoardView& view() {
    // A reference must be returned even without a service, so this blank view outlives the call.
    static const BoardView empty;
    BoardService* b = service();
    return b ? b->view() : empty;
}
void refresh() {
    if (BoardService* b = service()) b->refresh();
}
std::string playerName() {
    BoardService* b = service();
    return b ? b->playerName() : std::string();
}
void editName() {
    if (BoardService* b = service()) b->editName();
}
void playToday() {
    if (BoardService* b = service()) b->playToday();
}
}  // namespace eng::Board
