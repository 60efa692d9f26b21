// What the browser test and the frame bench read of the running game, the way a player looks at
// the screen: the engine's state dump, where a UI element or a tagged object is on the page.
// Called from the page's JavaScript (Module._zundo_*); each returns JSON text that stays valid
// until the next call.
#include <emscripten.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/graphics/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/core/Object.h"
#include "platform/physics/Physics.h"
#include "platform/ui/UI.h"
#include "platform/engine/World.h"
#include "platform/backend/sdl/SdlGraphics.h"
#include "platform/backend/web/BrowserLoop.h"

namespace {

std::string g_out;

void appendNumber(std::string& s, float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", double(v));
    s += buf;
}

}  // namespace

// The engine's state dump (the runner's --dump line), or "null" before the game runs.
extern "C" EMSCRIPTEN_KEEPALIVE const char* zundo_state() {
    eng::BrowserLoop* loop = eng::BrowserLoop::running();
    g_out = loop && loop->engine() ? loop->engine()->dumpState() : std::string("null");
    return g_out.c_str();
}

// {"x":..,"y":..} page CSS pixels of the centre of the active UI element NAME, or "null".
extern "C" EMSCRIPTEN_KEEPALIVE const char* zundo_ui_center(const char* name) {
    eng::BrowserLoop* loop = eng::BrowserLoop::running();
    eng::Vec2 at;
    if (!loop || !loop->engine() || !eng::uiElementCenter(*loop->engine(), name, at)) return "null";
    float x = 0, y = 0;
    loop->gameToPage(at.x, at.y, x, y);
    g_out = "{\"x\":";
    appendNumber(g_out, x);
    g_out += ",\"y\":";
    appendNumber(g_out, y);
    g_out += "}";
    return g_out.c_str();
}

// [{"x","y" (world units), "px","py" (page CSS pixels), "solid" (its first collider is on)}]
// for every active object with TAG.
extern "C" EMSCRIPTEN_KEEPALIVE const char* zundo_tagged(const char* tag) {
    g_out = "[";
    eng::BrowserLoop* loop = eng::BrowserLoop::running();
    eng::Camera* cam = eng::Camera::main();
    if (loop && loop->engine() && cam && cam->owner) {
        eng::Engine& e = *loop->engine();
        std::vector<eng::GameObject*> found;
        eng::World::findAllWithTag(tag, found);
        const eng::Vec3 c = cam->owner->worldPosition();
        const float w = float(e.config().screenWidth), h = float(e.config().screenHeight);
        const float vh = cam->viewHeight(), vw = vh * w / h;
        for (size_t i = 0; i < found.size(); ++i) {
            const eng::Vec3 p = found[i]->worldPosition();
            float px = 0, py = 0;
            loop->gameToPage(((p.x - c.x) / vw + 0.5f) * w, (0.5f - (p.y - c.y) / vh) * h, px, py);
            const eng::Collider* col = found[i]->collider(eng::Collider::Circle);
            if (!col) col = found[i]->collider(eng::Collider::Box);
            if (i) g_out += ",";
            g_out += "{\"x\":";
            appendNumber(g_out, p.x);
            g_out += ",\"y\":";
            appendNumber(g_out, p.y);
            g_out += ",\"px\":";
            appendNumber(g_out, px);
            g_out += ",\"py\":";
            appendNumber(g_out, py);
            g_out += col && col->enabled() ? ",\"solid\":true}" : ",\"solid\":false}";
        }
    }
    g_out += "]";
    return g_out.c_str();
}

// What drawing has cost so far: {"frames", "artRasterized", "artRerasterized" (an art at a size
// it had been rasterized at before), "artEvicted", "rasterBytes", "rasterBudget"}, or "null".
extern "C" EMSCRIPTEN_KEEPALIVE const char* zundo_drawing() {
    eng::BrowserLoop* loop = eng::BrowserLoop::running();
    const eng::SdlGraphics* g = loop ? loop->graphics() : nullptr;
    if (!g) return "null";
    const eng::SdlGraphics::Stats& s = g->stats();
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "{\"frames\":%ld,\"artRasterized\":%ld,\"artRerasterized\":%ld,\"artEvicted\":%ld,"
                  "\"rasterBytes\":%zu,\"rasterBudget\":%zu}",
                  s.frames, s.artRasterized, s.artRerasterized, s.artEvicted, g->rasterBytes(), g->rasterBudget());
    g_out = buf;
    return g_out.c_str();
}

// {"x","y","w","h"}: the game screen on the page, in CSS pixels (the bars lie around it).
extern "C" EMSCRIPTEN_KEEPALIVE const char* zundo_screen() {
    eng::BrowserLoop* loop = eng::BrowserLoop::running();
    if (!loop || !loop->engine()) return "null";
    const eng::EngineConfig& c = loop->engine()->config();
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    loop->gameToPage(0, 0, x0, y0);
    loop->gameToPage(float(c.screenWidth), float(c.screenHeight), x1, y1);
    g_out = "{\"x\":";
    appendNumber(g_out, x0);
    g_out += ",\"y\":";
    appendNumber(g_out, y0);
    g_out += ",\"w\":";
    appendNumber(g_out, x1 - x0);
    g_out += ",\"h\":";
    appendNumber(g_out, y1 - y0);
    g_out += "}";
    return g_out.c_str();
}
