#pragma once
// Score and experience sums stop at the ends of a 32-bit int instead of wrapping around.
#include <climits>

namespace sat {

// a + b, held to INT_MIN..INT_MAX.
inline int add(int a, int b) {
    const long long s = static_cast<long long>(a) + b;
    return s > INT_MAX ? INT_MAX : s < INT_MIN ? INT_MIN : static_cast<int>(s);
}

// The whole part of f, held to INT_MIN..INT_MAX (NaN counts 0).
inline int toInt(float f) {
    if (!(f == f)) return 0;
    if (f >= 2147483648.0f) return INT_MAX;
    if (f <= -2147483648.0f) return INT_MIN;
    return static_cast<int>(f);
}

}  // namespace sat
