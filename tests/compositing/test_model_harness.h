// Bridges the scalar model and the library in the model tests: guarded images, and one
// runtime switch that reaches every blit instance by handling type, rate, draw op and
// geometry.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "compositing/blit.h"
#include "compositing/pixel_ops.h"
#include "compositing/samplers.h"
#include "imagelib/image.h"
#include "model/blits.h"
#include "model/ops.h"
#include "model/samplers.h"
#include "platform/types.h"

namespace mtest {

struct Rng {
    std::uint64_t s;
    explicit Rng(std::uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 1) {}
    std::uint32_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return std::uint32_t(s >> 11);
    }
    int range(int lo, int hi) { return lo + int(next() % std::uint32_t(hi - lo + 1)); }
};

// A w x h view (wrap + set_row) into a larger block; every pixel around it is a guard that
// no blit may touch. With reversed rows the view's row 0 is the block's lowest row, like a
// bottom-up bitmap, so code that assumes adjacent rows fails visibly.
class GuardedImage {
public:
    static constexpr int kGuard = 3;
    static constexpr std::uint32_t kGuardBase = 0x5A00C3E1u;

    GuardedImage(int w, int h, bool reversed_rows = false, int extra_stride = 5)
        : w_(w), h_(h), stride_(w + 2 * kGuard + extra_stride), reversed_(reversed_rows) {
        block_.resize(std::size_t(stride_) * std::size_t(h + 2 * kGuard));
        for (std::size_t i = 0; i < block_.size(); ++i)
            block_[i] = kGuardBase ^ std::uint32_t(i * 2654435761u);
        view_.wrap(w, h);
        for (int y = 0; y < h; ++y)
            view_.set_row(cell(0, y), y);
        guard_copy_ = block_;
    }

    quill::image32& image() { return view_; }
    const quill::image32& image() const { return view_; }
    int width() const { return w_; }
    int height() const { return h_; }

    void load(const model::Img& m) {
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x)
                *cell(x, y) = m.at(x, y);
        guard_copy_ = block_;
    }
    model::Img to_model() const {
        model::Img m(w_, h_);
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x)
                m.at(x, y) = *const_cast<GuardedImage*>(this)->cell(x, y);
        return m;
    }
    // The number of block pixels outside the view that changed since the last load.
    int guard_damage() const {
        int bad = 0;
        for (std::size_t i = 0; i < block_.size(); ++i) {
            const int row = int(i / std::size_t(stride_)), col = int(i % std::size_t(stride_));
            const bool inside = row >= kGuard && row < kGuard + h_ && col >= kGuard && col < kGuard + w_;
            if (!inside && block_[i] != guard_copy_[i])
                ++bad;
        }
        return bad;
    }

private:
    std::uint32_t* cell(int x, int y) {
        const int by = reversed_ ? (h_ - 1 - y) : y;
        return block_.data() + std::size_t(by + kGuard) * std::size_t(stride_) + std::size_t(x + kGuard);
    }
    int w_, h_, stride_;
    bool reversed_;
    std::vector<std::uint32_t> block_, guard_copy_;
    quill::image32 view_;
};

inline model::Img random_img(int w, int h, Rng& rng) {
    model::Img m(w, h);
    for (auto& p : m.px)
        p = rng.next();
    return m;
}

// What users draw: a disc (about half of the image fully transparent, most of the rest
// fully opaque, an antialiased rim) with a transparent hole, random colours throughout, so
// that the blits meet long transparent and opaque runs and every edge case between them.
inline std::uint32_t sprite_alpha(int x, int y, int w, int h) {
    const double cx = w / 2.0, cy = h / 2.0, r = 0.4 * (w < h ? w : h) + 1.0;
    const double dx = x + 0.5 - cx, dy = y + 0.5 - cy, dist = std::sqrt(dx * dx + dy * dy);
    const double hx = x + 0.5 - cx * 1.3, hy = y + 0.5 - cy * 0.8;
    if (hx * hx + hy * hy < r * r * 0.05)
        return 0;
    const double a = (r - dist) * 100.0;
    return a <= 0.0 ? 0u : a >= 255.0 ? 255u : std::uint32_t(a);
}

inline model::Img sprite_img(int w, int h, Rng& rng) {
    model::Img m(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            m.at(x, y) = (rng.next() & 0x00FFFFFFu) | (sprite_alpha(x, y, w, h) << 24);
    return m;
}

// Mostly sensible displacement map texels: small offsets, assorted fractions and strengths.
inline model::Img random_map(int w, int h, Rng& rng) {
    model::Img m(w, h);
    for (auto& p : m.px) {
        const int dx = 128 + rng.range(-6, 6), dy = 128 + rng.range(-6, 6);
        int blue = int(rng.next() & 0xFF);
        if (rng.range(0, 7) == 0)
            blue = 0xF1;  // long reach, clamped by the image edge
        const int a = rng.range(0, 3) == 0 ? 255 : int(rng.next() & 0xFF);
        p = model::pack(blue, dy, dx, a);
    }
    return m;
}

enum class Geo { Unscaled, Nearest, Bilinear };

inline model::Geometry to_model(Geo g) {
    switch (g) {
    case Geo::Unscaled: return model::Geometry::Unscaled;
    case Geo::Nearest: return model::Geometry::Nearest;
    case Geo::Bilinear: return model::Geometry::Bilinear;
    }
    return model::Geometry::Unscaled;
}

using BlitFn = void (*)(Geo, quill::image32&, const TRect&, const quill::image32&, const TRect&, std::uint8_t,
                        std::uint8_t);

template <HandlingType H, BlendRate R, DrawOp Op>
void call_blit(Geo g, quill::image32& t, const TRect& d, const quill::image32& s, const TRect& sr, std::uint8_t flips,
               std::uint8_t rate) {
    const PixelOp<H, R, Op> op(rate);
    if constexpr (H == HandlingType::Displacement) {
        if (g == Geo::Unscaled) {
            const DisplacementSampler ds(s, t);
            BlitUnscaledSampled(t, d, s, sr, flips, op, BlitTag(), ds);
        } else {
            const DisplacementSampler16 ds(s, t);
            BlitScaledSampled(t, d, s, sr, flips, op, BlitTag(), ds);
        }
    } else {
        switch (g) {
        case Geo::Unscaled: BlitUnscaled(t, d, s, sr, flips, op, BlitTag()); break;
        case Geo::Nearest: BlitScaled(t, d, s, sr, flips, op, BlitTag()); break;
        case Geo::Bilinear: {
            const BilinearSampler bs(s, t);
            BlitScaledSampled(t, d, s, sr, flips, op, BlitTag(), bs);
            break;
        }
        }
    }
}

template <HandlingType H, BlendRate R, std::size_t... I>
constexpr std::array<BlitFn, 14> op_row(std::index_sequence<I...>) {
    return {&call_blit<H, R, DrawOp(I)>...};
}

inline BlitFn blit_fn(const model::OpKind& o) {
    static const std::array<BlitFn, 14> ap = op_row<HandlingType::Alpha, BlendRate::Partial>(std::make_index_sequence<14>{});
    static const std::array<BlitFn, 14> af = op_row<HandlingType::Alpha, BlendRate::Full>(std::make_index_sequence<14>{});
    static const std::array<BlitFn, 14> op = op_row<HandlingType::Opaque, BlendRate::Partial>(std::make_index_sequence<14>{});
    static const std::array<BlitFn, 14> of = op_row<HandlingType::Opaque, BlendRate::Full>(std::make_index_sequence<14>{});
    switch (o.handling) {
    case model::Handling::Alpha: return o.full ? af[std::size_t(o.op)] : ap[std::size_t(o.op)];
    case model::Handling::Opaque: return o.full ? of[std::size_t(o.op)] : op[std::size_t(o.op)];
    case model::Handling::Mask:
        return o.full ? &call_blit<HandlingType::Mask, BlendRate::Full, DrawOp::Alpha>
                      : &call_blit<HandlingType::Mask, BlendRate::Partial, DrawOp::Alpha>;
    case model::Handling::Displacement:
        return o.full ? &call_blit<HandlingType::Displacement, BlendRate::Full, DrawOp::Alpha>
                      : &call_blit<HandlingType::Displacement, BlendRate::Partial, DrawOp::Alpha>;
    }
    return nullptr;
}

inline std::string describe(const model::OpKind& o) {
    static const char* const hn[] = {"alpha", "opaque", "mask", "displacement"};
    char buf[64];
    if (o.full)
        std::snprintf(buf, sizeof buf, "%s full op %d", hn[int(o.handling)], o.op);
    else
        std::snprintf(buf, sizeof buf, "%s rate %d op %d", hn[int(o.handling)], o.rate, o.op);
    return buf;
}

inline std::string describe(Geo g) {
    return g == Geo::Unscaled ? "unscaled" : g == Geo::Nearest ? "nearest" : "bilinear";
}

// Parameterised cases over the geometry print its name.
inline void PrintTo(Geo g, std::ostream* out) { *out << describe(g); }

inline std::string describe(const TRect& r) {
    char buf[80];
    std::snprintf(buf, sizeof buf, "(%d, %d, %d, %d)", int(r.Left), int(r.Top), int(r.Right), int(r.Bottom));
    return buf;
}

struct BlitCase {
    Geo geo;
    model::OpKind op;
    int dw, dh;      // target image
    TRect dest;
    int sw, sh;      // source image
    TRect src;
    int flips;
    bool reversed_rows = false;
    bool sprite = false;  // sprite-like source content in place of random pixels
};

// Runs one blit in the library and in the model on the same random images. Returns an
// empty string when they agree (or, where the model leaves the result open, when the
// library touched nothing outside the destination rectangle), else a description.
inline std::string run_case(const BlitCase& c, std::uint64_t seed) {
    Rng rng(seed);
    const model::Img dst0 = random_img(c.dw, c.dh, rng);
    const model::Img srcm = c.op.handling == model::Handling::Displacement ? random_map(c.sw, c.sh, rng)
                            : c.sprite ? sprite_img(c.sw, c.sh, rng)
                                       : random_img(c.sw, c.sh, rng);
    GuardedImage target(c.dw, c.dh, c.reversed_rows);
    GuardedImage source(c.sw, c.sh, !c.reversed_rows, 2);
    target.load(dst0);
    source.load(srcm);

    const TRect destArg = c.dest, srcArg = c.src;
    blit_fn(c.op)(c.geo, target.image(), destArg, source.image(), srcArg, std::uint8_t(c.flips),
                  std::uint8_t(c.op.rate));

    char head[120];
    std::snprintf(head, sizeof head, " target %dx%d dest %s source %dx%d src %s flips %d", c.dw, c.dh,
                  describe(c.dest).c_str(), c.sw, c.sh, describe(c.src).c_str(), c.flips);
    std::string where = describe(c.geo);
    where += ' ';
    where += describe(c.op);
    where += head;
    if (!(destArg == c.dest) || !(srcArg == c.src))
        return where + ": the caller's rectangles changed";
    if (int g = target.guard_damage())
        return where + ": " + std::to_string(g) + " guard pixels of the target changed";
    if (int g = source.guard_damage())
        return where + ": " + std::to_string(g) + " guard pixels of the source changed";
    if (!(source.to_model().px == srcm.px))
        return where + ": the source changed";

    model::Img expect = dst0;
    const model::Rect D{c.dest.Left, c.dest.Top, c.dest.Right, c.dest.Bottom};
    const model::Rect S{c.src.Left, c.src.Top, c.src.Right, c.src.Bottom};
    const model::Outcome out = model::blit(expect, D, srcm, S, c.flips, to_model(c.geo), c.op);
    const model::Img got = target.to_model();
    if (out == model::Outcome::NotExact) {
        for (int y = 0; y < c.dh; ++y)
            for (int x = 0; x < c.dw; ++x) {
                const bool in = x >= c.dest.Left && x < c.dest.Right && y >= c.dest.Top && y < c.dest.Bottom;
                if (!in && got.at(x, y) != dst0.at(x, y))
                    return where + ": wrote (" + std::to_string(x) + ", " + std::to_string(y) +
                           ") outside the destination rectangle";
            }
        return {};
    }
    for (int y = 0; y < c.dh; ++y)
        for (int x = 0; x < c.dw; ++x)
            if (got.at(x, y) != expect.at(x, y)) {
                char buf[160];
                std::snprintf(buf, sizeof buf, ": pixel (%d, %d) is %08X, expected %08X (was %08X)", x, y,
                              unsigned(got.at(x, y)), unsigned(expect.at(x, y)), unsigned(dst0.at(x, y)));
                return where + buf;
            }
    return {};
}

// Every operator the blits are instantiated with.
inline std::vector<model::OpKind> all_ops(int partial_rate) {
    std::vector<model::OpKind> v;
    for (int h = 0; h < 2; ++h)
        for (int full = 0; full < 2; ++full)
            for (int op = 0; op < 14; ++op)
                v.push_back({model::Handling(h), full != 0, full ? 255 : partial_rate, op});
    v.push_back({model::Handling::Mask, false, partial_rate, 0});
    v.push_back({model::Handling::Mask, true, 255, 0});
    return v;
}

}  // namespace mtest
