// Conversions into narrower integer types for values that files, the clipboard, drags,
// zoom or rotation can push past the target's range: the result is the nearest value the
// target holds, never a wrapped value or an out-of-range floating-point cast.
#pragma once

#include <concepts>
#include <cstdint>
#include <limits>
#include <utility>

// v itself when To holds it, else the end of To's range nearest to it.
template <std::integral To, std::integral From>
constexpr To saturate_cast(From v) noexcept {
    if (std::cmp_less(v, std::numeric_limits<To>::min()))
        return std::numeric_limits<To>::min();
    if (std::cmp_greater(v, std::numeric_limits<To>::max()))
        return std::numeric_limits<To>::max();
    return To(v);
}

// v truncated toward zero when To holds the result, else the nearest end of To's range;
// NaN gives 0.
template <std::integral To, std::floating_point From>
constexpr To trunc_cast(From v) noexcept {
    // Both bounds convert exactly or round up to a power of two, so every v strictly
    // between them truncates to a value To holds.
    constexpr From lo = From(std::numeric_limits<To>::min());
    constexpr From hi = From(std::numeric_limits<To>::max());
    if (!(v == v))
        return 0;
    if (v <= lo)
        return std::numeric_limits<To>::min();
    if (v >= hi)
        return std::numeric_limits<To>::max();
    return To(v);
}

// The centre of a and b truncated toward zero; the sum cannot overflow in 64 bits.
constexpr std::int32_t HalfSum(std::int32_t a, std::int32_t b) noexcept {
    return std::int32_t((std::int64_t(a) + b) / 2);
}
