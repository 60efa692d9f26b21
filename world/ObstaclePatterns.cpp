// The pattern table, as the level designers write it, and its parser. The rows are parsed once,
// on first use, into a fixed array indexed by pattern number; spawning then only reads it.
#include "world/ObstaclePatterns.h"

#include <cctype>
#include <stdexcept>

namespace patterns {
namespace {

// Numbers sharing the content | coin 0 | coin 1. "none" spawns nothing. Sn / Bn: a small / big
// rock at spawn point n; a trailing r: random speed; {X / Y}: a fresh coin picks X (0) or Y (1).
const Row kRows[] = {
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
    {"89, 92, 95, 98, 135, 138, 141, 145, 148, 187, 190, 193, 199, 202, 241, 244, 247, 250, 256, 267, 297, 300, 303, 306, 312, 323", "S4r", "S5r"},
    {"90, 93, 96, 99, 136, 139, 140, 146, 149, 188, 191, 194, 200, 203, 242, 245, 248, 251, 257, 265, 266, 298, 301, 304, 307, 313, 321, 322", "B2r", "B3r"},
    {"91, 94, 97, 100, 137, 142, 144, 147, 150, 189, 192, 195, 198, 201, 204, 211, 243, 246, 249, 252, 255, 258, 263, 264, 299, 302, 305, 308, 311, 314, 319, 320, 324, 325", "S4r S5r", "S4r S5r"},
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

// Reads rocks off the front of s and removes what it has read, so the caller carries on at the
// character that stopped it. The end of the text, '/', '}' and '{' all stop it and are left for
// parseVariant to judge. No rock at all is a valid sequence with count 0. In "B1 {S4 S1 / S5 S0}"
// the first call stores B1 and leaves s at the '{'.
bool parseSequence(std::string_view& s, Sequence& seq, std::string& error) {
    seq.count = 0;
    while (true) {
        while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
        if (s.empty() || s.front() == '/' || s.front() == '}' || s.front() == '{') break;
        if (s.front() != 'S' && s.front() != 'B') {
            error = "unexpected '" + std::string(1, s.front()) + "'";
            return false;
        }
        Step st;
        st.big = s.front() == 'B';
        s.remove_prefix(1);
        if (s.empty() || !std::isdigit(static_cast<unsigned char>(s.front()))) {
            error = "spawn point number expected";
            return false;
        }
        // A point is a single digit: in "S12" the 1 becomes the point and the next turn of the
        // loop refuses the 2 as unexpected.
        st.point = static_cast<std::uint8_t>(s.front() - '0');
        s.remove_prefix(1);
        if (!s.empty() && s.front() == 'r') {
            st.random = true;
            s.remove_prefix(1);
        }
        // Tested before the write, so no rock is ever stored at index kMaxSteps.
        if (seq.count == kMaxSteps) {
            error = "more than four rocks";
            return false;
        }
        seq.steps[seq.count++] = st;
    }
    return true;
}

// Parses all rows while it is constructed and throws std::logic_error for a row that does not
// parse, a number out of range or repeated, or a number that no row lists. A Table that exists
// therefore has a parsed pattern for each number from 1 to kCount.
struct Table {
    std::array<Pattern, kCount + 1> byNumber{};  // index 0 unused
    std::array<bool, kCount + 1> seen{};
    Table() {
        for (const Row& r : kRows) {
            Pattern p;
            std::string err;
            if (!parseVariant(r.coin0, p.coin[0], err) || !parseVariant(r.coin1, p.coin[1], err))
                throw std::logic_error(std::string("pattern row ") + r.numbers + ": " + err);
            std::string_view nums = r.numbers;
            // Takes one number per turn: "11, 41, 70" gives 11 (1, then 1 * 10 + 1), then 41, then
            // 70.
            while (!nums.empty()) {
                int n = 0;
                while (!nums.empty() && std::isdigit(static_cast<unsigned char>(nums.front()))) {
                    n = n * 10 + (nums.front() - '0');
                    nums.remove_prefix(1);
                }
                while (!nums.empty() && (nums.front() == ',' || nums.front() == ' ')) nums.remove_prefix(1);
                // A character that is no digit, comma or space leaves n at 0 and ends the build
                // here; without the lower bound the loop would never get past it. The range tests
                // come before seen[n] to keep the index inside the array.
                if (n < 1 || n > kCount || seen[n])
                    throw std::logic_error(std::string("pattern row ") + r.numbers + ": bad or repeated number");
                seen[n] = true;
                byNumber[n] = p;
            }
        }
        // A gap has to be looked for: its blank entry would otherwise spawn nothing, just like the
        // intended "none" of pattern 80.
        for (int n = 1; n <= kCount; ++n)
            if (!seen[n]) throw std::logic_error("pattern " + std::to_string(n) + " missing from the table");
    }
};

const Table& table() {
    // Built by the first call that needs it. If the constructor throws, the static stays unbuilt
    // and the next call tries again.
    static const Table t;
    return t;
}

}  // namespace

// Splits one coin's text into a head and, after a '{', two tails of which spawning runs one. "B1
// {S4 S1 / S5 S0}" gives head B1, tail[0] S4 S1 and tail[1] S5 S0. On false, error says why and
// out may be half filled, so callers must not use it.
bool parseVariant(std::string_view text, Variant& out, std::string& error) {
    out = Variant{};
    // Matched before parsing, since parseSequence would refuse the 'n'.
    if (text == "none") return true;
    std::string_view s = text;
    if (!parseSequence(s, out.head, error)) return false;
    if (s.empty()) return true;
    if (s.front() != '{') {
        error = "'{' expected";
        return false;
    }
    s.remove_prefix(1);
    out.secondCoin = true;
    if (!parseSequence(s, out.tail[0], error)) return false;
    if (s.empty() || s.front() != '/') {
        error = "'/' expected in a second-coin point";
        return false;
    }
    s.remove_prefix(1);
    if (!parseSequence(s, out.tail[1], error)) return false;
    if (s.empty() || s.front() != '}') {
        error = "'}' expected";
        return false;
    }
    s.remove_prefix(1);
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    // Spawning runs the head and then one tail, so a rock written after the '}' would have no
    // place in a Variant.
    if (!s.empty()) {
        error = "nothing may follow a second-coin point";
        return false;
    }
    // parseSequence limits each part alone; this limits what one spawn can drop. "S1 S2 S3 {S0 S1
    // / S2}" passes part by part but is refused here, as 3 + 2 is 5.
    if (out.head.count + out.tail[0].count > kMaxSteps || out.head.count + out.tail[1].count > kMaxSteps) {
        error = "more than four rocks";
        return false;
    }
    return true;
}

// Null for a number outside the table, which SpawnObstacles takes as nothing to spawn. The pointer
// stays valid for the rest of the program, and the first call with a valid number may throw if the
// table is faulty.
const Pattern* find(int n) {
    if (n < 1 || n > kCount) return nullptr;
    return &table().byNumber[n];
}

// Returns the highest point number used plus one, not how many different points occur, because the
// points are indexed directly. With the present rows S5 makes it 6 for small rocks and B3 makes it
// 4 for big ones; a new row with S6 would make MountainsMover's registration ask for seven.
int spawnPointsUsed(bool big) {
    int most = 0;
    auto seen = [&](const Sequence& q) {
        for (int i = 0; i < q.count; ++i)
            if (q.steps[i].big == big && q.steps[i].point + 1 > most) most = q.steps[i].point + 1;
    };
    for (int n = 1; n <= kCount; ++n)
        for (const Variant& v : find(n)->coin) {
            seen(v.head);
            // Both tails count, since the coin may pick either.
            if (v.secondCoin) {
                seen(v.tail[0]);
                seen(v.tail[1]);
            }
        }
    return most;
}

// Hands out the rows as written, without building the table, so it works even when a row would not
// parse.
const Row* rows(int& count) {
    count = static_cast<int>(sizeof(kRows) / sizeof(kRows[0]));
    return kRows;
}

}  // namespace patterns
