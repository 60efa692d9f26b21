#include "app/ClimbRecorder.h"

#include <utility>

#include "platform/engine/Engine.h"
#include "platform/input/InputState.h"
#include "platform/store/PersistentStore.h"

void ClimbRecorder::attach(eng::Engine& engine, std::function<void(Climb&&)> finished) {
    engine_ = &engine;
    finished_ = std::move(finished);
    engine.setBoard(this);
    engine.setFreshStartScene(kClimbScene, [this](uint64_t seed) { started(seed); });
}

void ClimbRecorder::started(uint64_t seed) {
    // Called between the old scene and the new: the climb's first frame is the engine's next.
    seed_ = seed;
    recorder_.openMemory(seed, engine_->config().screenWidth, engine_->config().screenHeight, kClimbScene,
                         engine_->store().toJson(), build_, engine_->frameCount() + 1, kMaxBytes);
    engine_->input().setClimbRecorder(&recorder_);
}

void ClimbRecorder::climbEnded(int height) {
    if (!recorder_.isOpen()) return;  // not a climb that started afresh, or already told
    engine_->input().setClimbRecorder(nullptr);
    recorder_.close();
    Climb c;
    c.recording = recorder_.text();
    c.height = height;
    c.seed = seed_;
    if (finished_) finished_(std::move(c));
}
