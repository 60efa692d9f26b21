// The pattern table and the spawner: bands by score, the table row by row as the designers write
// it and against their per-band summary, the special rows, random-speed runs and failure handling.
#include <cmath>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "WorldFixture.h"
#include "core/Tags.h"
#include "platform/engine/Random.h"
#include "platform/core/Rng.h"
#include "world/MountainsMover.h"
#include "world/ObjectPooler.h"
#include "world/ObstaclePatterns.h"

using namespace eng;

namespace {

// Totals over a head and one tail. A rock can add to several fields at once: "S4r B3" gives rocks
// 2, big 1, random 1.
struct Counts { int rocks = 0, big = 0, random = 0; };
// Takes a single tail because a call spawns only one of them; a variant with a second coin has to
// be counted once per tail.
Counts count(const patterns::Sequence& head, const patterns::Sequence& tail) {
    Counts c;
    for (const auto* s : {&head, &tail})
        for (int i = 0; i < s->count; ++i) {
            ++c.rocks;
            c.big += s->steps[i].big;
            c.random += s->steps[i].random;
        }
    return c;
}
// Order matters, so "S1 S2" and "S2 S1" differ. The counts are compared first, so the loop can
// index both sequences by a's count, and entries past the count are never looked at.
bool sameSeq(const patterns::Sequence& a, const patterns::Sequence& b) {
    if (a.count != b.count) return false;
    for (int i = 0; i < a.count; ++i)
        if (a.steps[i].big != b.steps[i].big || a.steps[i].point != b.steps[i].point || a.steps[i].random != b.steps[i].random)
            return false;
    return true;
}
// Both tails are compared even when neither variant has a second coin, so two such variants match
// only if their tails agree as well.
bool sameVariant(const patterns::Variant& a, const patterns::Variant& b) {
    return sameSeq(a.head, b.head) && a.secondCoin == b.secondCoin && sameSeq(a.tail[0], b.tail[0]) &&
           sameSeq(a.tail[1], b.tail[1]);
}

// The real gameplay scene, set up, with its first scroller.
struct Spawner {
    // Owns the engine and with it the scene; mover is a borrowed pointer that is good only while
    // this engine lives.
    std::unique_ptr<Engine> e = wt::contentEngine();
    MountainsMover* mover = nullptr;
    // A frame runs before the scroller is looked up, so the tests start from a scene that has been
    // set up. The power-jump flag is static and outlives this object, so it is put to a known
    // value, and clear() then removes rocks the scene may already show.
    Spawner() {
        e->loadScene("GamePlay");
        e->runFrame(1 / 60.f);
        mover = wt::scriptAt<MountainsMover>("/Walls/Segment00");
        ZundoState::spawnAfterPowerJump = false;
        clear();
    }
    // Rocks are only deactivated, not destroyed, so the pools keep their objects and the next call
    // can hand them out again.
    void clear() {
        for (const char* t : {tags::SmallObstacle, tags::BigObstacle})
            for (GameObject* o : wt::active(t)) o->setActive(false);
    }
    // A copy of the values, not a reference to the object, so a result stays readable after
    // clear() or a later spawn reuses the rock.
    struct Rock { bool big; Vec3 pos; Vec2 velocity; };
    // The result lists small rocks first and big ones after them, not in spawn order. Tests
    // therefore look rocks up by kind and position, not by index, unless there is just one.
    std::vector<Rock> rocks() const {
        std::vector<Rock> out;
        // The kind is told below by comparing pointers, not text. That works because t is taken
        // from the very constants it is compared with.
        for (const char* t : {tags::SmallObstacle, tags::BigObstacle})
            for (GameObject* o : wt::active(t))
                out.push_back({t == tags::BigObstacle, o->worldPosition(), o->body()->velocity()});
        return out;
    }
    // Spawns pattern n until the side coin comes up `coin` (and `accept` likes the result).
    template <class F> std::vector<Rock> spawn(int n, int coin, F accept) {
        // The side coin is drawn inside the call and can't be set from here, so the call is
        // repeated until it fits. With a fair coin, 400 misses in a row are practically
        // impossible, so running out means the wanted result can't happen.
        for (int tries = 0; tries < 400; ++tries) {
            clear();
            // The upper bound is exclusive: 87 and 88 leave 87 as the only possible draw. The
            // bounds hold because SpawnObstacles() is called directly; SpawnObstaclesLevelling()
            // would replace them with those of the score's band.
            mover->obstacleRandomMin = n;
            mover->obstacleRandomMax = n + 1;
            mover->SpawnObstacles();
            auto r = rocks();
            // Read after the call, since onePartTwoRandom holds the side coin which that call has
            // just drawn.
            if (mover->onePartTwoRandom == coin && accept(r)) return r;
        }
        // This records the failure without stopping the test. The empty result then trips the
        // callers' ASSERT on the size before they index into it.
        ADD_FAILURE() << "pattern " << n << " coin " << coin << " never came up as wanted";
        return {};
    }
    std::vector<Rock> spawn(int n, int coin) {
        return spawn(n, coin, [](const std::vector<Rock>&) { return true; });
    }
    // Rocks are compared with this position exactly, without a tolerance. That holds only as long
    // as no frame runs between the spawn and the reading, since a frame would let the rocks fall.
    Vec3 point(bool big, int i) const {
        return (big ? mover->spawnPositionBig : mover->spawnPositionSmall)[i]->worldPosition();
    }
};

}  // namespace

// Coin 0 with its first tail is the reference, and every other path through the pattern must give
// the same three counts. The per-band summary test leans on this when it counts only that one
// path.
TEST(PatternTable, EveryVariantAndContinuationOfAPatternHasTheSameRocks) {
    for (int n = 1; n <= patterns::kCount; ++n) {
        const patterns::Pattern* p = patterns::find(n);
        ASSERT_NE(p, nullptr) << n;
        Counts ref = count(p->coin[0].head, p->coin[0].tail[0]);
        for (int c = 0; c < 2; ++c) {
            const patterns::Variant& v = p->coin[c];
            // Without a second coin only tail[0] is counted; with one, both continuations are
            // checked.
            for (int t = 0; t < (v.secondCoin ? 2 : 1); ++t) {
                Counts k = count(v.head, v.tail[t]);
                EXPECT_EQ(k.rocks, ref.rocks) << n;
                EXPECT_EQ(k.big, ref.big) << n;
                EXPECT_EQ(k.random, ref.random) << n;
            }
        }
    }
    // The numbers just outside the table on either side, 1 to 327, give null and not a
    // neighbouring pattern.
    EXPECT_EQ(patterns::find(0), nullptr);
    EXPECT_EQ(patterns::find(328), nullptr);
}

TEST(PatternTable, MatchesTheDesignersPerBandSummary) {
    // Both ends are inclusive here, unlike the mover's bounds, so band 1 to 21 holds 21 patterns.
    // Neighbouring bands overlap: 21 counts in the first two, 153 and 154 in both the fourth and
    // the fifth. Adding up the bands would therefore count some patterns twice.
    struct Band { int from, to, patterns; double meanRocks; int withBig, withRandom, withFour, withSecondCoin; };
    const Band bands[] = {
        {1, 21, 21, 1.67, 10, 0, 0, 2},      {21, 50, 30, 2.13, 14, 0, 0, 1},
        {50, 100, 51, 2.06, 27, 12, 2, 7},   {100, 154, 55, 2.40, 33, 21, 9, 7},
        {153, 211, 59, 2.44, 37, 27, 10, 10}, {211, 267, 57, 2.47, 38, 28, 14, 9},
        {267, 327, 61, 2.49, 39, 32, 18, 8},
    };
    for (const Band& b : bands) {
        int n = 0, rocks = 0, big = 0, random = 0, four = 0, second = 0;
        for (int i = b.from; i <= b.to; ++i) {
            const patterns::Pattern* p = patterns::find(i);
            // One path is enough, because all variants and continuations of a pattern have equal
            // counts.
            Counts c = count(p->coin[0].head, p->coin[0].tail[0]);
            ++n;
            rocks += c.rocks;
            // Counts patterns that hold at least one big rock, not the big rocks themselves; the
            // random-speed count works the same way.
            big += c.big > 0;
            random += c.random > 0;
            four += c.rocks == 4;
            second += p->coin[0].secondCoin || p->coin[1].secondCoin;
        }
        SCOPED_TRACE("band " + std::to_string(b.from) + "-" + std::to_string(b.to));
        EXPECT_EQ(n, b.patterns);
        // The summary gives means to two decimals, so half of the last digit is allowed. The first
        // band has 35 rocks in 21 patterns, 1.6667, which is within 0.005 of 1.67.
        EXPECT_NEAR(static_cast<double>(rocks) / n, b.meanRocks, 0.005);
        EXPECT_EQ(big, b.withBig);
        EXPECT_EQ(random, b.withRandom);
        EXPECT_EQ(four, b.withFour);
        EXPECT_EQ(second, b.withSecondCoin);
    }
}

// Every pattern number against the designers' table, row by row as they write it: the numbers
// that share a content, then coin 0 and coin 1 (Sn / Bn small / big rock at point n, r random
// speed, {X / Y} a second coin, none nothing). The lookup is written back in that notation, so a
// single rock at the wrong point, of the wrong kind or speed, in the wrong order fails its row.
TEST(PatternTable, Holds68DistinctPatternsAsTheDesignersWroteThem) {
    // Numbers is a list separated by a comma and one space; the parsing loop below depends on
    // exactly that spacing.
    struct Row { const char* numbers; const char* coin0; const char* coin1; };
    const Row rows[] = {
        {"1", "{S1 / S0}", "{S1 / S0}"},
        {"2", "{B1 / B0}", "{B1 / B0}"},
        {"3", "S2 S0", "S1 S3"},
        {"4", "B0", "B1"},
        {"5", "S2 S3 B3", "S2 S3 B2"},
        {"6", "S0 S5", "S1 S4"},
        {"7", "S1 S2", "S0 S3"},
        {"8", "B0 S1", "B1 S0"},
        {"9", "B0 S5", "B1 S4"},
        {"10", "B2 B1", "B3 B0"},
        {"11, 41, 70", "S3 B3", "S2 B2"},
        {"12, 32, 61", "S1", "S0"},
        {"13, 42, 71, 105", "S2 S5", "S3 S4"},
        {"14", "B3 S2", "B2 S3"},
        {"15, 35, 64", "S3 S5", "S2 S4"},
        {"16", "S0", "S1"},
        {"17, 37, 66", "S3", "S2"},
        {"18, 34, 63", "B3", "B2"},
        {"19, 33, 62", "B1", "B0"},
        {"20", "S3 S2", "S3 S2"},
        {"21", "S5 S4", "S5 S4"},
        {"22, 51, 106, 158, 215", "S5 S0 S3", "S4 S1 S2"},
        {"23, 52, 101", "B3 B0", "B2 B1"},
        {"24, 53, 107, 159, 216", "B1 S0 S5", "B0 S1 S4"},
        {"25, 54, 108, 160", "S3 S2 S5", "S3 S2 S4"},
        {"26, 55, 109, 161", "S0 S1 B0", "S0 S1 B1"},
        {"27, 56, 104", "B0 S4", "B1 S5"},
        {"28, 57, 102", "S2 B3", "S3 B2"},
        {"29, 58", "S2 S1", "S3 S0"},
        {"30, 59, 110, 162, 217", "B1 {S4 S1 / S5 S0}", "B0 {S4 S1 / S5 S0}"},
        {"31, 60, 111, 163, 218", "S2 S3 B2", "S2 S3 B3"},
        {"36, 65", "S4", "S5"},
        {"38, 67", "S3 S1", "S0 S2"},
        {"39, 68, 103", "S0 B1", "S1 B0"},
        {"40, 69", "S5 B1", "S4 B0"},
        {"43, 72, 112, 164", "S4 S5 S3", "S4 S5 S2"},
        {"44, 73, 113, 165", "S0 S5", "S4 S1"},
        {"45, 74, 114, 166", "S0 S1 S3", "S0 S1 S2"},
        {"46, 75, 115, 167, 219, 275", "S2 S3 S1", "S2 S3 S0"},
        {"47, 76, 116, 168", "S2 S3", "S2 S3"},
        {"48, 77, 117, 169", "S0 S1", "S0 S1"},
        {"49, 78, 118, 170", "S4 B3", "S5 B2"},
        {"50, 79, 119, 171, 224, 225, 280, 281", "S0 B3", "S1 B2"},
        {"80", "none", "none"},
        {"81, 120, 172, 226, 282", "S3 B0", "S2 B1"},
        {"82, 121, 173, 227, 283", "S3 B0 {S1 / S0}", "S2 B1 {S1 / S0}"},
        {"83, 122, 174, 228, 284", "S3 B0 {S5 / S4}", "S2 B1 {S5 / S4}"},
        {"84, 123, 175, 229, 285", "S3 B0 {S1 S4 / S0 S5}", "S2 B1 {S1 S4 / S0 S5}"},
        {"85, 124, 176, 230, 286", "S1 B2 {S3 / S2}", "S0 B3 {S3 / S2}"},
        {"86, 125, 177, 231, 287", "S5 B2 {S3 / S2}", "S4 B3 {S3 / S2}"},
        {"87, 126, 178, 232, 271, 288", "S3 B0 S5 S4", "S2 B1 S5 S4"},
        {"88, 127, 179", "S2 B1 {B2 / B1}", "S2 B1 {B2 / B1}"},
        {"89, 92, 95, 98, 135, 138, 141, 145, 148, 187, 190, 193, 199, 202, 241, 244, 247, "
         "250, 256, 267, 297, 300, 303, 306, 312, 323", "S4r", "S5r"},
        {"90, 93, 96, 99, 136, 139, 140, 146, 149, 188, 191, 194, 200, 203, 242, 245, 248, "
         "251, 257, 265, 266, 298, 301, 304, 307, 313, 321, 322", "B2r", "B3r"},
        {"91, 94, 97, 100, 137, 142, 144, 147, 150, 189, 192, 195, 198, 201, 204, 211, 243, "
         "246, 249, 252, 255, 258, 263, 264, 299, 302, 305, 308, 311, 314, 319, 320, 324, 325", "S4r S5r", "S4r S5r"},
        {"128, 180, 222, 234, 278, 290", "S0 S1 S2 B1", "S0 S1 S2 B1"},
        {"129, 181, 220, 235, 276, 291", "S0 B3 S3 B0", "S1 B2 S2 B1"},
        {"130, 182, 236, 292", "S4 B3 S3 B0", "S5 B2 S2 B1"},
        {"131, 183, 237, 273, 293", "S3 S2 S5 S4", "S3 S2 S5 S4"},
        {"132, 184, 238, 272, 294", "S3 S2 S0 S1", "S3 S2 S0 S1"},
        {"133, 185, 223, 239, 279, 295", "S4 B3 S2 B1", "S5 B2 S3 B0"},
        {"134, 186, 221, 240, 274, 277, 296", "S0 B3 S2 B1", "S1 B2 S3 B0"},
        {"143, 151, 152, 153, 154, 196, 197, 205, 206, 207, 208, 209, 210", "S4r B3", "S5r B2"},
        {"155, 212, 268", "B2 {B0 S3 / B1 S2}", "B3 {B0 S3 / B1 S2}"},
        {"156, 213, 269", "S2 {B2 S1 / B3 S0}", "S3 {B2 S1 / B3 S0}"},
        {"157, 214, 270", "S1 S4 {B0 S3 / B1 S2}", "S5 S0 {B0 S3 / B1 S2}"},
        {"233, 289", "B2 S2 B3", "S2 B1 B2"},
        {"253, 254, 259, 260, 261, 262, 309, 310, 315, 316, 317, 318, 326, 327", "S0r B3", "S1r B2"},
    };
    // Ties the row count to the 68 in the test's name at compile time; the last check finds the
    // same number again from the table itself.
    static_assert(std::size(rows) == 68);
    // Turns a variant back into the rows' notation. Pattern 82 with coin 0 has head S3 B0 and
    // tails S1 and S0, which gives "S3 B0 {S1 / S0}".
    auto text = [](const patterns::Variant& v) {
        auto seq = [](const patterns::Sequence& q) {
            std::string t;
            for (int i = 0; i < q.count; ++i) {
                if (i) t += ' ';
                t += q.steps[i].big ? 'B' : 'S';
                t += std::to_string(q.steps[i].point);
                if (q.steps[i].random) t += 'r';
            }
            return t;
        };
        std::string t = seq(v.head);
        // With an empty head the brace comes first, without a space, as in "{S1 / S0}" of pattern
        // 1. Tails are written only when there is a second coin, and a variant with no text at all
        // becomes "none", as for pattern 80.
        if (v.secondCoin) t += (t.empty() ? "{" : " {") + seq(v.tail[0]) + " / " + seq(v.tail[1]) + "}";
        return t.empty() ? std::string("none") : t;
    };
    std::set<int> numbers;
    for (const Row& r : rows) {
        std::string list = r.numbers;
        for (size_t at = 0; at < list.size();) {
            size_t used = 0;
            // stoi stops at the comma and reports how many characters it took. In "11, 41, 70" the
            // first number uses 2, and 2 more skip the separator, so the next read starts at 4.
            // After 70 nothing is left to skip, and the position lands on the size, 10, which ends
            // the loop.
            const int n = std::stoi(list.substr(at), &used);
            at += used + (at + used < list.size() ? 2 : 0);  // ", "
            // A number in two rows would be checked against two contents, so a duplicate is
            // reported by itself.
            EXPECT_TRUE(numbers.insert(n).second) << n << " listed twice";
            const patterns::Pattern* p = patterns::find(n);
            ASSERT_NE(p, nullptr) << n;
            EXPECT_EQ(text(p->coin[0]), r.coin0) << "pattern " << n << " coin 0";
            EXPECT_EQ(text(p->coin[1]), r.coin1) << "pattern " << n << " coin 1";
        }
    }
    // The set holds kCount different numbers, the smallest 1 and the largest kCount, so no number
    // in between can be missing from the rows.
    ASSERT_EQ(numbers.size(), size_t{patterns::kCount});
    EXPECT_EQ(*numbers.begin(), 1);
    EXPECT_EQ(*numbers.rbegin(), patterns::kCount);

    // Counts contents by comparing the patterns themselves, independent of the rows. The order of
    // the coins counts: 12 is S1 / S0 and 16 is S0 / S1, so they stay two patterns.
    std::vector<const patterns::Pattern*> distinct;
    for (int n = 1; n <= patterns::kCount; ++n) {
        const patterns::Pattern* p = patterns::find(n);
        bool seen = false;
        for (const patterns::Pattern* d : distinct)
            seen = seen || (sameVariant(d->coin[0], p->coin[0]) && sameVariant(d->coin[1], p->coin[1]));
        if (!seen) distinct.push_back(p);
    }
    EXPECT_EQ(distinct.size(), 68u);
}

TEST(PatternTable, ParserRejectsMalformedVariants) {
    // In turn: a rock without a point, an unknown kind, a brace left open before and after the
    // slash, five rocks in a head, a rock after the closing brace, and a head of three with a tail
    // of two. The last shows that head and tail are limited together; no row of the table goes
    // beyond four rocks.
    const char* bad[] = {"S", "X1", "S1 {S2", "S1 {S2 / S3", "S1 S2 S3 S4 S5", "{S1 / S0} S2", "S1 S2 S3 {S4 S5 / S0}"};
    for (const char* t : bad) {
        patterns::Variant v;
        std::string err;
        EXPECT_FALSE(patterns::parseVariant(t, v, err)) << t;
        // A refusal must also say why, so the message may not stay empty.
        EXPECT_FALSE(err.empty()) << t;
    }
}

TEST(Spawner, BandChangesExactlyAtEachScoreEdge) {
    Spawner s;
    // Max is exclusive, so 1 and 22 stand for patterns 1 to 21. Scores come in pairs on both sides
    // of an edge, such as 1199 and 1200. Below 6 the bounds are already set, but nothing spawns.
    struct Case { int score, min, max; bool spawns; };
    const Case cases[] = {
        {0, 1, 22, false},      {5, 1, 22, false},      {6, 1, 22, true},       {1199, 1, 22, true},
        {1200, 21, 51, true},   {1999, 21, 51, true},   {2000, 50, 101, true},  {3999, 50, 101, true},
        {4000, 100, 155, true}, {5999, 100, 155, true}, {6000, 153, 212, true}, {7999, 153, 212, true},
        {8000, 211, 268, true}, {11999, 211, 268, true}, {12000, 267, 328, true}, {90000, 267, 328, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("score " + std::to_string(c.score));
        // The draw is random, so each score is tried repeatedly to give a wrong bound more chances
        // to show.
        for (int k = 0; k < 20; ++k) {
            s.clear();
            // No pattern has the number -1, so finding it unchanged after the call proves that no
            // draw was made.
            s.mover->obstacleRandom = -1;
            GamePlayControllerState::score = c.score;
            s.mover->SpawnObstaclesLevelling();
            EXPECT_EQ(s.mover->score, c.score);
            EXPECT_EQ(s.mover->obstacleRandomMin, c.min);
            EXPECT_EQ(s.mover->obstacleRandomMax, c.max);
            if (!c.spawns) {
                EXPECT_EQ(s.mover->obstacleRandom, -1) << "no draw below score 6";
                EXPECT_TRUE(s.rocks().empty());
            } else {
                EXPECT_GE(s.mover->obstacleRandom, c.min);
                EXPECT_LT(s.mover->obstacleRandom, c.max);
                // Pattern 80 is the only empty one, so no rocks and a draw of 80 must go together,
                // in both directions.
                EXPECT_EQ(s.rocks().empty(), s.mover->obstacleRandom == 80);
            }
        }
    }
    // The score is static and would otherwise carry over into later tests.
    GamePlayControllerState::score = 0;
}

TEST(Spawner, SpecialRows) {
    Spawner s;
    for (int coin = 0; coin < 2; ++coin) EXPECT_TRUE(s.spawn(80, coin).empty()) << "80 is empty";

    // 1 and 2: a second coin at once, whatever the side coin; both places about equally often.
    for (int n : {1, 2}) {
        bool big = n == 2;
        for (int coin = 0; coin < 2; ++coin) {
            // Each place is tallied separately for each side coin, so a second coin that merely
            // followed the side coin would show up as a tally of 0 and 200.
            int at0 = 0, at1 = 0;
            for (int k = 0; k < 200; ++k) {
                auto r = s.spawn(n, coin);
                ASSERT_EQ(r.size(), 1u);
                EXPECT_EQ(r[0].big, big);
                if (r[0].pos == s.point(big, 0)) ++at0;
                if (r[0].pos == s.point(big, 1)) ++at1;
            }
            EXPECT_EQ(at0 + at1, 200);
            // A fair coin gives about 100 of 200 with a standard deviation near 7, so falling to
            // 70 is more than four deviations away and very unlikely by chance.
            EXPECT_GT(at0, 70) << n;
            EXPECT_GT(at1, 70) << n;
        }
    }

    // 88, 127, 179, coin 1: "S2 B1 {B2 / B1}" — the second coin's 1 gives two big rocks at B1.
    for (int n : {88, 127, 179}) {
        // The second coin is recognised by its result: one B1 comes from the head and the other
        // from the tail. About one call in four has both the side coin and the second coin at 1.
        auto twoAtB1 = [&](const std::vector<Spawner::Rock>& r) {
            int atB1 = 0;
            for (auto& k : r) atB1 += k.big && k.pos == s.point(true, 1);
            return atB1 == 2;
        };
        auto r = s.spawn(n, 1, twoAtB1);
        ASSERT_EQ(r.size(), 3u) << n;
        int smallAtS2 = 0;
        for (auto& k : r) smallAtS2 += !k.big && k.pos == s.point(false, 2);
        EXPECT_EQ(smallAtS2, 1) << n;
    }
}

TEST(Spawner, RocksGoToTheirPointsInBothVariants) {
    Spawner s;
    // 87: "S3 B0 S5 S4" / "S2 B1 S5 S4".
    struct Case { int n, coin; std::vector<std::pair<bool, int>> at; };
    const Case cases[] = {
        {87, 0, {{false, 3}, {true, 0}, {false, 5}, {false, 4}}},
        {87, 1, {{false, 2}, {true, 1}, {false, 5}, {false, 4}}},
        {10, 0, {{true, 2}, {true, 1}}},
        {10, 1, {{true, 3}, {true, 0}}},
    };
    for (const Case& c : cases) {
        auto r = s.spawn(c.n, c.coin);
        // The equal size together with one match for each listed rock rules out extra, missing and
        // doubled rocks, whatever their order in the result.
        ASSERT_EQ(r.size(), c.at.size()) << c.n;
        for (auto [big, i] : c.at) {
            int found = 0;
            for (auto& k : r) found += k.big == big && k.pos == s.point(big, i);
            EXPECT_EQ(found, 1) << "pattern " << c.n << " coin " << c.coin << (big ? " B" : " S") << i;
        }
    }
}

TEST(Spawner, RandomSpeedRunsCoverExactlyTheirRocks) {
    Spawner s;
    // Falling rocks have a negative vertical velocity, hence the sign change. The fixed speeds,
    // 5.55 for small and 5.45 for big, lie outside these ranges, so a rock at fixed speed can't
    // pass as a random one.
    auto inSmallBand = [](float v) { return -v >= 6.45f && -v <= 6.65f; };
    auto inBigBand = [](float v) { return -v >= 5.6f && -v <= 6.0f; };
    // 143 "S4r B3": the flag drops between the two rocks. 253 "S0r B3" likewise.
    for (int n : {143, 253}) {
        // Velocities are read before any frame runs. On a rock's first use, its set-up in the
        // following frames replaces the random speed with the fixed one.
        auto r = s.spawn(n, 0);
        ASSERT_EQ(r.size(), 2u);
        for (auto& k : r) {
            if (k.big) EXPECT_FLOAT_EQ(k.velocity.y, -5.45f) << n;
            else EXPECT_TRUE(inSmallBand(k.velocity.y)) << n << " " << k.velocity.y;
        }
        EXPECT_FALSE(MountainsMoverState::obstacleRandomSpeed);
    }
    auto pair = s.spawn(91, 0);  // "S4r S5r": one run of two
    ASSERT_EQ(pair.size(), 2u);
    for (auto& k : pair) EXPECT_TRUE(inSmallBand(k.velocity.y)) << k.velocity.y;
    auto bigR = s.spawn(90, 1);  // "B3r"
    ASSERT_EQ(bigR.size(), 1u);
    EXPECT_TRUE(inBigBand(bigR[0].velocity.y)) << bigR[0].velocity.y;
    auto normal = s.spawn(3, 0);  // "S2 S0"
    for (auto& k : normal) EXPECT_FLOAT_EQ(k.velocity.y, -5.55f);

    // After every call of every pattern the flag is down.
    for (int n = 1; n <= patterns::kCount; ++n)
        for (int k = 0; k < 4; ++k) {
            s.clear();
            s.mover->obstacleRandomMin = n;
            s.mover->obstacleRandomMax = n + 1;
            s.mover->SpawnObstacles();
            ASSERT_FALSE(MountainsMoverState::obstacleRandomSpeed) << n;
        }
}

TEST(Spawner, MissingPointOrPoolTagEndsTheCallAtThatStep) {
    Spawner s;
    // 24 coin 0 "B1 S0 S5" with only five small points: B1 and S0 stay in play, S5 ends it.
    s.mover->spawnPositionSmall.resize(5);
    int ended = 0;
    // The call is made by hand and not through spawn(), which would let the exception out before
    // the coin could be checked.
    for (int tries = 0; tries < 100 && ended == 0; ++tries) {
        s.clear();
        s.mover->obstacleRandomMin = 24;
        s.mover->obstacleRandomMax = 25;
        try {
            s.mover->SpawnObstacles();
        } catch (const MissingReference&) {
            if (s.mover->onePartTwoRandom == 0) ++ended;
        }
    }
    ASSERT_EQ(ended, 1);
    // The loop stops right after the failed call without another clear(), so the rocks placed
    // before the missing point can still be counted.
    EXPECT_EQ(s.rocks().size(), 2u);

    // A random-speed run cut short still leaves the flag down: "S4r S5r" without point 5.
    s.clear();
    // Pattern 91 is the same for both coins, so a single call is certain to place S4 and then fail
    // on S5.
    s.mover->obstacleRandomMin = 91;
    s.mover->obstacleRandomMax = 92;
    EXPECT_THROW(s.mover->SpawnObstacles(), MissingReference);
    EXPECT_EQ(s.rocks().size(), 1u);
    EXPECT_FALSE(MountainsMoverState::obstacleRandomSpeed);

    // No big-rock pool: "B0" / "B1" (4) spawns nothing and ends the call.
    ObjectPoolerState::Istance->poolDictionary.erase(tags::BigObstacle);
    s.clear();
    // Pattern 4 uses only big points, so the shortened list of small ones plays no part in this
    // failure.
    s.mover->obstacleRandomMin = 4;
    s.mover->obstacleRandomMax = 5;
    EXPECT_THROW(s.mover->SpawnObstacles(), MissingReference);
    EXPECT_TRUE(s.rocks().empty());
}

TEST(Spawner, TheSecondCoinIsDrawnOnlyWhenTheHeadHasBeenSpawned) {
    // 82: "S3 B0 {S1 / S0}" / "S2 B1 {S1 / S0}". The draws of one call are the pattern, the side
    // coin and, once the head is in play, the second coin; a head cut short draws no second coin,
    // so the generator is where the reference is after that many draws.
    struct Case { bool smallPoints; int draws; size_t rocks; };
    // Both heads of 82 begin with a small rock. Without small points the call therefore fails at
    // its first step, with 0 rocks and 2 draws; with them it places 3 rocks after 3 draws.
    for (const Case c : {Case{true, 3, 3}, Case{false, 2, 0}}) {
        Spawner s;
        if (!c.smallPoints) s.mover->spawnPositionSmall.clear();
        for (uint64_t seed : {7u, 8u, 9u}) {
            s.clear();
            s.mover->obstacleRandomMin = 82;
            s.mover->obstacleRandomMax = 83;
            // Reseeded directly before the call, so the call's own draws are the first ones taken
            // from the seed.
            s.e->random().reseed(seed);
            if (c.smallPoints) s.mover->SpawnObstacles();
            else EXPECT_THROW(s.mover->SpawnObstacles(), MissingReference);
            EXPECT_EQ(s.rocks().size(), c.rocks);
            // The reference repeats the same range calls, even the one from 82 to 83 that has a
            // single outcome, so both generators advance alike.
            Rng ref(seed);
            ref.range(82, 83);
            ref.range(0, 2);
            if (c.draws == 3) ref.range(0, 2);
            // One more draw from each shows whether they stand at the same place. The wide range
            // makes an accidental match about one in a billion.
            EXPECT_EQ(Random::range(0, 1 << 30), ref.range(0, 1 << 30)) << "seed " << seed << " draws " << c.draws;
        }
    }
}

TEST(Spawner, BeforeTheScrollerSetUpBoundsAreZeroAndNothingSpawns) {
    Spawner s;
    MountainsMover fresh;  // all bounds 0, as before a scroller's set-up
    // The fresh mover gets valid points, so missing points can't be the reason that nothing
    // spawns. Its bounds give 0, which is no pattern, and the call ends without an exception.
    fresh.spawnPositionSmall = s.mover->spawnPositionSmall;
    fresh.spawnPositionBig = s.mover->spawnPositionBig;
    fresh.SpawnObstacles();
    EXPECT_EQ(fresh.obstacleRandom, 0);
    EXPECT_TRUE(s.rocks().empty());
}
