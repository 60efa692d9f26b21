// The C-library float text must match <charconv> exactly: the web build writes the save file
// and reads input numbers through it.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "platform/core/FloatText.h"

namespace {

// Runs eng::floattext and the standard to_chars and from_chars on the same input and compares
// text, error code and end position. Random values are made from raw bits through fromBits, which
// reaches the whole range of exponents, and infinities and NaNs are skipped. The generators have
// fixed seeds, so a failure comes back on the next run. The last test joins both directions by
// reading printed text back to the same bits.
template <class T>
std::string ours(T v) {
    char buf[512];
    auto r = eng::floattext::toChars(buf, buf + sizeof buf, v);
    EXPECT_EQ(r.ec, std::errc());
    return std::string(buf, r.ptr);
}

template <class T>
std::string theirs(T v) {
    char buf[512];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// Copying the bytes is the defined way to view an integer as a float; a pointer cast would break
// the aliasing rules. Bits and T must have the same size.
template <class Bits, class T>
T fromBits(Bits b) {
    T v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

TEST(FloatText, FloatsPrintAsToCharsDoes) {
    // Includes both zeros, since the sign must be printed, and values around 16777216 (2 to the
    // 24th), beyond which a float can't hold every whole number.
    const float fixedCases[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.1f, 100.0f, 1e6f, 1234567.0f, 12345678.0f,
                                123456790.0f, 1e9f, 1e10f, 1e11f, 3e12f, 1.5e-7f, 0.0001f, 0.00012345f,
                                16777216.0f, 16777218.0f, 4.0f, 2.5f, 0.02f, 1.2f, 1e-45f, 1.17549435e-38f,
                                std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest(),
                                std::numeric_limits<float>::denorm_min()};
    for (float v : fixedCases) EXPECT_EQ(ours(v), theirs(v)) << "bits of " << theirs(v);

    // Every exponent, random mantissas: covers the fixed/scientific switch at each length.
    std::mt19937 rng(7);
    int mismatches = 0;
    // Stops after ten mismatches so that a broken printer doesn't flood the log. The count carries
    // over, so the second loop is then skipped as well.
    for (int i = 0; i < 300000 && mismatches < 10; ++i) {
        const float v = fromBits<uint32_t, float>(uint32_t(rng()));
        if (!std::isfinite(v)) continue;
        if (ours(v) != theirs(v)) {
            ++mismatches;
            ADD_FAILURE() << "ours " << ours(v) << " std " << theirs(v);
        }
    }
    // Whole numbers and short decimals, where the notation choice is closest.
    for (int i = 0; i < 200000 && mismatches < 10; ++i) {
        // Takes three scales in turn: i = 3 gives 3, i = 4 gives 0.004 and i = 5 gives 5000.
        const float v = float(i) * (i % 3 == 0 ? 1.0f : i % 3 == 1 ? 0.001f : 1000.0f);
        if (ours(v) != theirs(v)) {
            ++mismatches;
            ADD_FAILURE() << "ours " << ours(v) << " std " << theirs(v);
        }
    }
}

TEST(FloatText, DoublesPrintAsToCharsDoes) {
    std::mt19937_64 rng(11);
    int mismatches = 0;
    for (int i = 0; i < 100000 && mismatches < 10; ++i) {
        const double v = fromBits<uint64_t, double>(rng());
        if (!std::isfinite(v)) continue;
        if (ours(v) != theirs(v)) {
            ++mismatches;
            ADD_FAILURE() << "ours " << ours(v) << " std " << theirs(v);
        }
    }
    for (double v : {0.1, 1.0 / 3.0, 1e22, 1e23, 123456789012345680.0, 5e-324, 0.02 * 3})
        EXPECT_EQ(ours(v), theirs(v));
}

TEST(FloatText, ShortBufferIsRefused) {
    char buf[4];
    // The text 123.25 needs six characters and the buffer has four. As with to_chars, the returned
    // pointer is then the end of the buffer.
    auto r = eng::floattext::toChars(buf, buf + sizeof buf, 123.25f);
    EXPECT_EQ(r.ec, std::errc::value_too_large);
    EXPECT_EQ(r.ptr, buf + sizeof buf);
}

TEST(FloatText, ParsesAsFromCharsDoes) {
    // Many of these stop partway: "1e" reads as 1 and ends before the e, and "0x10" reads as 0 and
    // ends before the x. A leading plus or space is refused.
    const char* cases[] = {"0", "-0", "1", "1.5", "-2.25", ".5", "5.", "1e3", "1E-3", "1e", "1e+", "1e+5x",
                           "12abc", "+1", " 1", "", "-", ".", "e5", "0x10", "inf", "-inf", "INFINITY", "infin",
                           "nan", "nan(123)", "nan(", "1e999", "1e-999", "3.4028235e38", "80", "-80.5",
                           "0.000001", "123456789012345678901234567890"};
    for (const char* s : cases) {
        const char* end = s + std::strlen(s);
        // Both start from -7, a value none of the cases holds, so a write on failure can be seen
        // below.
        float a = -7, b = -7;
        auto ra = eng::floattext::fromChars(s, end, a);
        auto rb = std::from_chars(s, end, b);
        EXPECT_EQ(ra.ec, rb.ec) << '"' << s << '"';
        EXPECT_EQ(ra.ptr - s, rb.ptr - s) << '"' << s << '"';
        // A NaN equals nothing, itself included, so for it only the error code and end position
        // are compared.
        if (rb.ec == std::errc() && !std::isnan(b)) {
            EXPECT_EQ(a, b) << '"' << s << '"';
        }
        if (rb.ec != std::errc()) {
            EXPECT_EQ(a, -7) << "value left alone on \"" << s << '"';
        }
    }
}

TEST(FloatText, PrintedTextReadsBackToTheSameValue) {
    std::mt19937 rng(3);
    for (int i = 0; i < 50000; ++i) {
        const float v = fromBits<uint32_t, float>(uint32_t(rng()));
        if (!std::isfinite(v)) continue;
        const std::string s = ours(v);
        float back = 0;
        auto r = eng::floattext::fromChars(s.data(), s.data() + s.size(), back);
        ASSERT_EQ(r.ec, std::errc()) << s;
        ASSERT_EQ(r.ptr, s.data() + s.size()) << s;
        // Compares bits because == would take -0.0 and 0.0 as equal and miss a lost sign.
        ASSERT_EQ(std::memcmp(&back, &v, sizeof v), 0) << s;
    }
}

}  // namespace
