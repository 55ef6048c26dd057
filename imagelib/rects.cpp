#include "imagelib/rects.h"

#include <algorithm>
#include <cstddef>

#include "platform/narrowing.h"

namespace quill {

namespace {

struct Rect64 {
    std::int64_t left, top, right, bottom;
    explicit Rect64(const TRect& r) : left(r.Left), top(r.Top), right(r.Right), bottom(r.Bottom) {}
    bool empty() const { return right - left <= 0 || bottom - top <= 0; }
    bool inside(std::int64_t w, std::int64_t h) const {
        return left >= 0 && top >= 0 && right <= w && bottom <= h;
    }
    void store(TRect& r) const {
        r = TRect(saturate_cast<std::int32_t>(left), saturate_cast<std::int32_t>(top),
                  saturate_cast<std::int32_t>(right), saturate_cast<std::int32_t>(bottom));
    }
};

// Rows that can really be addressed: a detached image keeps its size but has no rows.
std::int32_t addressable_height(const image32& img) {
    return std::int32_t(std::min<std::int64_t>(img.height, std::int64_t(img.rows.size())));
}

bool row_has_opaque(const std::uint32_t* row, std::int32_t width) {
    for (std::int32_t x = 0; x < width; ++x)
        if (row[x] >> 24)
            return true;
    return false;
}

}  // namespace

// Edges are moved in 64-bit. With sizes that are not negative, every distance that is
// multiplied is below 2^31 in magnitude and every extent below 2^32, so no product
// overflows; for rectangles whose 32-bit products fit, the results are unchanged.
bool ClipBlitRects(const image_size& destSize, const image_size& srcSize, TRect& dest, TRect& src) {
    if (destSize.width < 0 || destSize.height < 0 || srcSize.width < 0 || srcSize.height < 0)
        return false;
    const std::int64_t DW = destSize.width, DH = destSize.height;
    const std::int64_t SW = srcSize.width, SH = srcSize.height;

    if (src.Left >= SW || src.Top >= SH || src.Right <= 0 || src.Bottom <= 0)
        return false;
    if (dest.Left >= DW || dest.Top >= DH || dest.Right <= 0 || dest.Bottom <= 0)
        return false;

    Rect64 D(dest), S(src);
    // The unclipped extents drive every proportion below.
    const std::int64_t dw = D.right - D.left, dh = D.bottom - D.top;
    const std::int64_t sw = S.right - S.left, sh = S.bottom - S.top;

    // Each divisor is non-zero here: the edge tested lies outside while the opposite one
    // lies inside (guaranteed by the rejection above).
    if (D.left < 0) {
        S.left += (-D.left) * sw / dw;
        D.left = 0;
    }
    if (D.top < 0) {
        S.top += (-D.top) * sh / dh;
        D.top = 0;
    }
    if (D.right > DW) {
        S.right -= (D.right - DW) * sw / dw;
        D.right = DW;
    }
    if (D.bottom > DH) {
        S.bottom -= (D.bottom - DH) * sh / dh;
        D.bottom = DH;
    }

    if (S.left < 0) {
        D.left += (-S.left) * dw / sw;
        S.left = 0;
    }
    if (S.top < 0) {
        D.top += (-S.top) * dh / sh;
        S.top = 0;
    }
    if (S.right > SW) {
        D.right -= (S.right - SW) * dw / sw;
        S.right = SW;
    }
    if (S.bottom > SH) {
        D.bottom -= (S.bottom - SH) * dh / sh;
        S.bottom = SH;
    }

    D.store(dest);
    S.store(src);
    if (D.empty() || S.empty())
        return false;
    // The blits do no bounds tests of their own, so a rectangle that is not wholly inside
    // its image never leaves here as a blit.
    return D.inside(DW, DH) && S.inside(SW, SH);
}

void FlipRect(TRect& rect, std::uint8_t flags) {
    // Negated in 64-bit: the lowest 32-bit value has no opposite, so it saturates.
    if (flags & 1) {
        const std::int64_t left = rect.Left, right = rect.Right;
        rect.Left = saturate_cast<std::int32_t>(-right);
        rect.Right = saturate_cast<std::int32_t>(-left);
    }
    if (flags & 2) {
        const std::int64_t top = rect.Top, bottom = rect.Bottom;
        rect.Top = saturate_cast<std::int32_t>(-bottom);
        rect.Bottom = saturate_cast<std::int32_t>(-top);
    }
}

void OpaqueBounds(const image32& image, TRect& result) {
    const std::int32_t W = std::max<std::int32_t>(image.width, 0);
    const std::int32_t H = std::max<std::int32_t>(addressable_height(image), 0);
    const auto row = [&](std::int32_t y) { return image.rows[std::size_t(y)]; };
    const auto column_has_opaque = [&](std::int32_t x) {
        for (std::int32_t y = 0; y < H; ++y)
            if (row(y) && (row(y)[x] >> 24))
                return true;
        return false;
    };
    result = TRect(0, 0, W, H);
    for (std::int32_t y = 0; y < H; ++y) {
        if (row(y) && row_has_opaque(row(y), W))
            break;
        result.Top = y;
    }
    for (std::int32_t y = H - 1; y >= 0; --y) {
        if (row(y) && row_has_opaque(row(y), W))
            break;
        result.Bottom = y;
    }
    for (std::int32_t x = 0; x < W; ++x) {
        if (column_has_opaque(x))
            break;
        result.Left = x;
    }
    for (std::int32_t x = W - 1; x >= 0; --x) {
        if (column_has_opaque(x))
            break;
        result.Right = x;
    }
}

void CopyRectFlipped(image32& dest, const TRect& destRect, const image32& src, const TRect& srcRect,
                     std::uint8_t flags) {
    TRect D = destRect, S = srcRect;
    if (!ClipBlitRects(image_size(dest.width, addressable_height(dest)),
                       image_size(src.width, addressable_height(src)), D, S))
        return;
    // Rectangles of different sizes are outside the contract; copying only the common
    // part keeps every access inside both rectangles.
    const std::int32_t w = std::int32_t(std::min(D.Width(), S.Width()));
    const std::int32_t h = std::int32_t(std::min(D.Height(), S.Height()));
    const bool hflip = flags & 1, vflip = flags & 2;
    const std::int32_t x_start = hflip ? S.Right - 1 : S.Left;
    const std::int32_t x_step = hflip ? -1 : 1;
    std::int32_t sy = vflip ? S.Bottom - 1 : S.Top;
    const std::int32_t y_step = vflip ? -1 : 1;
    for (std::int32_t i = 0; i < h; ++i, sy += y_step) {
        const std::uint32_t* in = src.rows[std::size_t(sy)];
        std::uint32_t* out = dest.rows[std::size_t(D.Top + i)] + D.Left;
        std::int32_t sx = x_start;
        for (std::int32_t x = 0; x < w; ++x, sx += x_step)
            out[x] = in[sx];
    }
}

}  // namespace quill
