// The seedable generator: repeatable sequences and the ends of both kinds of range.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <set>
#include <vector>

#include "platform/core/Rng.h"

using eng::Rng;

namespace {

// Checks the generator through its public calls: raw 32-bit draws, integer ranges and real ranges.
// Each test starts its own generator from a fixed seed or a forced state, so the counts are the
// same on every run and the statistical bounds cannot fail by chance. draws takes the generator by
// reference and moves it on, so a second call continues the sequence instead of repeating it.
std::vector<uint32_t> draws(Rng& r, int n) {
    std::vector<uint32_t> v;
    for (int i = 0; i < n; ++i) v.push_back(r.next());
    return v;
}

TEST(Rng, TheSameSeedGivesTheSameSequenceAndReseedRestartsIt) {
    Rng a(42), b(42), c(43);
    const auto first = draws(a, 64);
    EXPECT_EQ(first, draws(b, 64));
    EXPECT_NE(first, draws(c, 64));
    a.reseed(42);
    EXPECT_EQ(first, draws(a, 64));
    // Seed 0 is as good as any other: no stuck generator.
    Rng z(0);
    const auto zs = draws(z, 8);
    // One repeat among the eight draws is allowed: seven distinct values pass, six fail.
    EXPECT_GT(std::set<uint32_t>(zs.begin(), zs.end()).size(), 6u);
}

TEST(Rng, IntegerRangesExcludeTheMaximumAndReachEveryOtherValue) {
    struct Case {
        int lo, hi;
    };
    const Case cases[] = {{0, 2}, {-3, 3}, {7, 8}, {100, 105}};
    Rng r(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lo << ".." << c.hi);
        std::set<int> seen;
        for (int i = 0; i < 2000; ++i) {
            const int v = r.range(c.lo, c.hi);
            ASSERT_GE(v, c.lo);
            ASSERT_LT(v, c.hi);
            seen.insert(v);
        }
        // The asserts above bound each draw, so this count proves that every value was hit: -3..3
        // must give six, from -3 to 2.
        EXPECT_EQ(static_cast<int>(seen.size()), c.hi - c.lo);
    }
}

TEST(Rng, AnEmptyOrReversedIntegerRangeGivesTheMinimum) {
    Rng r(3);
    EXPECT_EQ(r.range(5, 5), 5);
    EXPECT_EQ(r.range(5, 2), 5);
    EXPECT_EQ(r.range(-1, -4), -1);
}

TEST(Rng, TheWidestIntegerRangeStaysInBoundsAndUsesBothHalves) {
    Rng r(11);
    bool negative = false, positive = false;
    for (int i = 0; i < 1000; ++i) {
        // The width of this range, 4294967295, does not fit an int.
        const int v = r.range(INT_MIN, INT_MAX);
        ASSERT_LT(v, INT_MAX);
        negative |= v < 0;
        positive |= v > 0;
    }
    EXPECT_TRUE(negative && positive);
}

TEST(Rng, IntegerDrawsAreRoughlyUniform) {
    Rng r(5);
    int counts[10] = {};
    const int n = 100000;
    for (int i = 0; i < n; ++i) ++counts[r.range(0, 10)];
    for (int c : counts) {
        // 10000 are expected per value, so each count must lie strictly between 9500 and 10500.
        EXPECT_GT(c, n / 10 * 95 / 100);
        EXPECT_LT(c, n / 10 * 105 / 100);
    }
}

TEST(Rng, RealRangesReachBothEndsExactly) {
    struct Case {
        float lo, hi;
    };
    const Case cases[] = {{0, 1}, {-2.5f, 7.25f}, {0.1f, 0.7f}, {3, 3}, {1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lo << ".." << c.hi);
        Rng r;
        r.setState(0xFFFFFFFF00000000ull, 0);  // the next draw is all ones: the top of the range
        EXPECT_EQ(r.range(c.lo, c.hi), c.hi);
        r.setState(1, 0);  // the next draw is all zeros: the bottom
        EXPECT_EQ(r.range(c.lo, c.hi), c.lo);
        r.reseed(9);
        // For 1..-1 the checks above want -1 from the top draw and 1 from the bottom one, so a
        // reversed range keeps its direction and only these bounds need sorting.
        const float lo = std::min(c.lo, c.hi), hi = std::max(c.lo, c.hi);
        for (int i = 0; i < 5000; ++i) {
            const float v = r.range(c.lo, c.hi);
            ASSERT_GE(v, lo);
            ASSERT_LE(v, hi);
        }
    }
}

TEST(Rng, RealDrawsSpreadOverTheRange) {
    Rng r(8);
    int below = 0, quarters[4] = {};
    for (int i = 0; i < 40000; ++i) {
        const float v = r.range(0.0f, 4.0f);
        // The maximum is included, so without the min a draw of exactly 4.0 would index one past
        // the array.
        ++quarters[std::min(3, static_cast<int>(v))];
        below += v < 2.0f;
    }
    for (int q : quarters) EXPECT_NEAR(q, 10000, 500);
    EXPECT_NEAR(below, 20000, 600);
}

}  // namespace
