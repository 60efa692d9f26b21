#pragma once
// The seedable generator behind eng::Random (same seed, same sequence, on every platform).
#include <cstdint>

namespace eng {

class Rng {
public:
    explicit Rng(uint64_t seed = 1) { reseed(seed); }
    void reseed(uint64_t seed);                 // restarts the sequence
    uint32_t next();                            // 32 uniform bits
    int range(int minInclusive, int maxExclusive);      // min when max <= min
    float range(float minInclusive, float maxInclusive); // both ends possible
    void setState(uint64_t s0, uint64_t s1);    // sets the raw generator state (tests force draws)

private:
    uint64_t s_[2];
};

}  // namespace eng
