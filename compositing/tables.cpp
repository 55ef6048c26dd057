/*
 * Fills four 64K byte tables, each indexed by a pair of bytes, during static initialisation: two
 * namespace-scope objects run the builders from their constructors. The blend builder's guard flag
 * is zero-initialised statically, so it is already false before either constructor runs.
 */
#include "compositing/tables.h"

#include <cmath>

alignas(64) std::uint8_t SoftLightTable[65536];
alignas(64) std::uint8_t ColorDodgeTable[65536];
alignas(64) std::uint8_t ColorBurnTable[65536];
alignas(64) std::uint8_t ProductTable[65536];

namespace {

// Soft light in x87 extended precision: the reference values (row 128 among them) depend
// on the extended products, so long double is required here.
std::uint8_t SoftLight(int s, int d) {
    const long double inv255 = 1.0L / 255.0L;
    const double x = double(static_cast<long double>(d) * inv255);
    // Destination 0 gives 0 whatever the source. Below 128, e = 2(1 - s/255), so s = 0 squares x;
    // from 128, e = 128/s, so s = 128 leaves x unchanged: s = 128, d = 255 yields 255.
    if (x == 0.0)
        return 0;
    double e;
    if (s < 128)
        e = double(2.0L * (1.0L - static_cast<long double>(s) * inv255));
    else
        e = double(128.0L / static_cast<long double>(s));
    long double p;
    if (e == 1.0)
        p = x;
    else if (e == 2.0)
        p = static_cast<long double>(x) * static_cast<long double>(x);
    else
        p = std::pow(static_cast<long double>(x), static_cast<long double>(e));
    const long double v = p * 255.0L;
    return std::uint8_t(static_cast<int>(v));  // 0 <= v <= 255 for x, e in range
}

bool blendTablesBuilt = false;

struct BlendTablesInitialiser {
    BlendTablesInitialiser() { InitBlendTables(); }
};
struct ProductTableInitialiser {
    ProductTableInitialiser() { InitProductTable(); }
};
const BlendTablesInitialiser blendTablesInitialiser;
const ProductTableInitialiser productTableInitialiser;

}  // namespace

void InitBlendTables() {
    if (blendTablesBuilt)
        return;
    for (int s = 0; s < 256; ++s) {
        for (int d = 0; d < 256; ++d) {
            const int i = s * 256 + d;
            SoftLightTable[i] = SoftLight(s, d);
            // Dodge saturates to 255 once d reaches 255 - s, which keeps s = 255 from dividing by
            // zero. Burn gives 0 unless s exceeds 255 - d, so s = 0 never divides. For example, s
            // = 255, d = 128 burns to 128.
            ColorDodgeTable[i] = std::uint8_t(d < 255 - s ? (d * 255) / (255 - s) : 255);
            ColorBurnTable[i] = std::uint8_t(s > 255 - d ? 255 - ((255 - d) * 255) / s : 0);
        }
    }
    blendTablesBuilt = true;
}

void InitProductTable() {
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b)
            ProductTable[a * 256 + b] = std::uint8_t((a * b) >> 8);
}
