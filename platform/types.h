// The rectangle, point and colour values that the document, the compositing and the
// editor pass between them, kept free of Qt so the non-editor code builds without it.
#pragma once

#include <cstdint>

// Right and bottom are exclusive (one past the last column and row).
struct TRect {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;

    constexpr TRect() = default;
    constexpr TRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom)
        : Left(left), Top(top), Right(right), Bottom(bottom) {}

    // 64-bit so that rectangles from files never overflow here.
    constexpr std::int64_t Width() const { return std::int64_t(Right) - Left; }
    constexpr std::int64_t Height() const { return std::int64_t(Bottom) - Top; }
    constexpr bool IsEmpty() const { return Right <= Left || Bottom <= Top; }

    friend constexpr bool operator==(const TRect&, const TRect&) = default;
};

struct TPoint {
    std::int32_t X = 0;
    std::int32_t Y = 0;

    constexpr TPoint() = default;
    constexpr TPoint(std::int32_t x, std::int32_t y) : X(x), Y(y) {}

    friend constexpr bool operator==(const TPoint&, const TPoint&) = default;
};

// 0x00BBGGRR: red in the lowest byte, unlike pixels.
using TColor = std::uint32_t;

constexpr TColor RGBToColor(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return TColor(r) | (TColor(g) << 8) | (TColor(b) << 16);
}
constexpr std::uint8_t GetRValue(TColor c) { return std::uint8_t(c & 0xFF); }
constexpr std::uint8_t GetGValue(TColor c) { return std::uint8_t((c >> 8) & 0xFF); }
constexpr std::uint8_t GetBValue(TColor c) { return std::uint8_t((c >> 16) & 0xFF); }
