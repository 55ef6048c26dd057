// The overlay canvas over a QImage (Format_RGB32 or ARGB32). One-pixel lines are set pixel
// by pixel so that the pen modes and the left-out end pixel are exact. Wider solid pens
// along an axis fill a band with square ends, so closed outlines keep their corners; other
// wide lines go through QPainter with square caps and the matching raster operation.
#pragma once

#include "platform/canvas.h"

class QImage;

class TImageCanvas final : public TCanvas {
public:
    explicit TImageCanvas(QImage& image) : image_(image) {}

    void MoveTo(std::int32_t x, std::int32_t y) override;
    void LineTo(std::int32_t x, std::int32_t y) override;
    TPoint PenPos() const override { return pen_pos_; }
    void Polyline(std::span<const TPoint> points) override;
    void Ellipse(const TRect& box) override;
    void DrawFocusRect(const TRect& rect) override;

    // The pixel value the pen colour gives: TColor is red-low, pixels are blue-low.
    static std::uint32_t ColorToPixel(TColor color);

private:
    void Line(TPoint from, TPoint to);
    void Plot(std::int64_t x, std::int64_t y, std::uint32_t pixel, TPenMode mode);

    QImage& image_;
    TPoint pen_pos_;
};
