#pragma once
// What every back-mountain layer does: reset its class's speed once before its first frame, then
// sink by speed x frame time along its own vertical axis every frame. The layers never wrap.
// Each layer class keeps its speed in a static of its own (see core/SharedState.h).
#include "platform/engine/Engine.h"
#include "platform/engine/Time.h"

template <float* Speed, int StartMilli>
class BackMountainLayer : public eng::Script {
public:
    void onSetUp() override { *Speed = static_cast<float>(StartMilli) / 1000.0f; }
    void onFrame() override { gameObject().translate({0, *Speed * eng::Time::delta(), 0}); }
};
