#pragma once
// Every climb, recorded in memory from its first frame to its end panel: the recording a
// board server replays to check the height (docs/board.md). Each load of the climb's scene
// starts it afresh (Engine::setFreshStartScene), from a seed of its own, so its recording
// replays alone, without the session before it.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "platform/engine/Board.h"
#include "platform/input/InputRecorder.h"

namespace eng {
class Engine;
}

// One finished climb.
struct Climb {
    std::string recording;  // an input script with the recording header (docs/recording.md)
    int height = 0;         // the height the end panel shows
    uint64_t seed = 0;      // the climb's seed
};

class ClimbRecorder : public eng::BoardService {
public:
    static constexpr const char* kClimbScene = "GamePlay";
    static constexpr size_t kMaxBytes = 4u << 20;  // what a board takes; a longer climb is not kept

    // Starts every climb of `engine` afresh and records it; `finished` hears each climb that
    // reaches its end panel. Sets itself as the engine's board service.
    void attach(eng::Engine& engine, std::function<void(Climb&&)> finished);
    bool recording() const { return recorder_.isOpen(); }  // a climb is under way
    void setBuild(std::string build) { build_ = std::move(build); }  // the build its recordings name

    // BoardService: the end of a climb; the rest is the board client's.
    void climbEnded(int height) override;
    bool hasBoard() const override { return false; }  // climbs recorded for --climbs only
    const eng::BoardView& view() const override { return view_; }

protected:
    eng::Engine* engine_ = nullptr;
    eng::BoardView view_;

private:
    void started(uint64_t seed);
    eng::InputRecorder recorder_;
    std::function<void(Climb&&)> finished_;
    uint64_t seed_ = 0;
    std::string build_;
};
