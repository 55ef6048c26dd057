/*
 * Draws the overlay canvas operations onto a QImage held by reference. MoveTo and LineTo keep a
 * pen position, Polyline joins consecutive points, and all three go through Line, which chooses
 * between per-pixel Bresenham, a clipped band fill and QPainter. Plot clips to the image and
 * applies the pen mode to the colour bits while keeping the pixel opaque. DrawFocusRect relies on
 * Xor, so two identical calls cancel out.
 */
#include "editor/image_canvas.h"

#include <QImage>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cstdlib>

// Example: red 0x12, green 0x34 and blue 0x56 give the pixel 0xFF123456, always fully opaque.
std::uint32_t TImageCanvas::ColorToPixel(TColor color) {
    return 0xFF000000u | (std::uint32_t(GetRValue(color)) << 16) |
           (std::uint32_t(GetGValue(color)) << 8) | GetBValue(color);
}

void TImageCanvas::MoveTo(std::int32_t x, std::int32_t y) { pen_pos_ = TPoint(x, y); }

void TImageCanvas::LineTo(std::int32_t x, std::int32_t y) {
    Line(pen_pos_, TPoint(x, y));
    pen_pos_ = TPoint(x, y);
}

// Fewer than two points draw nothing; each segment leaves out its end point, which the next
// segment draws as its start, so only the last point stays undrawn.
void TImageCanvas::Polyline(std::span<const TPoint> points) {
    for (std::size_t i = 1; i < points.size(); ++i)
        Line(points[i - 1], points[i]);
}

void TImageCanvas::Plot(std::int64_t x, std::int64_t y, std::uint32_t pixel, TPenMode mode) {
    if (x < 0 || y < 0 || x >= image_.width() || y >= image_.height())
        return;
    auto* row = reinterpret_cast<std::uint32_t*>(image_.scanLine(int(y)));
    std::uint32_t& d = row[x];
    switch (mode) {
    case TPenMode::Copy: d = pixel; break;
    case TPenMode::Xor: d = 0xFF000000u | ((d ^ pixel) & 0x00FFFFFFu); break;
    case TPenMode::NotXor: d = 0xFF000000u | (~(d ^ pixel) & 0x00FFFFFFu); break;
    }
}

void TImageCanvas::Line(TPoint from, TPoint to) {
    if (from == to)
        return;
    const std::uint32_t pixel = ColorToPixel(Pen.Color);
    const std::int64_t span = std::max(std::llabs(std::int64_t(to.X) - from.X),
                                       std::llabs(std::int64_t(to.Y) - from.Y));
    // Lines far longer than any canvas go to QPainter, which clips before it steps.
    if (Pen.Width <= 1 && span <= 65536) {
        // Bresenham from the start point up to, not including, the end point.
        std::int64_t x = from.X, y = from.Y;
        // Example: from (0,0) to (3,1) gives dx 3, dy -1, err 2 and limit 3, plotting (0,0), (1,0)
        // and (2,1) while (3,1) is left out.
        const std::int64_t dx = std::llabs(std::int64_t(to.X) - from.X);
        const std::int64_t dy = -std::llabs(std::int64_t(to.Y) - from.Y);
        const int sx = from.X < to.X ? 1 : -1;
        const int sy = from.Y < to.Y ? 1 : -1;
        std::int64_t err = dx + dy;
        std::int64_t step = 0;
        // Never more steps than the longer side, and none far outside the image.
        const std::int64_t limit = std::max(dx, -dy);
        for (std::int64_t n = 0; n < limit; ++n, ++step) {
            if (Pen.Style == TPenStyle::Solid || (step & 1) == 0)
                Plot(x, y, pixel, Pen.Mode);
            const std::int64_t e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y += sy;
            }
        }
        return;
    }
    if (Pen.Width > 1 && Pen.Style == TPenStyle::Solid && (from.X == to.X || from.Y == to.Y)) {
        // A solid band Width pixels across, from one pixel before the start to one past the end
        // on the half-width's terms (a square cap), so that outlines close at their corners.
        const std::int64_t before = (Pen.Width - 1) / 2, after = Pen.Width - 1 - before;
        const std::int64_t x0 = std::min(from.X, to.X) - before, x1 = std::max(from.X, to.X) + after;
        const std::int64_t y0 = std::min(from.Y, to.Y) - before, y1 = std::max(from.Y, to.Y) + after;
        const std::int64_t cx0 = std::max<std::int64_t>(x0, 0), cx1 = std::min<std::int64_t>(x1, image_.width() - 1);
        const std::int64_t cy0 = std::max<std::int64_t>(y0, 0), cy1 = std::min<std::int64_t>(y1, image_.height() - 1);
        for (std::int64_t y = cy0; y <= cy1; ++y)
            for (std::int64_t x = cx0; x <= cx1; ++x)
                Plot(x, y, pixel, Pen.Mode);
        return;
    }
    QPainter painter(&image_);
    // A wide pen gets a square cap and a one-pixel pen a flat one; the half-pixel offsets put the
    // line through pixel centres.
    QPen pen(QColor::fromRgb(pixel), Pen.Width, Pen.Style == TPenStyle::Dot ? Qt::DotLine : Qt::SolidLine,
             Pen.Width > 1 ? Qt::SquareCap : Qt::FlatCap, Qt::MiterJoin);
    painter.setPen(pen);
    if (Pen.Mode == TPenMode::Xor)
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    else if (Pen.Mode == TPenMode::NotXor)
        painter.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
    painter.drawLine(QPointF(from.X + 0.5, from.Y + 0.5), QPointF(to.X + 0.5, to.Y + 0.5));
}

void TImageCanvas::Ellipse(const TRect& box) {
    if (box.Width() <= 1 || box.Height() <= 1)
        return;
    QPainter painter(&image_);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(QColor::fromRgb(ColorToPixel(Pen.Color)), std::max(1, Pen.Width)));
    if (Brush.Style == TBrushStyle::Solid)
        painter.setBrush(QColor::fromRgb(ColorToPixel(Brush.Color)));
    else
        painter.setBrush(Qt::NoBrush);
    // The width and height are one less than the box's, so the outline's centre line runs from
    // Left to Right-1 and from Top to Bottom-1.
    painter.drawEllipse(QRectF(box.Left, box.Top, double(box.Width() - 1), double(box.Height() - 1)));
}

void TImageCanvas::DrawFocusRect(const TRect& rect) {
    if (rect.IsEmpty())
        return;
    // Every frame pixel is visited once, so a second call restores the first.
    const std::int64_t l = rect.Left, t = rect.Top, r = std::int64_t(rect.Right) - 1,
                       b = std::int64_t(rect.Bottom) - 1;
    // The horizontal edges span l to r, while the vertical edges cover only the rows strictly
    // between t and b, so no corner is toggled twice. Clamping to -1 and the image size keeps the
    // loops short, and Plot drops the pixels that fall off the image.
    const std::int64_t x0 = std::max<std::int64_t>(l, -1), x1 = std::min<std::int64_t>(r, image_.width());
    const std::int64_t y0 = std::max<std::int64_t>(t + 1, -1),
                       y1 = std::min<std::int64_t>(b - 1, image_.height());
    auto dot = [&](std::int64_t x, std::int64_t y) {
        if (((x - l) + (y - t)) % 2 == 0)
            Plot(x, y, 0xFFFFFFu, TPenMode::Xor);
    };
    for (std::int64_t x = x0; x <= x1; ++x) {
        dot(x, t);
        // A one-row or one-column rectangle skips the second edge, which would toggle the same
        // pixels back.
        if (b != t)
            dot(x, b);
    }
    for (std::int64_t y = y0; y <= y1; ++y) {
        dot(l, y);
        if (r != l)
            dot(r, y);
    }
}
