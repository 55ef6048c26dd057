// Scalar reference tables, built straight from their formulas. Nothing here includes the
// compositing library: the tests compare its tables against these.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

#include <quadmath.h>

namespace model {

struct Tables {
    std::array<std::uint8_t, 65536> soft{};
    std::array<std::uint8_t, 65536> dodge{};
    std::array<std::uint8_t, 65536> burn{};
    std::array<std::uint8_t, 65536> product{};
};

// Soft light, entry = trunc(255 x x^e): the base x and the exponent e are doubles, made from
// d x (1/255) and from s, with 1/255 held to a 64-bit significand (255 times it is exactly
// 1 + 127 x 2^-71). The power and the product are taken in binary128, well past the precision
// the result needs, so no step of the library's own evaluation is repeated here.
inline std::uint8_t soft_light_entry(int s, int d) {
    const __float128 inv255 = (1 + 127 * ldexpq(1, -71)) / 255;
    const double x = double(d * inv255);
    const double e = s < 128 ? double(2 * (1 - s * inv255)) : double(__float128(128) / s);
    const __float128 p = x == 0.0 ? __float128(0) : powq(__float128(x), __float128(e));
    return std::uint8_t(int(truncq(p * 255)));
}

inline Tables build_tables() {
    Tables t;
    for (int s = 0; s < 256; ++s) {
        for (int d = 0; d < 256; ++d) {
            const int i = s * 256 + d;
            t.soft[i] = soft_light_entry(s, d);
            t.dodge[i] = std::uint8_t(d < 255 - s ? (d * 255) / (255 - s) : 255);
            t.burn[i] = std::uint8_t(s > 255 - d ? 255 - ((255 - d) * 255) / s : 0);
        }
    }
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b)
            t.product[a * 256 + b] = std::uint8_t((a * b) / 256);
    return t;
}

inline const Tables& tables() {
    static const Tables t = build_tables();
    return t;
}

// FNV-1a over a table, to pin its whole content in one number.
inline std::uint64_t checksum(const std::uint8_t* p, std::size_t n) {
    std::uint64_t h = 1469598103934665603ull;
    for (std::size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
    return h;
}

}  // namespace model
