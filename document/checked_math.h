// Conversions for coordinates that files, the clipboard or drags can set: no value may
// overflow or hit a plain floating-point cast.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace docmath {

constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

constexpr std::int32_t SaturateToInt32(std::int64_t v) {
    return v < kInt32Min ? std::int32_t(kInt32Min)
                         : v > kInt32Max ? std::int32_t(kInt32Max) : std::int32_t(v);
}

// Truncates toward zero; NaN gives 0, values beyond the range give its nearest end.
inline std::int32_t TruncToInt32(double v) {
    if (std::isnan(v))
        return 0;
    if (v <= double(kInt32Min))
        return std::int32_t(kInt32Min);
    if (v >= double(kInt32Max))
        return std::int32_t(kInt32Max);
    return std::int32_t(v);
}

// Same for a 64-bit result, for geometry that may leave the 32-bit range on the way.
inline std::int64_t TruncToInt64(double v) {
    if (std::isnan(v))
        return 0;
    if (v <= -9.2e18)
        return std::numeric_limits<std::int64_t>::min();
    if (v >= 9.2e18)
        return std::numeric_limits<std::int64_t>::max();
    return std::int64_t(v);
}

// Rectangle centre with truncation toward zero; the sum cannot overflow in 64 bits.
constexpr std::int32_t HalfSum(std::int32_t a, std::int32_t b) {
    return std::int32_t((std::int64_t(a) + b) / 2);
}

}  // namespace docmath
