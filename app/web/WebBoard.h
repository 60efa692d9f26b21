#pragma once
// The web page's climb board service: every climb recorded in memory (ClimbRecorder) and handed
// to app/web/board.js, which sends it to the page's own origin's /api/ in the browser's own
// time (fetch) and keeps the name and the unsent climbs in localStorage; what it learns comes
// back through zundo_board_heard. The page always has the board; the server is the origin's.
#include <string>

#include "app/ClimbRecorder.h"

class WebBoard : public ClimbRecorder {
public:
    void start(eng::Engine& engine);
    void heard(const char* json);        // board.js: the name, the word on the last climb, the lists
    bool setName(const char* raw);       // board.js: a name typed; false when it is not one

    bool hasBoard() const override { return true; }
    std::string climbRank() const override { return rank_; }
    void refresh() override;
    std::string playerName() const override { return name_; }
    void editName() override;
    void playToday() override;

private:
    std::string name_, rank_;
    long climbs_ = 0;
};
