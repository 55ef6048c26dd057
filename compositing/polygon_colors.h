// The four corner colours of a coloured polygon.
#pragma once

#include <cstdint>

// Pixel layout 0xAARRGGBB; the order is top-left, top-right, bottom-left, bottom-right.
struct PolygonColors {
    std::uint32_t tl = 0xFFFFFFFFu;
    std::uint32_t tr = 0xFFFFFFFFu;
    std::uint32_t bl = 0xFFFFFFFFu;
    std::uint32_t br = 0xFFFFFFFFu;

    constexpr PolygonColors() = default;
    constexpr PolygonColors(std::uint32_t tl_, std::uint32_t tr_, std::uint32_t bl_, std::uint32_t br_)
        : tl(tl_), tr(tr_), bl(bl_), br(br_) {}

    friend constexpr bool operator==(const PolygonColors&, const PolygonColors&) = default;
};
