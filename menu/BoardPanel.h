#pragma once
// The menu's climb board (docs/board.md): the BOARD button under the progress labels opens a
// panel with today's top 10 and the all-time top 10, the player's own best ranks, the name the
// board knows them by (nothing is sent before one is set) and PLAY TODAY'S CLIMB, which starts
// a climb from the day's seed. Without a board (a desktop started without --board) the button
// is not there. The lists come from eng::Board, which fetches them in the background.
#include "platform/engine/Engine.h"

class BoardPanel : public eng::Script {
public:
    static constexpr const char* kClassName = "BoardPanel";
    void onSetUp() override;
    void onFrame() override;

    void Open();        // the BOARD button
    void Close();       // CLOSE (or Esc)
    void SetName();     // the name field
    void PlayToday();   // PLAY TODAY'S CLIMB

    // Set in the scene file.
    eng::ObjRef boardButton;  // shown only with a board
    eng::ObjRef panel;        // the panel itself (hidden at the start)
    eng::ObjRef todayRows, allTimeRows;  // ten labels each, best first
    eng::ObjRef ownRank, nameLabel, status, playTodayButton;

private:
    void show();
    std::string shown_;  // what the labels show, to redraw only on a change
};
