/*
 * Carries climbs, names and list requests from the game to the page's JavaScript board object, and
 * brings its answers back into fields the game reads. start() has to run first: it publishes the
 * instance through theBoard, hooks up the climb recorder and only then starts the page side. The
 * page answers through the two exported C functions, which forward to heard() and setName().
 */
#include "app/web/WebBoard.h"

#include <emscripten.h>

#include <nlohmann/json.hpp>

#include "board/DailySeed.h"
#include "board/Submission.h"
#include "platform/engine/Engine.h"

namespace {

WebBoard* theBoard = nullptr;

EM_JS(void, zundo_board_js_start, (), { Module.zundoBoard.start(); });
EM_JS(void, zundo_board_js_climb, (int height, const char* recording, int seq),
      { Module.zundoBoard.climb(height, UTF8ToString(recording), seq); });
EM_JS(void, zundo_board_js_refresh, (), { Module.zundoBoard.refresh(); });
EM_JS(void, zundo_board_js_edit, (), { Module.zundoBoard.editName(); });
EM_JS(void, zundo_board_js_set_name, (const char* name), { Module.zundoBoard.setName(UTF8ToString(name)); });

}  // namespace

// A call that comes before start() finds theBoard null and is dropped.
extern "C" EMSCRIPTEN_KEEPALIVE void zundo_board_heard(const char* json) {
    if (theBoard) theBoard->heard(json);
}

extern "C" EMSCRIPTEN_KEEPALIVE int zundo_board_name(const char* raw) { return theBoard && theBoard->setName(raw) ? 1 : 0; }

void WebBoard::start(eng::Engine& engine) {
    theBoard = this;
    // climbs_ is raised before it is used, so the first climb goes out as number 1.
    attach(engine, [this](Climb&& c) { zundo_board_js_climb(c.height, c.recording.c_str(), static_cast<int>(++climbs_)); });
    zundo_board_js_start();
}

void WebBoard::heard(const char* text) {
    try {
        const nlohmann::json j = nlohmann::json::parse(text);
        name_ = j.value("name", std::string());
        rank_ = j.value("rank", std::string());
        // Each message replaces the whole view: a key the page leaves out falls back to its
        // default, so no "ownToday" gives 0.
        view_ = eng::BoardView{};
        auto lines = [](const nlohmann::json& a, std::vector<eng::BoardLine>& out) {
            // An absent list comes in as JSON null and so stays empty.
            if (!a.is_array()) return;
            for (const nlohmann::json& e : a)
                if (e.is_object())
                    out.push_back({e.value("rank", 0), e.value("name", std::string()), e.value("height", 0)});
        };
        lines(j.value("today", nlohmann::json()), view_.today);
        lines(j.value("allTime", nlohmann::json()), view_.allTime);
        view_.ownRankToday = j.value("ownToday", 0);
        view_.ownRankAllTime = j.value("ownAll", 0);
        view_.status = j.value("status", std::string());
    } catch (const std::exception&) {
        // What the page said does not read: the panel keeps what it had.
    }
}

bool WebBoard::setName(const char* raw) {
    std::string trimmed;
    // An empty answer from checkName means the name is accepted. name_ stays as it is here and
    // changes only when heard() reads a name.
    if (!board::checkName(raw ? raw : "", trimmed).empty()) return false;
    zundo_board_js_set_name(trimmed.c_str());
    return true;
}

void WebBoard::refresh() { zundo_board_js_refresh(); }
void WebBoard::editName() { zundo_board_js_edit(); }
void WebBoard::playToday() {
    if (engine_) engine_->setNextFreshSeed(daily::seedOfDay(daily::today()));
}
