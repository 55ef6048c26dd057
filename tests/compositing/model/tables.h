// Scalar reference tables, built straight from their formulas. Nothing here includes the
// compositing library: the tests compare its tables against these.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

namespace model {

struct Tables {
    std::array<std::uint8_t, 65536> soft{};
    std::array<std::uint8_t, 65536> dodge{};
    std::array<std::uint8_t, 65536> burn{};
    std::array<std::uint8_t, 65536> product{};
};

// Soft light in extended precision: x and the exponent are rounded to double when stored,
// the power and the final product stay extended, then truncate.
inline std::uint8_t soft_light_entry(int s, int d) {
    const long double inv255 = 1.0L / 255.0L;
    const double x = double(static_cast<long double>(d) * inv255);
    double e;
    if (s < 128)
        e = double(2.0L * (1.0L - static_cast<long double>(s) * inv255));
    else
        e = double(128.0L / static_cast<long double>(s));
    long double p;
    if (x == 0.0)
        p = 0.0L;
    else if (e == 2.0)
        p = static_cast<long double>(x) * static_cast<long double>(x);
    else if (e == 1.0)
        p = x;
    else
        p = std::pow(static_cast<long double>(x), static_cast<long double>(e));
    const long double r = p * 255.0L;
    return std::uint8_t(static_cast<int>(std::trunc(r)));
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
