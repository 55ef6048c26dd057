// Compositing speed: our axis-aligned blits beside the same work done by pixman, for
// 64 x 64 and 1024 x 1024 sprites. Prints megapixels per second (destination pixels
// written) for both and our speed divided by pixman's.
//
// Two kinds of source: random colours with alphas spread over 0..255, and sprite-like
// images as users draw them (a disc: about half fully transparent, most of the rest fully
// opaque, an antialiased rim). The scaled blits run up (x1.5) and down (x0.5, x0.67).
//
// Pairings: straight-alpha "alpha" at full rate against premultiplied OVER; at partial
// rate against OVER through a solid mask; opaque "alpha" at full rate against SRC and at
// partial rate against OVER of an x8r8g8b8 source through a solid mask; the scaled blits
// against a scale transform with the nearest or bilinear filter; the other draw ops
// against pixman's matching operators (none for "sub").
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "compositing/blit.h"
#include "compositing/pixel_ops.h"
#include "compositing/samplers.h"
#include "imagelib/image.h"
#include "platform/types.h"

#ifdef QUILL_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

enum class Geo { Unscaled, Nearest, Bilinear };

const char* const kOpNames[14] = {"alpha", "add", "sub", "mul", "screen", "overlay", "hardlight",
                                  "softlight", "colordoge", "colorburn", "lighten", "darken", "diff", "exclusion"};

std::uint32_t next(std::uint64_t& s) {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return std::uint32_t(s >> 11);
}

struct Case {
    Geo g;
    int size;
    int scalePct;  // destination side in percent of the source side
    bool spriteLike;
};

// Alpha of a disc whose area is half the square, with a rim about two pixels wide.
std::uint32_t DiscAlpha(int x, int y, int n) {
    const double c = n / 2.0, r = n * 0.399;
    const double dx = x + 0.5 - c, dy = y + 0.5 - c;
    const double a = (r - std::sqrt(dx * dx + dy * dy)) * 128.0;
    return a <= 0.0 ? 0u : a >= 255.0 ? 255u : std::uint32_t(a);
}

// Sprite and canvas content.
struct Images {
    int n = 0, dn = 0;
    quill::image32 sprite, canvas, canvas0;
    explicit Images(const Case& c) : n(c.size), dn(c.g == Geo::Unscaled ? c.size : c.size * c.scalePct / 100) {
        std::uint64_t s = 12345;
        sprite.create(n, n);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                sprite.rows[std::size_t(y)][x] =
                    c.spriteLike ? (next(s) & 0x00FFFFFFu) | (DiscAlpha(x, y, n) << 24) : next(s);
        canvas.create(dn, dn);
        canvas0.create(dn, dn);
        for (int y = 0; y < dn; ++y)
            for (int x = 0; x < dn; ++x)
                canvas.rows[std::size_t(y)][x] = canvas0.rows[std::size_t(y)][x] = next(s) | 0xFF000000u;
    }
};

template <HandlingType H, BlendRate R, DrawOp Op>
void RunOurs(benchmark::State& state, Case c) {
    const Geo g = c.g;
    Images im(c);
    const PixelOp<H, R, Op> op(R == BlendRate::Full ? 255 : 160);
    const TRect dst(0, 0, im.dn, im.dn), src(0, 0, im.n, im.n);
    const BilinearSampler bs(im.sprite, im.canvas);
    if constexpr (H == HandlingType::Displacement) {
        // a map as drawn: small offsets, assorted fractions, mostly opaque
        std::uint64_t seed = 777;
        for (int y = 0; y < im.n; ++y)
            for (int x = 0; x < im.n; ++x) {
                const std::uint32_t r = next(seed);
                const std::uint32_t dx = 122 + r % 13, dy = 122 + (r >> 4) % 13, blue = (r >> 8) & 0xFF;
                const std::uint32_t a = (r >> 16) % 4 ? 255 : (r >> 20) & 0xFF;
                im.sprite.rows[std::size_t(y)][x] = (a << 24) | (dx << 16) | (dy << 8) | blue;
            }
        const DisplacementSampler ds(im.sprite, im.canvas);
        const DisplacementSampler16 ds16(im.sprite, im.canvas);
        for (auto _ : state) {
            if (g == Geo::Unscaled)
                BlitUnscaledSampled(im.canvas, dst, im.sprite, src, 0, op, BlitTag(), ds);
            else
                BlitScaledSampled(im.canvas, dst, im.sprite, src, 0, op, BlitTag(), ds16);
            benchmark::ClobberMemory();
        }
        state.counters["MP/s"] = benchmark::Counter(double(im.dn) * im.dn * double(state.iterations()) / 1e6,
                                                    benchmark::Counter::kIsRate);
        return;
    }
    for (auto _ : state) {
        switch (g) {
        case Geo::Unscaled: BlitUnscaled(im.canvas, dst, im.sprite, src, 0, op, BlitTag()); break;
        case Geo::Nearest: BlitScaled(im.canvas, dst, im.sprite, src, 0, op, BlitTag()); break;
        case Geo::Bilinear: BlitScaledSampled(im.canvas, dst, im.sprite, src, 0, op, BlitTag(), bs); break;
        }
        benchmark::ClobberMemory();
    }
    state.counters["MP/s"] =
        benchmark::Counter(double(im.dn) * im.dn * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

#ifdef QUILL_HAVE_PIXMAN
struct PixmanCase {
    pixman_op_t op;
    bool opaque_source;  // x8r8g8b8: the source alpha plays no part
    bool solid_mask;     // the partial rate as a constant mask
};

void RunPixman(benchmark::State& state, Case c, PixmanCase pc) {
    const Geo g = c.g;
    Images im(c);
    // premultiplied copy of the sprite
    std::vector<std::uint32_t> src(std::size_t(im.n) * im.n), dst(std::size_t(im.dn) * im.dn);
    for (int y = 0; y < im.n; ++y)
        for (int x = 0; x < im.n; ++x) {
            const std::uint32_t p = im.sprite.rows[std::size_t(y)][x], a = p >> 24;
            auto pm = [a](std::uint32_t c) { return (c * a + 127) / 255; };
            src[std::size_t(y) * im.n + x] =
                (a << 24) | (pm((p >> 16) & 255) << 16) | (pm((p >> 8) & 255) << 8) | pm(p & 255);
        }
    for (int y = 0; y < im.dn; ++y)
        for (int x = 0; x < im.dn; ++x)
            dst[std::size_t(y) * im.dn + x] = im.canvas.rows[std::size_t(y)][x];
    pixman_image_t* s = pixman_image_create_bits(pc.opaque_source ? PIXMAN_x8r8g8b8 : PIXMAN_a8r8g8b8, im.n, im.n,
                                                 src.data(), im.n * 4);
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, im.dn, im.dn, dst.data(), im.dn * 4);
    pixman_image_t* m = nullptr;
    if (pc.solid_mask) {
        const pixman_color_t c = {0, 0, 0, std::uint16_t(160 * 257)};
        m = pixman_image_create_solid_fill(&c);
    }
    if (g != Geo::Unscaled) {
        pixman_transform_t t;
        pixman_transform_init_scale(&t, pixman_double_to_fixed(double(im.n) / im.dn),
                                    pixman_double_to_fixed(double(im.n) / im.dn));
        pixman_image_set_transform(s, &t);
        pixman_image_set_filter(s, g == Geo::Nearest ? PIXMAN_FILTER_NEAREST : PIXMAN_FILTER_BILINEAR, nullptr, 0);
        pixman_image_set_repeat(s, PIXMAN_REPEAT_PAD);
    }
    for (auto _ : state) {
        pixman_image_composite32(pc.op, s, m, d, 0, 0, 0, 0, 0, 0, im.dn, im.dn);
        benchmark::ClobberMemory();
    }
    state.counters["MP/s"] =
        benchmark::Counter(double(im.dn) * im.dn * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
    if (m)
        pixman_image_unref(m);
    pixman_image_unref(d);
    pixman_image_unref(s);
}

const pixman_op_t kPixmanOps[14] = {PIXMAN_OP_OVER,       PIXMAN_OP_ADD,         PIXMAN_OP_CLEAR /* none */,
                                    PIXMAN_OP_MULTIPLY,   PIXMAN_OP_SCREEN,      PIXMAN_OP_OVERLAY,
                                    PIXMAN_OP_HARD_LIGHT, PIXMAN_OP_SOFT_LIGHT,  PIXMAN_OP_COLOR_DODGE,
                                    PIXMAN_OP_COLOR_BURN, PIXMAN_OP_LIGHTEN,     PIXMAN_OP_DARKEN,
                                    PIXMAN_OP_DIFFERENCE, PIXMAN_OP_EXCLUSION};
#endif

// One row of the closing table: a case run by both sides.
struct Row {
    std::string name;
    std::string pixman_name;  // empty when pixman has no such operation
};
std::vector<Row>& Rows() {
    static std::vector<Row> r;
    return r;
}

void Register(const std::string& name, const std::string& pixman_what, void (*ours)(benchmark::State&, Case),
              Geo g, [[maybe_unused]] bool has_pixman, [[maybe_unused]] int pixman_op, [[maybe_unused]] bool opaque,
              [[maybe_unused]] bool mask, int scalePct = 150, bool spriteLike = false) {
    for (int size : {64, 1024}) {
        const std::string n = name + "/" + std::to_string(size);
        const Case c{g, size, scalePct, spriteLike};
        benchmark::RegisterBenchmark(("ours/" + n).c_str(), ours, c)->MinTime(0.2)->Unit(benchmark::kMicrosecond);
        std::string pn;
#ifdef QUILL_HAVE_PIXMAN
        if (has_pixman) {
            pn = "pixman/" + n;
            benchmark::RegisterBenchmark(pn.c_str(), RunPixman, c,
                                         PixmanCase{pixman_op_t(pixman_op), opaque, mask})
                ->MinTime(0.2)
                ->Unit(benchmark::kMicrosecond);
        }
#endif
        Rows().push_back({n + "  (" + pixman_what + ")", pn.empty() ? "" : pn});
    }
}

template <HandlingType H, BlendRate R, DrawOp Op>
void Ours(benchmark::State& s, Case c) {
    RunOurs<H, R, Op>(s, c);
}

template <std::size_t... I>
void RegisterDrawOps(std::index_sequence<I...>) {
#ifdef QUILL_HAVE_PIXMAN
    const pixman_op_t* ops = kPixmanOps;
#else
    const int ops[14] = {};
#endif
    // draw op alpha is already paired above (OVER, SRC)
    ((I != 0 ? Register(std::string("alpha-full/") + kOpNames[I], I == 2 ? "no pixman op" : "pixman matching op",
              &Ours<HandlingType::Alpha, BlendRate::Full, DrawOp(I)>, Geo::Unscaled, I != 2, int(ops[I]), false,
              false) : void()),
     ...);
    ((I != 0 ? Register(std::string("opaque-full/") + kOpNames[I], I == 2 ? "no pixman op" : "pixman op, x8r8g8b8 source",
              &Ours<HandlingType::Opaque, BlendRate::Full, DrawOp(I)>, Geo::Unscaled, I != 2, int(ops[I]),
              true, false) : void()),
     ...);
}

void RegisterAll() {
#ifdef QUILL_HAVE_PIXMAN
    const int OVER = PIXMAN_OP_OVER, SRC = PIXMAN_OP_SRC;
#else
    const int OVER = 0, SRC = 0;
#endif
    const std::pair<Geo, const char*> geos[] = {
        {Geo::Unscaled, "unscaled"}, {Geo::Nearest, "nearest-x1.5"}, {Geo::Bilinear, "bilinear-x1.5"}};
    for (auto [g, gn] : geos) {
        const std::string p = std::string(gn) + "/";
        Register(p + "alpha-full-alpha", "OVER", &Ours<HandlingType::Alpha, BlendRate::Full, DrawOp::Alpha>, g, true,
                 OVER, false, false);
        Register(p + "alpha-rate160-alpha", "OVER, solid mask", &Ours<HandlingType::Alpha, BlendRate::Partial, DrawOp::Alpha>,
                 g, true, OVER, false, true);
        Register(p + "opaque-full-alpha", "SRC", &Ours<HandlingType::Opaque, BlendRate::Full, DrawOp::Alpha>, g, true,
                 SRC, false, false);
        Register(p + "opaque-rate160-alpha", "OVER x8r8g8b8, solid mask",
                 &Ours<HandlingType::Opaque, BlendRate::Partial, DrawOp::Alpha>, g, true, OVER, true, true);
    }
    RegisterDrawOps(std::make_index_sequence<14>{});
    // What users draw: sprite-like sources, unscaled, scaled up and scaled down.
    const struct {
        Geo g;
        int pct;
        const char* name;
    } sprite_geos[] = {{Geo::Unscaled, 100, "unscaled"},   {Geo::Nearest, 150, "nearest-x1.5"},
                       {Geo::Nearest, 50, "nearest-x0.5"}, {Geo::Nearest, 67, "nearest-x0.67"},
                       {Geo::Bilinear, 150, "bilinear-x1.5"}, {Geo::Bilinear, 50, "bilinear-x0.5"},
                       {Geo::Bilinear, 67, "bilinear-x0.67"}};
    for (const auto& sg : sprite_geos) {
        const std::string p = std::string("sprite/") + sg.name + "/";
        Register(p + "alpha-full-alpha", "OVER", &Ours<HandlingType::Alpha, BlendRate::Full, DrawOp::Alpha>, sg.g,
                 true, OVER, false, false, sg.pct, true);
        Register(p + "alpha-rate160-alpha", "OVER, solid mask",
                 &Ours<HandlingType::Alpha, BlendRate::Partial, DrawOp::Alpha>, sg.g, true, OVER, false, true, sg.pct,
                 true);
    }
    // Displacement (no pixman counterpart).
    for (auto [g, gn] : {std::pair{Geo::Unscaled, "unscaled"}, std::pair{Geo::Bilinear, "scaled-x1.5"}}) {
        const std::string p = std::string(gn) + "/";
        Register(p + "displacement-full", "no pixman op", &Ours<HandlingType::Displacement, BlendRate::Full, DrawOp::Alpha>,
                 g, false, 0, false, false);
        Register(p + "displacement-rate160", "no pixman op",
                 &Ours<HandlingType::Displacement, BlendRate::Partial, DrawOp::Alpha>, g, false, 0, false, false);
    }
    // Random alpha scaled down.
    for (const auto& sg : sprite_geos) {
        if (sg.pct >= 100)
            continue;
        const std::string p = std::string(sg.name) + "/";
        Register(p + "alpha-full-alpha", "OVER", &Ours<HandlingType::Alpha, BlendRate::Full, DrawOp::Alpha>, sg.g,
                 true, OVER, false, false, sg.pct, false);
    }
}

// Keeps each run's rate so the closing table can pair the two sides.
class TableReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> rate;
    std::set<std::string> medians;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            auto it = r.counters.find("MP/s");
            if (it == r.counters.end())
                continue;
            // With repetitions, the median stands for the case; the other aggregates are not rates.
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (r.run_type == Run::RT_Aggregate && !median)
                continue;
            std::string n = r.benchmark_name();
            const auto cut = n.find("/min_time:");
            if (cut != std::string::npos)
                n.erase(cut);
            if (median)
                medians.insert(n);
            else if (medians.count(n))
                continue;
            rate[n] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    RegisterAll();
    benchmark::Initialize(&argc, argv);
    TableReporter rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    std::printf("\n%-66s %10s %10s %7s\n", "case / sprite size", "ours MP/s", "pixman", "ratio");
    for (const Row& row : Rows()) {
        const auto o = rep.rate.find("ours/" + row.name.substr(0, row.name.find("  (")));
        if (o == rep.rate.end())
            continue;
        const auto p = row.pixman_name.empty() ? rep.rate.end() : rep.rate.find(row.pixman_name);
        if (p == rep.rate.end())
            std::printf("%-66s %10.1f %10s %7s\n", row.name.c_str(), o->second, "-", "-");
        else
            std::printf("%-66s %10.1f %10.1f %7.2f\n", row.name.c_str(), o->second, p->second, o->second / p->second);
    }
    benchmark::Shutdown();
    return 0;
}
