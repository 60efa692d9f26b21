#pragma once
// The headless runner's frame steps: a fixed step, or one drawn per frame from a range (a
// phone whose frames come at uneven times). Draws come from a generator of their own, so the
// game's random sequence is the same whatever the steps are.
#include <cstdint>

#include "platform/core/Rng.h"

class FrameSteps {
public:
    // max <= min: every step is `min`.
    FrameSteps(double min, double max, uint64_t seed) : min_(float(min)), max_(float(max)), rng_(seed ^ 0x5DEECE66Dull) {}
    float next() { return max_ > min_ ? rng_.range(min_, max_) : min_; }  // the coming frame's step in seconds

private:
    float min_, max_;
    eng::Rng rng_;
};
