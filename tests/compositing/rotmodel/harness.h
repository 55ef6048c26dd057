// Test harness for the rotated blits: images with an untouched guard border around them,
// conversions to and from the reference model, and calls of every rotated instance by
// run-time values.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "compositing/pixel_ops.h"
#include "compositing/rotated/blit_rotated.h"
#include "compositing/samplers.h"
#include "imagelib/image.h"
#include "rot_model.h"

namespace rotharness {

// A w x h image whose rows lie inside a larger block; the border must never change.
class Guarded {
public:
    // Fills the whole (w + 2·guard) x (h + 2·guard) block with words from a generator seeded by
    // seed, then gives image row y the address of block row y + guard at column guard, so the
    // image's pixels are the block's interior and start out random too. With w = 3, h = 2 and
    // guard 4 the block is 11 x 10 words, 6 of them interior.
    Guarded(int w, int h, std::uint32_t seed, int guard = 4)
        : w_(w), h_(h), g_(guard), stride_(w + 2 * guard), block_(std::size_t(w + 2 * guard) * (h + 2 * guard)) {
        std::mt19937 rng(seed);
        for (auto& p : block_) p = rng();
        image.wrap(w, h);
        for (int y = 0; y < h; ++y) image.set_row(&block_[std::size_t(y + g_) * stride_ + g_], y);
        // The snapshot is taken after the fill, so it holds the interior as well; GuardIntact
        // compares only the border against it, and blits may change the interior freely.
        guardCopy_ = block_;
    }
    // Copying is disabled because image holds addresses inside this object's block_.
    Guarded(const Guarded&) = delete;

    // Reads the interior row by row through image.rows into a model image of the same size.
    rotmodel::Img Model() const {
        rotmodel::Img m(w_, h_);
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) m.at(x, y) = image.rows[std::size_t(y)][x];
        return m;
    }
    // Writes the interior from m, which must be at least w_ x h_ because the model's at does no
    // bounds check.
    void Set(const rotmodel::Img& m) {
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) image.rows[std::size_t(y)][x] = m.at(x, y);
    }
    void Fill(std::uint32_t v) { image.fill(v); }
    // Walks every word of the block, skips the interior and returns false at the first border word
    // that differs from the snapshot.
    bool GuardIntact() const {
        for (int y = 0; y < h_ + 2 * g_; ++y)
            for (int x = 0; x < stride_; ++x) {
                const bool inside = x >= g_ && x < g_ + w_ && y >= g_ && y < g_ + h_;
                const std::size_t i = std::size_t(y) * stride_ + x;
                if (!inside && block_[i] != guardCopy_[i]) return false;
            }
        return true;
    }

    quill::image32 image;

private:
    // stride_ is the block's row length in words, used both to place the image rows and to index
    // the guard check.
    int w_, h_, g_, stride_;
    std::vector<std::uint32_t> block_, guardCopy_;
};

// Each pixel takes two draws, the colour word and a pick in 0..3: pick 0 (or opaqueOnly) forces
// alpha 255, pick 1 clears alpha to 0, picks 2 and 3 keep the random alpha. The same seed always
// gives the same image.
inline void FillRandom(quill::image32& img, std::uint32_t seed, bool opaqueOnly = false) {
    std::mt19937 rng(seed);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            std::uint32_t p = rng();
            // Plenty of the alpha values that matter: 0, 255 and everything between.
            const std::uint32_t pick = rng() % 4;
            if (opaqueOnly || pick == 0) p |= 0xFF000000u;
            else if (pick == 1) p &= 0x00FFFFFFu;
            img.rows[std::size_t(y)][x] = p;
        }
}

// A disc with an antialiased rim on a transparent ground, random colours: long fully
// transparent and fully opaque runs, as sprites have.
inline void FillSprite(quill::image32& img, std::uint32_t seed) {
    std::mt19937 rng(seed);
    // The disc is centred in the image, with a radius of 0.45 of the shorter side.
    const double cx = img.width / 2.0, cy = img.height / 2.0, r = 0.45 * (img.width < img.height ? img.width : img.height);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            // Alpha rises by 120 per pixel of depth inside the rim and is truncated into 0..255: a
            // pixel centre half a pixel inside gets 60, and anything deeper than about 2.1 pixels
            // gets 255.
            const double a = (r - std::sqrt(dx * dx + dy * dy)) * 120.0;
            const std::uint32_t alpha = a <= 0.0 ? 0u : a >= 255.0 ? 255u : std::uint32_t(a);
            img.rows[std::size_t(y)][x] = (rng() & 0x00FFFFFFu) | (alpha << 24);
        }
}

inline rotmodel::Img ToModel(const quill::image32& img) {
    rotmodel::Img m(img.width, img.height);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) m.at(x, y) = img.rows[std::size_t(y)][x];
    return m;
}

// Copies the library rectangle's edges in the order left, top, right, bottom.
inline rotmodel::Rect R(const TRect& r) { return {r.Left, r.Top, r.Right, r.Bottom}; }

// ---- every rotated instance by run-time values ------------------------------------------
struct RotArgs {
    quill::image32& target;
    const TRect& dest;
    const quill::image32& source;
    const TRect& src;
    std::uint8_t flips;
    const TPoint& pivot;
    double angle;
    std::uint8_t rate;
};

// The sampler is built from both source and target, and the operator from the rate; the blit's
// bool result is returned unchanged.
template <class Op, class Sampler>
bool Call(const RotArgs& a) {
    const Sampler sampler(a.source, a.target);
    return BlitRotated(a.target, a.dest, a.source, a.src, a.flips, a.pivot, a.angle, Op(a.rate), BlitTag(), sampler);
}

// The fold expands one test per index in I. Only the index equal to drawop makes a call; a drawop
// outside the sequence makes none, and false is returned.
template <HandlingType H, BlendRate R, class Sampler, std::size_t... I>
bool CallOp(const RotArgs& a, int drawop, std::index_sequence<I...>) {
    bool result = false;
    ((drawop == int(I) ? (result = Call<PixelOp<H, R, DrawOp(I)>, Sampler>(a), 0) : 0), ...);
    return result;
}

// handling as in rotmodel; sampling ignored for displacement (always the map's nearest texel).
inline bool CallRotated(const RotArgs& a, int handling, int drawop, rotmodel::Sampling sampling) {
    // The full rate is chosen only at 255, the same test as rotmodel::Op::full.
    const bool full = a.rate == 255;
    // Fourteen indices cover draw ops 0 to 13, the range the model's Blend handles.
    const auto seq = std::make_index_sequence<14>();
    const bool bil = sampling == rotmodel::kBilinear;
    switch (handling) {
    case rotmodel::kAlpha:
        if (bil)
            return full ? CallOp<HandlingType::Alpha, BlendRate::Full, BilinearSampler>(a, drawop, seq)
                        : CallOp<HandlingType::Alpha, BlendRate::Partial, BilinearSampler>(a, drawop, seq);
        return full ? CallOp<HandlingType::Alpha, BlendRate::Full, NearestSampler>(a, drawop, seq)
                    : CallOp<HandlingType::Alpha, BlendRate::Partial, NearestSampler>(a, drawop, seq);
    case rotmodel::kOpaque:
        if (bil)
            return full ? CallOp<HandlingType::Opaque, BlendRate::Full, BilinearSampler>(a, drawop, seq)
                        : CallOp<HandlingType::Opaque, BlendRate::Partial, BilinearSampler>(a, drawop, seq);
        return full ? CallOp<HandlingType::Opaque, BlendRate::Full, NearestSampler>(a, drawop, seq)
                    : CallOp<HandlingType::Opaque, BlendRate::Partial, NearestSampler>(a, drawop, seq);
    // Mask instances take no draw op, so drawop is ignored here.
    case rotmodel::kMask:
        if (bil)
            return full ? Call<PixelOp<HandlingType::Mask, BlendRate::Full>, BilinearSampler>(a)
                        : Call<PixelOp<HandlingType::Mask, BlendRate::Partial>, BilinearSampler>(a);
        return full ? Call<PixelOp<HandlingType::Mask, BlendRate::Full>, NearestSampler>(a)
                    : Call<PixelOp<HandlingType::Mask, BlendRate::Partial>, NearestSampler>(a);
    // Any handling other than 0, 1 or 2 lands here and always uses DisplacementSampler16, whatever
    // sampling asks for.
    default:
        return full ? Call<PixelOp<HandlingType::Displacement, BlendRate::Full>, DisplacementSampler16>(a)
                    : Call<PixelOp<HandlingType::Displacement, BlendRate::Partial>, DisplacementSampler16>(a);
    }
}

}  // namespace rotharness
