// Every pixel operator against the scalar model, over all destination and source bytes of
// each colour channel, for a table of weights.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "compositing/pixel_ops.h"
#include "model/ops.h"

namespace {

using model::pack;

// Destination and source pixels for the byte pair (d, s): each channel runs through a
// different bijection of the byte, so every channel sees all 65536 pairs, with neighbours
// that differ from it.
inline std::uint32_t dest_pixel(int d, int da) { return pack(d, (d * 37 + 11) & 255, (d * 101 + 200) & 255, da); }
// The multipliers 73 and 151 are odd, so each channel map is a bijection of the byte. They differ
// from those in dest_pixel, so a channel's destination and source neighbours do not move in step.
inline std::uint32_t src_pixel(int s, int sa) { return pack(s, (s * 73 + 5) & 255, (s * 151 + 99) & 255, sa); }

// One pass of the exhaustive loop runs all 65536 (d, s) byte pairs at this rate and sample alpha.
struct Weight {
    int rate;   // ignored at full rate
    int alpha;  // the sample's alpha byte
};

using Loop = std::string (*)(const model::OpKind&, const std::vector<Weight>&);

// Returns an empty string when the operator and the model agree on every pair for every weight.
// Otherwise it stops at the first mismatch and describes it.
template <HandlingType H, BlendRate R, DrawOp Op>
std::string exhaustive(const model::OpKind& kind0, const std::vector<Weight>& weights) {
    for (const Weight& w : weights) {
        // The weight's rate overrides the caller's, so the model and the operator always see the
        // same rate. At full rate that rate is 255 from full_weights.
        model::OpKind kind = kind0;
        kind.rate = w.rate;
        const PixelOp<H, R, Op> op(std::uint8_t(w.rate));
        for (int d = 0; d < 256; ++d) {
            // 29 is odd, so the destination alpha takes all 256 values as d runs. For example, d =
            // 3 with sample alpha 0 gives 87.
            const int da = (d * 29 + w.alpha) & 255;
            for (int s = 0; s < 256; ++s) {
                const std::uint32_t D = dest_pixel(d, da), S = src_pixel(s, w.alpha);
                std::uint32_t got = D;
                // The operator writes into got in place, which leaves D intact for the model call
                // and the message.
                op(got, S);
                const std::uint32_t want = model::apply(kind, D, S);
                if (got != want) {
                    char buf[200];
                    std::snprintf(buf, sizeof buf, "rate %d: D %08X S %08X gives %08X, expected %08X", w.rate,
                                  unsigned(D), unsigned(S), unsigned(got), unsigned(want));
                    return buf;
                }
            }
        }
    }
    return {};
}

// Expands 0..13 into one instantiation per DrawOp value, so slot i holds the loop for DrawOp(i).
template <HandlingType H, BlendRate R, std::size_t... I>
constexpr std::array<Loop, 14> loops(std::index_sequence<I...>) {
    return {&exhaustive<H, R, DrawOp(I)>...};
}

// The four tables are built on the first call only. Mask and Displacement are instantiated only
// with DrawOp::Alpha, so op plays no part for them.
Loop loop_for(model::Handling h, bool full, int op) {
    static const auto ap = loops<HandlingType::Alpha, BlendRate::Partial>(std::make_index_sequence<14>{});
    static const auto af = loops<HandlingType::Alpha, BlendRate::Full>(std::make_index_sequence<14>{});
    static const auto op_ = loops<HandlingType::Opaque, BlendRate::Partial>(std::make_index_sequence<14>{});
    static const auto of = loops<HandlingType::Opaque, BlendRate::Full>(std::make_index_sequence<14>{});
    switch (h) {
    case model::Handling::Alpha: return (full ? af : ap)[std::size_t(op)];
    case model::Handling::Opaque: return (full ? of : op_)[std::size_t(op)];
    case model::Handling::Mask:
        return full ? &exhaustive<HandlingType::Mask, BlendRate::Full, DrawOp::Alpha>
                    : &exhaustive<HandlingType::Mask, BlendRate::Partial, DrawOp::Alpha>;
    case model::Handling::Displacement:
        return full ? &exhaustive<HandlingType::Displacement, BlendRate::Full, DrawOp::Alpha>
                    : &exhaustive<HandlingType::Displacement, BlendRate::Partial, DrawOp::Alpha>;
    }
    return nullptr;
}

// Rates around the ends and the middle, with sample alphas that make the weights 0, 1,
// the middle and the top.
const std::vector<Weight>& partial_weights() {
    // Six rates times four alphas plus one odd pair make 25 weights. That is 25 × 65536 operator
    // calls per partial case.
    static const std::vector<Weight> w = [] {
        std::vector<Weight> v;
        for (int rate : {1, 2, 127, 128, 200, 254})
            for (int a : {0, 1, 128, 255})
                v.push_back({rate, a});
        v.push_back({129, 199});
        return v;
    }();
    return w;
}
// At full rate only the sample alpha varies, over ten values.
const std::vector<Weight>& full_weights() {
    static const std::vector<Weight> w = {{255, 0}, {255, 1}, {255, 2}, {255, 64}, {255, 127},
                                          {255, 128}, {255, 129}, {255, 200}, {255, 254}, {255, 255}};
    return w;
}

// The rate is not part of the parameter because the weight tables supply it.
struct OpCase {
    model::Handling h;
    bool full;
    int op;
};

// Produces names such as "OpaquePartialOp7". The array is indexed by the Handling's integer value,
// in the order all_cases counts it.
std::string Describe(const OpCase& c) {
    static const char* const hn[] = {"Alpha", "Opaque", "Mask", "Displacement"};
    return std::string(hn[int(c.h)]) + (c.full ? "Full" : "Partial") + "Op" + std::to_string(c.op);
}

std::string Name(const testing::TestParamInfo<OpCase>& i) { return Describe(i.param); }

// Without it the test list shows the case's raw bytes, padding included.
void PrintTo(const OpCase& c, std::ostream* out) { *out << Describe(c); }

class ModelOpsExhaustive : public testing::TestWithParam<OpCase> {};

TEST_P(ModelOpsExhaustive, EveryByteAgainstTheModel) {
    const OpCase c = GetParam();
    // The rate 255 here is replaced by each weight's rate inside exhaustive.
    const model::OpKind kind{c.h, c.full, 255, c.op};
    const std::string err = loop_for(c.h, c.full, c.op)(kind, c.full ? full_weights() : partial_weights());
    EXPECT_EQ(err, "");
}

// 2 handlings × 2 rates × 14 ops = 56 cases, plus Mask and Displacement at both rates, for 60 in
// all.
std::vector<OpCase> all_cases() {
    std::vector<OpCase> v;
    for (int h = 0; h < 2; ++h)
        for (int full = 0; full < 2; ++full)
            for (int op = 0; op < 14; ++op)
                v.push_back({model::Handling(h), full != 0, op});
    for (int h = 2; h < 4; ++h)
        for (int full = 0; full < 2; ++full)
            v.push_back({model::Handling(h), full != 0, 0});
    return v;
}

INSTANTIATE_TEST_SUITE_P(All, ModelOpsExhaustive, testing::ValuesIn(all_cases()), Name);

// The weight itself over every sample alpha and every partial rate, at a few byte pairs.
TEST(ModelOps, PartialWeightOverEveryAlphaAndRate) {
    // Covers all 254 partial rates × 256 sample alphas × 3 byte pairs, which is 195072 checks per
    // operator. The destination alpha is fixed at 77.
    for (int rate = 1; rate < 255; ++rate) {
        const PixelOp<HandlingType::Alpha, BlendRate::Partial, DrawOp::Alpha> a{std::uint8_t(rate)};
        const PixelOp<HandlingType::Mask, BlendRate::Partial> m{std::uint8_t(rate)};
        const PixelOp<HandlingType::Displacement, BlendRate::Partial> x{std::uint8_t(rate)};
        for (int sa = 0; sa < 256; ++sa) {
            for (auto [d, s] : {std::pair{0, 255}, std::pair{255, 0}, std::pair{17, 200}}) {
                const std::uint32_t D = pack(d, s, d, 77), S = pack(s, d, s, sa);
                std::uint32_t g1 = D, g2 = D, g3 = D;
                a(g1, S);
                m(g2, S);
                x(g3, S);
                // The model is always asked for op 0 here. ASSERT stops at the first mismatch, and
                // the streamed rate and sample alpha locate it.
                ASSERT_EQ(g1, model::apply({model::Handling::Alpha, false, rate, 0}, D, S)) << rate << " " << sa;
                ASSERT_EQ(g2, model::apply({model::Handling::Mask, false, rate, 0}, D, S)) << rate << " " << sa;
                ASSERT_EQ(g3, model::apply({model::Handling::Displacement, false, rate, 0}, D, S)) << rate << " " << sa;
            }
        }
    }
}

// The listed cases, as the operators give them.
TEST(ModelOps, ListedCases) {
    std::uint32_t d;
    d = 0x00000000u;  // white over transparent black, alpha full
    // The colour bytes come out as 254, not 255, which pins down the rounding of the full-rate
    // blend.
    PixelOp<HandlingType::Alpha, BlendRate::Full, DrawOp::Alpha>()(d, 0xFFFFFFFFu);
    EXPECT_EQ(d, 0xFFFEFEFEu);
    d = 0x80102030u;
    // A source with top byte 0 keeps the destination's colour bytes here but clears its top byte.
    PixelOp<HandlingType::Alpha, BlendRate::Full, DrawOp::Add>()(d, 0x00FFFFFFu);
    EXPECT_EQ(d, 0x00102030u);
    EXPECT_EQ(model::apply({model::Handling::Alpha, false, 128, 0}, 0, 0xFFFFFFFFu), 0xFF7E7E7Eu);  // k = 127
    d = 0xFF000000u;
    // The top byte of the result is 0 although both inputs have non-zero top bytes.
    PixelOp<HandlingType::Opaque, BlendRate::Full, DrawOp::Add>()(d, 0x12FFFFFFu);
    EXPECT_EQ(d, 0x00FEFEFEu);
    d = 0x11223344u;
    // At full rate the opaque alpha operator copies the source word whole, top byte included.
    PixelOp<HandlingType::Opaque, BlendRate::Full, DrawOp::Alpha>()(d, 0x09ABCDEFu);
    EXPECT_EQ(d, 0x09ABCDEFu);
    d = 0xFF000000u;
    // Half rate turns 255 over 0 into 0x7F per colour byte, and the top byte ends at 0.
    PixelOp<HandlingType::Opaque, BlendRate::Partial, DrawOp::Alpha>(128)(d, 0xFFFFFFFFu);
    EXPECT_EQ(d, 0x007F7F7Fu);
    // overlay d = 255, s = 128 -> 255; d = 127, s = 255 -> 253; hardlight mirrored
    EXPECT_EQ(model::blend_value(5, 255, 128), 255);
    EXPECT_EQ(model::blend_value(5, 127, 255), 253);
    EXPECT_EQ(model::blend_value(6, 128, 255), 255);
    EXPECT_EQ(model::blend_value(6, 255, 127), 253);
    EXPECT_EQ(model::blend_value(13, 255, 255), 2);
    EXPECT_EQ(model::blend_value(13, 128, 128), 128);
    // blend_value is not limited to a byte: op 4 with d = 1 and s = 255 gives 256.
    EXPECT_EQ(model::blend_value(4, 1, 255), 256);
    d = 0x00000001u;
    // Only the low byte is checked; screen of 1 with 255 saturates at 255.
    PixelOp<HandlingType::Opaque, BlendRate::Full, DrawOp::Screen>()(d, 0x000000FFu);
    EXPECT_EQ(d & 0xFFu, 255u);
    d = 0x11223344u;
    PixelOp<HandlingType::Mask, BlendRate::Partial>(100)(d, 0xC8000000u);
    EXPECT_EQ(d, 0x4E223344u);  // 200 * 100 >> 8 = 78
    d = 0x80405060u;
    PixelOp<HandlingType::Displacement, BlendRate::Full>()(d, 0xFF405060u);
    EXPECT_EQ(d, 0x00405060u);  // blended with itself: colour stays, alpha 0
    d = 0x80405060u;
    // A source with top byte 0 also leaves the colour and gives alpha 0.
    PixelOp<HandlingType::Displacement, BlendRate::Full>()(d, 0x00FFFFFFu);
    EXPECT_EQ(d, 0x00405060u);
    d = 0x00000000u;
    PixelOp<HandlingType::Displacement, BlendRate::Full>()(d, 0xFF0080FFu);
    EXPECT_EQ(d, 0x00007FFEu);  // (255 * c + d) >> 8
}

}  // namespace
