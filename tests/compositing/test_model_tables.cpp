// The four tables against their formulas, whole, and at the listed values.
#include <gtest/gtest.h>

#include <cstdint>

#include "compositing/tables.h"
#include "model/tables.h"

namespace {

// Shorthand for the model's tables; the tests below index them like the library's flat arrays.
const model::Tables& M() { return model::tables(); }

TEST(ModelTables, LibraryTablesEqualTheFormulasWhole) {
    // Each i covers one byte pair: i / 256 is the row (s or a) and i % 256 the column (d or b), so
    // i = 300 is s = 1, d = 44. ASSERT ends the test at the first mismatch, and the message
    // reports that pair.
    for (int i = 0; i < 65536; ++i) {
        ASSERT_EQ(int(SoftLightTable[i]), int(M().soft[std::size_t(i)])) << "softlight s=" << i / 256 << " d=" << i % 256;
        ASSERT_EQ(int(ColorDodgeTable[i]), int(M().dodge[std::size_t(i)])) << "dodge s=" << i / 256 << " d=" << i % 256;
        ASSERT_EQ(int(ColorBurnTable[i]), int(M().burn[std::size_t(i)])) << "burn s=" << i / 256 << " d=" << i % 256;
        ASSERT_EQ(int(ProductTable[i]), int(M().product[std::size_t(i)])) << "product a=" << i / 256 << " b=" << i % 256;
    }
}

// Pinned once from the formulas, so a change in either the model or the library shows.
TEST(ModelTables, Checksums) {
    // The library's and the model's soft-light hashes must agree, and the next check pins the
    // model's, so the library's is pinned with it. The other three hashes come from the library
    // alone and are tied to the model by the whole-table test.
    EXPECT_EQ(model::checksum(SoftLightTable, 65536), model::checksum(M().soft.data(), 65536));
    EXPECT_EQ(model::checksum(M().soft.data(), 65536), 15998258413594181273ull);
    EXPECT_EQ(model::checksum(ColorDodgeTable, 65536), 7673986553989979031ull);
    EXPECT_EQ(model::checksum(ColorBurnTable, 65536), 18053249444547179631ull);
    EXPECT_EQ(model::checksum(ProductTable, 65536), 617297682870789627ull);
}

TEST(ModelTables, ListedValues) {
    // Entries are row-major with the source as the row, so soft(0, 64) reads entry 64 and
    // soft(255, 1) reads entry 65281.
    auto soft = [](int s, int d) { return int(SoftLightTable[s * 256 + d]); };
    EXPECT_EQ(soft(0, 64), 16);
    EXPECT_EQ(soft(0, 128), 64);
    EXPECT_EQ(soft(64, 128), 90);
    EXPECT_EQ(soft(127, 128), 127);
    EXPECT_EQ(soft(160, 50), 69);
    EXPECT_EQ(soft(200, 100), 140);
    EXPECT_EQ(soft(255, 1), 15);
    EXPECT_EQ(soft(255, 100), 159);
    EXPECT_EQ(soft(32, 240), 229);
    // On row 128, dodge reaches 255 at column 127 and gives 200 at column 100. Burn on the same
    // row falls to 2 at column 128 and to 0 at column 100.
    EXPECT_EQ(int(ColorDodgeTable[128 * 256 + 100]), 200);
    EXPECT_EQ(int(ColorDodgeTable[200 * 256 + 54]), 250);
    EXPECT_EQ(int(ColorDodgeTable[128 * 256 + 127]), 255);
    EXPECT_EQ(int(ColorBurnTable[128 * 256 + 200]), 146);
    EXPECT_EQ(int(ColorBurnTable[200 * 256 + 100]), 58);
    EXPECT_EQ(int(ColorBurnTable[128 * 256 + 128]), 2);
    EXPECT_EQ(int(ColorBurnTable[128 * 256 + 100]), 0);
    // The product of 255 and 255 is stored as 254, not 255, and 1 times 255 is stored as 0.
    EXPECT_EQ(int(ProductTable[255 * 256 + 255]), 254);
    EXPECT_EQ(int(ProductTable[128 * 256 + 128]), 64);
    EXPECT_EQ(int(ProductTable[1 * 256 + 255]), 0);
}

TEST(ModelTables, EdgeRowsAndColumns) {
    for (int s = 0; s < 256; ++s) {
        // Soft-light keeps columns 0 and 255 fixed on every row, whatever s is.
        EXPECT_EQ(int(SoftLightTable[s * 256 + 0]), 0) << s;
        EXPECT_EQ(int(SoftLightTable[s * 256 + 255]), 255) << s;
    }
    for (int d = 0; d < 256; ++d) {
        // Dodge row 255 saturates and row 0 returns d unchanged. Burn row 0 is all zero and row
        // 255 returns d.
        EXPECT_EQ(int(ColorDodgeTable[255 * 256 + d]), 255) << d;
        EXPECT_EQ(int(ColorDodgeTable[0 * 256 + d]), d) << d;
        EXPECT_EQ(int(ColorBurnTable[0 * 256 + d]), 0) << d;
        EXPECT_EQ(int(ColorBurnTable[255 * 256 + d]), d) << d;
        // The inner loop checks that the product is symmetric over all 65536 pairs. ASSERT makes
        // the first asymmetric pair end the test.
        for (int b = 0; b < 256; ++b)
            ASSERT_EQ(ProductTable[d * 256 + b], ProductTable[b * 256 + d]);
    }
}

// Row 128 is not the identity: 143 entries come out one below d.
TEST(ModelTables, SoftLightRow128) {
    // Counts the entries that are one below d; any other difference fails on the spot.
    int below = 0;
    for (int d = 0; d < 256; ++d) {
        const int e = SoftLightTable[128 * 256 + d];
        ASSERT_TRUE(e == d || e == d - 1) << d;
        below += e == d - 1;
    }
    EXPECT_EQ(below, 143);
    // Entries 1 to 32 all fall short, 33 matches and 34 falls short again, so the shortfall is
    // scattered rather than one run.
    for (int d = 1; d <= 32; ++d)
        EXPECT_EQ(int(SoftLightTable[128 * 256 + d]), d - 1) << d;
    EXPECT_EQ(int(SoftLightTable[128 * 256 + 33]), 33);
    EXPECT_EQ(int(SoftLightTable[128 * 256 + 34]), 33);
    EXPECT_EQ(int(SoftLightTable[128 * 256 + 128]), 127);
    EXPECT_EQ(int(SoftLightTable[128 * 256 + 255]), 255);
    // the same count, straight from an exact comparison of the stored x with d / 255
    int model_below = 0;
    // Forms x = d / 255 in long double and rounds it to double, as a stored value would be. It
    // then multiplies back by 255 in long double, and d counts when the product lands under d,
    // that is, when the rounded x sits below d / 255. This count must also be 143.
    for (int d = 0; d < 256; ++d) {
        const double x = double(static_cast<long double>(d) * (1.0L / 255.0L));
        model_below += static_cast<long double>(x) * 255.0L < static_cast<long double>(d);
    }
    EXPECT_EQ(model_below, 143);
}

TEST(ModelTables, InitialisersRunOnce) {
    // Index 300 is s = 1, d = 44. Both initialisers are called again after the tables are filled,
    // and this entry and the 255 x 255 product must come out unchanged.
    const std::uint8_t before = SoftLightTable[300];
    InitBlendTables();
    InitProductTable();
    EXPECT_EQ(SoftLightTable[300], before);
    EXPECT_EQ(int(ProductTable[255 * 256 + 255]), 254);
}

}  // namespace
