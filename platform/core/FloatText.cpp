// Shortest round-trip float text: the fewest significant digits that read back as the same
// value (printf's correctly rounded %e at rising precision, checked with strtof/strtod), laid
// out in fixed or scientific notation, whichever is shorter (fixed on a tie), as to_chars does.
#include "platform/core/FloatText.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace eng::floattext {

namespace {

template <class T> T readBack(const char* s);
template <> float readBack<float>(const char* s) { return std::strtof(s, nullptr); }
template <> double readBack<double>(const char* s) { return std::strtod(s, nullptr); }

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::to_chars_result put(char* first, char* last, const char* text, size_t n) {
    if (size_t(last - first) < n) return {last, std::errc::value_too_large};
    std::memcpy(first, text, n);
    return {first + n, std::errc()};
}

template <class T>
std::to_chars_result shortest(char* first, char* last, T v) {
    char out[400];
    size_t n = 0;
    if (std::signbit(v)) out[n++] = '-';
    if (std::isnan(v)) {
        std::memcpy(out + n, "nan", 3);
        return put(first, last, out, n + 3);
    }
    if (std::isinf(v)) {
        std::memcpy(out + n, "inf", 3);
        return put(first, last, out, n + 3);
    }
    const T a = std::fabs(v);
    if (a == 0) {
        out[n++] = '0';
        return put(first, last, out, n);
    }

    // Fewest significant digits that read back exactly; %e rounds correctly, so the first
    // precision that round-trips also gives the closest such decimal.
    constexpr int kMaxDigits = std::numeric_limits<T>::max_digits10;
    char sci[64];
    int digits = 1;
    for (; digits <= kMaxDigits; ++digits) {
        std::snprintf(sci, sizeof sci, "%.*e", digits - 1, double(a));
        if (sameBits(readBack<T>(sci), a)) break;
    }
    if (digits > kMaxDigits) digits = kMaxDigits;
    // sci is "d[.ddd]e±XX": its digits and decimal exponent.
    char mant[32];
    int m = 0;
    const char* p = sci;
    for (; *p && *p != 'e'; ++p)
        if (*p != '.') mant[m++] = *p;
    const int exp10 = std::atoi(p + 1);

    const size_t sciLen = size_t(std::strlen(sci));
    size_t fixedLen;
    if (exp10 >= digits - 1) fixedLen = size_t(exp10) + 1;             // a whole number
    else if (exp10 >= 0) fixedLen = size_t(digits) + 1;                // digits with a point inside
    else fixedLen = size_t(digits) + 1 + size_t(-exp10);               // 0.000ddd

    if (sciLen < fixedLen) {
        std::memcpy(out + n, sci, sciLen);
        return put(first, last, out, n + sciLen);
    }
    if (exp10 >= digits - 1) {
        // A whole number: its exact digits are as short as padding zeros and closer to it.
        int len = std::snprintf(out + n, sizeof out - n, "%.0f", double(a));
        return put(first, last, out, n + size_t(len));
    }
    if (exp10 >= 0) {
        std::memcpy(out + n, mant, size_t(exp10) + 1);
        n += size_t(exp10) + 1;
        out[n++] = '.';
        std::memcpy(out + n, mant + exp10 + 1, size_t(digits - exp10 - 1));
        n += size_t(digits - exp10 - 1);
        return put(first, last, out, n);
    }
    out[n++] = '0';
    out[n++] = '.';
    for (int i = 0; i < -exp10 - 1; ++i) out[n++] = '0';
    std::memcpy(out + n, mant, size_t(digits));
    return put(first, last, out, n + size_t(digits));
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
bool startsWithWord(const char* p, const char* end, const char* word) {
    for (; *word; ++word, ++p)
        if (p == end || lower(*p) != *word) return false;
    return true;
}

template <class T>
std::from_chars_result parse(const char* first, const char* last, T& v) {
    // Find the longest prefix in the general format: [-] digits [. digits] [e [±] digits],
    // or [-] inf / infinity / nan. No leading blanks, '+' or hex prefix, as from_chars.
    const char* p = first;
    if (p != last && *p == '-') ++p;
    const char* body = p;
    if (startsWithWord(p, last, "infinity")) p += 8;
    else if (startsWithWord(p, last, "inf")) p += 3;
    else if (startsWithWord(p, last, "nan")) {
        p += 3;
        // nan(n-char-sequence)
        const char* q = p;
        if (q != last && *q == '(') {
            ++q;
            while (q != last && (isDigit(*q) || (lower(*q) >= 'a' && lower(*q) <= 'z') || *q == '_')) ++q;
            if (q != last && *q == ')') p = q + 1;
        }
    } else {
        int mantDigits = 0;
        while (p != last && isDigit(*p)) ++p, ++mantDigits;
        if (p != last && *p == '.') {
            ++p;
            while (p != last && isDigit(*p)) ++p, ++mantDigits;
        }
        if (mantDigits == 0) return {first, std::errc::invalid_argument};
        if (p != last && (*p == 'e' || *p == 'E')) {
            const char* q = p + 1;
            if (q != last && (*q == '+' || *q == '-')) ++q;
            if (q != last && isDigit(*q)) {
                while (q != last && isDigit(*q)) ++q;
                p = q;
            }
        }
    }
    if (p == body) return {first, std::errc::invalid_argument};

    char small[128];
    const size_t len = size_t(p - first);
    char* buf = len < sizeof small ? small : static_cast<char*>(std::malloc(len + 1));
    if (!buf) return {first, std::errc::not_enough_memory};
    std::memcpy(buf, first, len);
    buf[len] = '\0';
    errno = 0;
    T r;
    if constexpr (sizeof(T) == sizeof(float)) r = std::strtof(buf, nullptr);
    else r = std::strtod(buf, nullptr);
    const bool range = errno == ERANGE && (std::isinf(r) || r == 0);
    if (buf != small) std::free(buf);
    if (range) return {p, std::errc::result_out_of_range};
    v = r;
    return {p, std::errc()};
}

}  // namespace

std::to_chars_result toChars(char* first, char* last, float v) { return shortest(first, last, v); }
std::to_chars_result toChars(char* first, char* last, double v) { return shortest(first, last, v); }
std::from_chars_result fromChars(const char* first, const char* last, float& v) { return parse(first, last, v); }
std::from_chars_result fromChars(const char* first, const char* last, double& v) { return parse(first, last, v); }

}  // namespace eng::floattext
