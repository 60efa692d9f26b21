#pragma once
// The daily climb: everyone who plays today's climb meets the same rocks, because its seed is a
// fixed function of the UTC date (docs/board.md):
//
//   day  = days from 1970-01-01 to the date (UTC), 2027-01-02 -> 20820
//   seed = splitmix64(day XOR 0x5A554E444F444159)        ("ZUNDODAY" in ASCII)
//
// splitmix64(x): x += 0x9E3779B97F4A7C15; x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9;
// x = (x ^ (x >> 27)) * 0x94D049BB133111EB; return x ^ (x >> 31). Header only: the game and the
// board server both use it.
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>

namespace daily {

inline uint64_t splitmix64(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Days from 1970-01-01 to year-month-day of the proleptic Gregorian calendar.
inline long daysFromCivil(long y, unsigned m, unsigned d) {
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long>(doe) - 719468;
}

// "YYYY-MM-DD" of a day number.
inline std::string dateOf(long z) {
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long y = static_cast<long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04ld-%02u-%02u", y + (m <= 2), m, d);
    return buf;
}

// The day number of "YYYY-MM-DD" (years 2000 to 9999), or -1 when it is not such a date.
inline long dayOf(std::string_view s) {
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') return -1;
    auto digits = [&](size_t at, size_t n, long& v) {
        v = 0;
        for (size_t k = at; k < at + n; ++k) {
            if (s[k] < '0' || s[k] > '9') return false;
            v = v * 10 + (s[k] - '0');
        }
        return true;
    };
    long y = 0, m = 0, d = 0;
    if (!digits(0, 4, y) || !digits(5, 2, m) || !digits(8, 2, d) || y < 2000 || m < 1 || m > 12 || d < 1) return -1;
    const long day = daysFromCivil(y, static_cast<unsigned>(m), static_cast<unsigned>(d));
    return dateOf(day) == s ? day : -1;  // 2027-02-30 is not a date
}

inline uint64_t seedOfDay(long day) { return splitmix64(static_cast<uint64_t>(day) ^ 0x5A554E444F444159ull); }

// Today's day number (UTC) by the system clock.
inline long today() { return static_cast<long>(std::time(nullptr) / 86400); }

}  // namespace daily
