#pragma once
// The climb board as the game's scripts see it: a shared table of the best heights, kept by a
// server that replays each climb's recording before it counts (docs/board.md). The runner
// supplies the service (a desktop started with --board URL, the web page); without one the
// board is absent and every call here does nothing. Nothing here waits on the network: the
// service answers from what it last heard and fetches in the background.
#include <string>
#include <vector>

namespace eng {

// One line of a board as the panel shows it.
struct BoardLine {
    int rank = 0;        // 1 is the best
    std::string name;    // the player's name
    int height = 0;      // the verified height
};

// What the service last heard from the server.
struct BoardView {
    std::vector<BoardLine> today, allTime;  // the top lines of today's board and of all time
    int ownRankToday = 0, ownRankAllTime = 0;  // the player's best rank on each, 0 when not on it
    std::string status;  // "" when up to date, else a short line ("OFFLINE", "LOADING...")
};

// Implemented by the runner; what a service leaves out does nothing (a climb recorder that is
// no board hears only climbEnded).
class BoardService {
public:
    virtual ~BoardService() = default;
    virtual void climbEnded(int height) = 0;              // the end panel shows this climb's height
    virtual bool hasBoard() const { return true; }        // a board stands behind it (a climb recorder alone: false)
    virtual std::string climbRank() const { return ""; }  // the end panel's word on it ("#12 TODAY", "SENDING...")
    virtual const BoardView& view() const;                // the panel's lists (empty here)
    virtual void refresh() {}                             // asks the server again (in the background)
    virtual std::string playerName() const { return ""; } // "" until the player sets one
    virtual void editName() {}                            // lets the player type a name (the runner's way)
    virtual void playToday() {}                           // the next climb uses today's seed
};

namespace Board {
bool available();                // a board is configured (the BOARD button shows)
void climbEnded(int height);     // see BoardService
std::string climbRank();         // "" without a board
const BoardView& view();         // empty without a board
void refresh();
std::string playerName();
void editName();
void playToday();
}  // namespace Board

}  // namespace eng
