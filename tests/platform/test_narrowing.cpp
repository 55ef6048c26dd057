/*
 * Pins down the narrowing helpers. saturate_cast clamps an integer into the target type's range by
 * comparing values. trunc_cast cuts a floating value toward zero, turns NaN into zero, and clamps
 * values out of range to the target's ends. HalfSum gives the half of the sum of two 32-bit
 * values, cut toward zero, without overflowing. The static_asserts require all three to work in
 * constant expressions, and the tables give each edge of the range with its expected result.
 */
#include "platform/narrowing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// These limits are the ends that the clamped results must land on exactly.
constexpr std::int32_t kMin32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax32 = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kMin64 = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax64 = std::numeric_limits<std::int64_t>::max();

// Usable where the callers need constants.
static_assert(saturate_cast<std::int32_t>(std::int64_t(1) << 40) == kMax32);
static_assert(trunc_cast<std::int32_t>(-2.5) == -2);
// The true sum, 4294967294, does not fit in 32 bits, but its half, kMax32, does.
static_assert(HalfSum(kMax32, kMax32) == kMax32);

TEST(SaturateCast, SignedToNarrowerSigned) {
    const struct {
        std::int64_t in;
        std::int32_t out;
    } cases[] = {
        {0, 0},
        {-1, -1},
        {kMax32, kMax32},
        {std::int64_t(kMax32) + 1, kMax32},
        {kMin32, kMin32},
        {std::int64_t(kMin32) - 1, kMin32},
        {kMax64, kMax32},
        {kMin64, kMin32},
        // the negation of the lowest 32-bit value has no 32-bit value
        {-std::int64_t(kMin32), kMax32},
    };
    // The input is printed with any failure so the case can be told apart.
    for (const auto& c : cases)
        EXPECT_EQ(saturate_cast<std::int32_t>(c.in), c.out) << c.in;
}

// Mixed signedness is compared by value, never after a wrapping conversion.
TEST(SaturateCast, AcrossSignedness) {
    // A plain conversion of -1 to uint8 would give 255; clamping by value gives 0.
    EXPECT_EQ(saturate_cast<std::uint8_t>(-1), 0u);
    EXPECT_EQ(saturate_cast<std::uint8_t>(kMin32), 0u);
    EXPECT_EQ(saturate_cast<std::uint8_t>(255), 255u);
    EXPECT_EQ(saturate_cast<std::uint8_t>(256), 255u);
    EXPECT_EQ(saturate_cast<std::uint32_t>(std::int64_t(-5)), 0u);
    EXPECT_EQ(saturate_cast<std::uint32_t>(kMax64), std::numeric_limits<std::uint32_t>::max());
    EXPECT_EQ(saturate_cast<std::int32_t>(std::uint64_t(1) << 63), kMax32);
    // Converted bit for bit, 0x80000000 would be kMin32; by value it lies above kMax32 and clamps
    // there.
    EXPECT_EQ(saturate_cast<std::int32_t>(std::uint32_t(0x80000000u)), kMax32);
    EXPECT_EQ(saturate_cast<std::int32_t>(std::uint32_t(7)), 7);
    // The largest uint64 lies above every int64 value, so it clamps to kMax64.
    EXPECT_EQ(saturate_cast<std::int64_t>(std::numeric_limits<std::uint64_t>::max()), kMax64);
    // widening keeps every value
    EXPECT_EQ(saturate_cast<std::int64_t>(kMin32), std::int64_t(kMin32));
}

TEST(TruncCast, ToInt32) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double in;
        std::int32_t out;
    } cases[] = {
        {0.0, 0},
        {-0.0, 0},
        {0.99, 0},
        {-0.99, 0},
        {2.5, 2},
        {-2.5, -2},
        {nan, 0},
        {-nan, 0},
        {inf, kMax32},
        {-inf, kMin32},
        {2147483646.75, kMax32 - 1},
        {2147483647.0, kMax32},
        {2147483647.5, kMax32},
        {1e300, kMax32},
        {-2147483647.75, kMin32 + 1},
        {-2147483648.0, kMin32},
        {-2147483648.5, kMin32},
        {-1e300, kMin32},
    };
    for (const auto& c : cases)
        EXPECT_EQ(trunc_cast<std::int32_t>(c.in), c.out) << c.in;
}

TEST(TruncCast, ToInt64AndUnsigned) {
    // 2^63 is 9223372036854775808, one more than kMax64.
    const double two63 = std::ldexp(1.0, 63);
    // 2^63 has no 64-bit signed value; the double just below it does.
    EXPECT_EQ(trunc_cast<std::int64_t>(two63), kMax64);
    // Doubles just below 2^63 lie 1024 apart, so the next one down is 2^63 - 1024, which fits and
    // converts exactly.
    EXPECT_EQ(trunc_cast<std::int64_t>(std::nextafter(two63, 0.0)), std::int64_t(std::nextafter(two63, 0.0)));
    EXPECT_EQ(trunc_cast<std::int64_t>(-two63), kMin64);
    // -1e19 lies below -2^63, about -9.22e18, so it clamps to kMin64.
    EXPECT_EQ(trunc_cast<std::int64_t>(-1e19), kMin64);
    EXPECT_EQ(trunc_cast<std::int64_t>(1e19), kMax64);
    // -3000000000.9 cuts to a value outside 32 bits but well inside 64.
    EXPECT_EQ(trunc_cast<std::int64_t>(-3000000000.9), -3000000000LL);
    EXPECT_EQ(trunc_cast<std::int64_t>(std::numeric_limits<double>::quiet_NaN()), 0);

    // -0.5 cuts to zero, which fits; -300.0 is out of range and clamps to zero.
    EXPECT_EQ(trunc_cast<std::uint8_t>(-0.5), 0u);
    EXPECT_EQ(trunc_cast<std::uint8_t>(-300.0), 0u);
    EXPECT_EQ(trunc_cast<std::uint8_t>(255.9), 255u);
    // 255.9 cuts to 255, and 256.0 is one past the top and clamps to it.
    EXPECT_EQ(trunc_cast<std::uint8_t>(256.0), 255u);

    // float's nearest value to the 32-bit top is 2^31 itself
    EXPECT_EQ(trunc_cast<std::int32_t>(2147483520.0f), 2147483520);
    EXPECT_EQ(trunc_cast<std::int32_t>(2147483648.0f), kMax32);
}

TEST(HalfSum, TruncatesTowardZeroWithoutOverflow) {
    // Sum 4294967292, half 2147483646, which is kMax32 - 1.
    EXPECT_EQ(HalfSum(kMax32, kMax32 - 2), kMax32 - 1);
    EXPECT_EQ(HalfSum(kMin32, kMin32), kMin32);
    // The sum is -1, and half of it cut toward zero is 0.
    EXPECT_EQ(HalfSum(kMin32, kMax32), 0);
    // -1.5 cuts to -1, not to -2 as rounding down would give.
    EXPECT_EQ(HalfSum(-3, 0), -1);
    EXPECT_EQ(HalfSum(3, 0), 1);
    // (-10 + 4) / 2 is exactly -3.
    EXPECT_EQ(HalfSum(-10, 4), -3);
}

}  // namespace
