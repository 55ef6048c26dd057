// The overlay canvas the layers draw their editing feedback on. The editor implements it
// over a QImage; tests record the calls. Nothing here depends on Qt.
#pragma once

#include <cstdint>
#include <span>

#include "platform/types.h"

enum class TPenStyle : std::uint8_t {
    Solid,
    Dot,  // one pixel on, one pixel off
};

enum class TPenMode : std::uint8_t {
    Copy,    // the pixel becomes the pen colour
    Xor,     // the pixel becomes pixel XOR pen colour
    NotXor,  // the pixel becomes NOT (pixel XOR pen colour)
};

enum class TBrushStyle : std::uint8_t {
    Solid,
    Clear,  // no fill
};

struct TPen {
    TColor Color = 0;  // black
    std::int32_t Width = 1;
    TPenStyle Style = TPenStyle::Solid;
    TPenMode Mode = TPenMode::Copy;

    friend constexpr bool operator==(const TPen&, const TPen&) = default;
};

struct TBrush {
    TColor Color = 0xFFFFFF;  // white
    TBrushStyle Style = TBrushStyle::Solid;

    friend constexpr bool operator==(const TBrush&, const TBrush&) = default;
};

// Pen and brush are plain state: whoever draws sets them first, and they stay set
// afterwards. Every drawing call reads them at the time of the call.
class TCanvas {
public:
    TPen Pen;
    TBrush Brush;

    virtual ~TCanvas() = default;

    // Moves the pen position without drawing.
    virtual void MoveTo(std::int32_t x, std::int32_t y) = 0;
    // A line with the pen from the pen position to (x, y); the end pixel itself is left out,
    // so consecutive lines meet without drawing the joint twice. The pen position moves to (x, y).
    virtual void LineTo(std::int32_t x, std::int32_t y) = 0;
    virtual TPoint PenPos() const = 0;

    // Lines through the points in order, each leaving out its end pixel, as LineTo does.
    // The pen position is not changed.
    virtual void Polyline(std::span<const TPoint> points) = 0;

    // The ellipse inscribed in the box (right and bottom exclusive), filled with the brush
    // and outlined with the pen.
    virtual void Ellipse(const TRect& box) = 0;

    // The dotted focus frame of the rectangle, drawn by inverting pixels: drawing the same
    // rectangle twice restores them. Ignores the pen and the brush.
    virtual void DrawFocusRect(const TRect& rect) = 0;
};
