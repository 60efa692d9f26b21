#pragma once
// The rock patterns of the wall spawner: 327 numbered patterns, each with a variant per side coin.
// A variant is a list of spawn steps, optionally followed by a second-coin point that picks one of
// two continuations. The table itself is data (ObstaclePatterns.cpp), written in the notation the
// level designers use: "S2 B1 {B2 / B1}" — S/B small/big rock at spawn point n, a trailing r marks
// a random-speed rock, {X / Y} a fresh coin (0 spawns X, 1 spawns Y).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace patterns {

inline constexpr int kCount = 327;        // patterns are numbered 1..kCount
inline constexpr int kMaxSteps = 4;       // no sequence holds more than four rocks

struct Step {
    bool big = false;                     // big rock (pool tag "bigObstacle"), else small
    std::uint8_t point = 0;               // spawn point index of its kind
    bool random = false;                  // takes a random speed from its kind's band
};

struct Sequence {
    std::array<Step, kMaxSteps> steps{};
    int count = 0;
};

struct Variant {
    Sequence head;                        // always spawned, in order
    bool secondCoin = false;              // a fresh coin picks one of the two tails
    Sequence tail[2];                     // continuation for second coin 0 and 1
};

struct Pattern {
    Variant coin[2];                      // by side coin
};

// The pattern numbered n (1..kCount); null outside that range. Pattern 80 is empty.
const Pattern* find(int n);

// How many spawn points of a kind the table uses (the highest point number plus one).
int spawnPointsUsed(bool big);

// Parses one variant in the notation above; false (with a message) on a malformed text.
bool parseVariant(std::string_view text, Variant& out, std::string& error);

// The rows of the table as written: numbers sharing the content, then coin 0 and coin 1.
struct Row {
    const char* numbers;
    const char* coin0;
    const char* coin1;
};
const Row* rows(int& count);

}  // namespace patterns
