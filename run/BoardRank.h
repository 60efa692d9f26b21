#pragma once
// A line on the end panel under the height: what the climb board says of this climb ("#12
// TODAY" once the server has replayed it, "SENDING..." meanwhile, "SAVED: SENT LATER" offline).
// Empty without a board. Play never waits for it.
#include "platform/engine/Engine.h"

class BoardRank : public eng::Script {
public:
    static constexpr const char* kClassName = "BoardRank";
    void onFrame() override;
};
