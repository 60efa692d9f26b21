#pragma once
// The desktop's side of the climb board (zundo --board URL; docs/board.md). Every climb that
// reaches its end panel goes into an outbox kept beside the save (board.json, with the
// player's name) and is sent by a worker thread: POST /api/runs, then GET /api/runs/ID until
// the server has replayed it; the end panel shows the rank ("#12 TODAY"). Offline or refused
// by a busy server, the climb stays in the outbox and is tried again with a growing wait, at
// the next start too. Nothing is sent before the player has set a name. The frames never wait
// on the network: the worker hands what it learns over once per frame (pump()).
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "app/ClimbRecorder.h"

class BoardClient : public ClimbRecorder {
public:
    // `url`: the board, "http://host:port/"; `stateFile`: the name and the outbox.
    BoardClient(std::string url, std::string stateFile);
    ~BoardClient() override;  // stops the worker (an unsent climb stays in the outbox)
    static bool validUrl(const std::string& url, std::string& why);  // http://HOST[:PORT][/]

    // Records climbs, reads the state file, starts the worker; `also` hears each climb too.
    void start(eng::Engine& engine, std::function<void(const Climb&)> also = nullptr);
    void pump();                      // main thread, before each frame
    // When the game quits: one more try for the outbox, waiting up to `seconds` for it to empty
    // (a climb not sent by then is kept for the next start).
    void finish(double seconds);

    // Typing the name (the window hands its text and keys over while typing() is true).
    bool typing() const { return typing_; }
    void typed(std::string_view utf8);  // characters typed
    enum class Edit { Erase, Keep, Cancel };
    void edit(Edit e);                  // Backspace, Enter, Escape

    // eng::BoardService (climbEnded is the recorder's)
    bool hasBoard() const override { return true; }
    std::string climbRank() const override { return rank_; }
    void refresh() override;
    std::string playerName() const override;
    void editName() override;
    void playToday() override;

    // For tests: the climbs waiting in the outbox.
    size_t outboxSize() const;

private:
    struct Item {
        std::string name, recording;
        int height = 0;
        long seq = 0;  // which climb of this run (0: from an earlier start)
    };
    void onClimb(Climb&& c);                    // main thread
    void work();
    void save();                                // the state file (worker thread)
    bool send(Item& item, std::string& word);   // false: try again later
    void fetchBoard();

    std::string url_, stateFile_;
    std::string name_;                          // main thread's copy
    bool typing_ = false;
    std::string draft_;
    std::string rank_;                          // the end panel's word on the last climb
    long climbs_ = 0;

    mutable std::mutex m_;
    std::condition_variable cv_;
    std::deque<Item> outbox_;                   // worker's
    std::string sharedName_;                    // the name, for the worker
    bool stop_ = false, wantBoard_ = false, dirty_ = false, hurry_ = false;
    // What the worker learned, taken by pump().
    bool fresh_ = false;
    eng::BoardView learned_;
    long learnedSeq_ = -1;
    std::string learnedRank_;
    std::thread worker_;
};
