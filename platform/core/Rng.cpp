#include "platform/core/Rng.h"

namespace eng {

namespace {

uint64_t splitmix64(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

}  // namespace

void Rng::reseed(uint64_t seed) {
    uint64_t x = seed;
    s_[0] = splitmix64(x);
    s_[1] = splitmix64(x);
    if (s_[0] == 0 && s_[1] == 0) s_[0] = 1;  // the all-zero state would repeat forever
}

void Rng::setState(uint64_t s0, uint64_t s1) {
    s_[0] = s0;
    s_[1] = s1;
    if (s_[0] == 0 && s_[1] == 0) s_[0] = 1;
}

uint32_t Rng::next() {
    // xoroshiro128+; its low bits are the weak ones, so hand out the high 32.
    const uint64_t s0 = s_[0];
    uint64_t s1 = s_[1];
    const uint64_t result = s0 + s1;
    s1 ^= s0;
    s_[0] = rotl(s0, 24) ^ s1 ^ (s1 << 16);
    s_[1] = rotl(s1, 37);
    return static_cast<uint32_t>(result >> 32);
}

int Rng::range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    // Lemire's multiply-shift: no division, no rejection loop, the same draw count on every path.
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(maxExclusive) - minInclusive);
    const uint64_t offset = (static_cast<uint64_t>(next()) * span) >> 32;
    return static_cast<int>(static_cast<int64_t>(minInclusive) + static_cast<int64_t>(offset));
}

float Rng::range(float minInclusive, float maxInclusive) {
    constexpr uint32_t kMax = 16777215u;  // 24 bits: every step is exact in a float
    const uint32_t u = next() >> 8;
    if (u == kMax) return maxInclusive;  // the top end exactly, whatever the rounding below does
    float v = minInclusive + (maxInclusive - minInclusive) * (static_cast<float>(u) / 16777215.0f);
    const float lo = minInclusive < maxInclusive ? minInclusive : maxInclusive;
    const float hi = minInclusive < maxInclusive ? maxInclusive : minInclusive;
    return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace eng
