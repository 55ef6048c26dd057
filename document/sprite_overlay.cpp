// Editing feedback drawn on the overlay canvas. An animation point p lands on the canvas
// point (p + origin) * zoom.
#include <cmath>

#include "compositing/quad.h"
#include "document/overlay_colors.h"
#include "document/sprite_base.h"
#include "platform/canvas.h"
#include "platform/narrowing.h"

namespace {

using overlay_colors::kBlack;
using overlay_colors::kRed;
using overlay_colors::kYellow;

// (v + origin) * zoom in 64 bits, saturated for the canvas.
std::int32_t ToCanvas(std::int64_t v, std::int32_t origin, std::int32_t zoom) {
    // Saturating first keeps the product inside 64 bits; for any zoom other than 0 a value
    // beyond the 32-bit range saturates the result the same way.
    const std::int64_t moved = saturate_cast<std::int32_t>(v + origin);
    // Example: v 10, origin -4 and zoom 3 give (10 - 4) * 3 = 18. A v + origin of 3000000000 first
    // becomes 2147483647, and any positive zoom keeps it there.
    return saturate_cast<std::int32_t>(moved * zoom);
}

// Nearest integer, halves away from zero; NaN and out-of-range values never reach a cast.
std::int32_t RoundHalfAway(double v) {
    // Example: 2.5 gives 3, -2.5 gives -3 and 2.49 gives 2.
    return v < 0.0 ? trunc_cast<std::int32_t>(v - 0.5) : trunc_cast<std::int32_t>(v + 0.5);
}

// The pivot position without saturation, as the rotate drag computes it.
void PivotPosition(const CSpriteBase& sprite, std::int32_t frame, std::int64_t& x, std::int64_t& y) {
    TRect r;
    sprite.GetRectAt(r, frame);
    TPoint offset;
    sprite.GetPivotAt(offset, frame);
    // The centre is widened before the pivot offset is added, so a centre near the 32-bit limit
    // plus a large offset does not wrap; ToCanvas saturates later.
    x = std::int64_t(HalfSum(r.Left, r.Right)) + offset.X;
    y = std::int64_t(HalfSum(r.Top, r.Bottom)) + offset.Y;
}

}  // namespace

void CSpriteBase::DrawFocusFrame(TCanvas* canvas, const TPoint& origin, std::int32_t frame, std::int32_t zoom,
                                 std::uint8_t flips) const {
    // Nothing is drawn where the state at the frame lacks kStateExists.
    if (!canvas || !(GetStateAt(frame) & kStateExists))
        return;
    TRect r;
    GetRectAt(r, frame);
    std::int64_t left = r.Left, top = r.Top, right = r.Right, bottom = r.Bottom;
    // Bit 1 mirrors about x = 0 by swapping and negating the edges, so Left 10, Right 30 becomes
    // Left -30, Right -10 and Left stays below Right. The 64-bit copies let -2147483648 be negated
    // without wrapping.
    if (flips & 1) {
        const std::int64_t l = left;
        left = -right;
        right = -l;
    }
    // Bit 2 mirrors the vertical edges about y = 0 in the same way.
    if (flips & 2) {
        const std::int64_t t = top;
        top = -bottom;
        bottom = -t;
    }
    // The frame is never rotated.
    canvas->DrawFocusRect(TRect(ToCanvas(left, origin.X, zoom), ToCanvas(top, origin.Y, zoom),
                                ToCanvas(right, origin.X, zoom), ToCanvas(bottom, origin.Y, zoom)));
}

void CSpriteBase::DrawPivotMark(TCanvas* canvas, const TPoint& origin, std::int32_t frame,
                                std::int32_t zoom) const {
    if (!canvas || !(GetStateAt(frame) & kStateExists))
        return;
    std::int64_t px, py;
    PivotPosition(*this, frame, px, py);
    // Kept in 64 bits so the five-pixel steps below cannot wrap at the canvas limits before they
    // are saturated.
    const std::int64_t x = ToCanvas(px, origin.X, zoom);
    const std::int64_t y = ToCanvas(py, origin.Y, zoom);
    canvas->Pen = TPen{kYellow, 2, TPenStyle::Solid, TPenMode::Copy};
    canvas->Brush = TBrush{kRed, TBrushStyle::Solid};
    // Ten by ten pixels at every zoom.
    canvas->Ellipse(TRect(saturate_cast<std::int32_t>(x - 5), saturate_cast<std::int32_t>(y - 5),
                          saturate_cast<std::int32_t>(x + 5), saturate_cast<std::int32_t>(y + 5)));
}

void CSpriteBase::DrawRotationGuide(TCanvas* canvas, const TPoint& origin, std::int32_t frame, std::int32_t zoom,
                                    const TPoint& press, const TPoint& current, double snapStep) const {
    if (!canvas)
        return;
    std::int64_t ppx, ppy;
    PivotPosition(*this, frame, ppx, ppy);
    double angle = GetAngleAt(frame);
    // The same turn as the rotate drag would store.
    if (current != press && !(current.X == ppx && current.Y == ppy)) {
        // The turn is the signed angle from press to current, seen from the pivot: atan2 of their
        // cross and dot products. It is skipped when the pointer has not moved or sits on the
        // pivot. Example: pivot (0, 0), press (10, 0) and current (0, 10) give cross 100, dot 0
        // and a turn of pi/2. A 32-bit point minus the 64-bit pivot, and the products of such
        // differences, can exceed 64 bits.
        const __int128 ax = press.X - ppx, ay = press.Y - ppy;
        const __int128 bx = current.X - ppx, by = current.Y - ppy;
        angle += std::atan2(double(ax * by - ay * bx), double(ax * bx + ay * by));
    }
    // The snap applies to the whole resulting angle, not to the turn alone.
    angle = SnapToStep(angle, snapStep);
    canvas->Pen = TPen{kBlack, 1, TPenStyle::Dot, TPenMode::Copy};
    // Drawn with no pivot shift and at the previewed angle instead of the keyed one.
    DrawOutlineAtAngle(canvas, origin, TPoint(0, 0), frame, zoom, angle);
}

void CSpriteBase::DrawOutline(TCanvas* canvas, const TPoint& origin, std::int32_t frame, std::int32_t zoom) const {
    DrawOutlineAtAngle(canvas, origin, TPoint(0, 0), frame, zoom, GetAngleAt(frame));
}

void CSpriteBase::DrawRectOutline(TCanvas* canvas, const TRect& rect, const TPoint& origin, std::int32_t frame,
                                  std::int32_t zoom) const {
    // Outlines a given rect instead of the layer's own, turned about that rect's centre plus the
    // layer's pivot.
    DrawRectAtAngle(canvas, rect, origin, TPoint(0, 0), frame, zoom, GetAngleAt(frame));
}

void CSpriteBase::DrawPivotMoveOutline(TCanvas* canvas, const TPoint& origin, const TPoint& pivotDelta,
                                       std::int32_t frame, std::int32_t zoom) const {
    // pivotDelta moves the centre of rotation, so a pivot drag can be previewed before it is
    // stored.
    DrawOutlineAtAngle(canvas, origin, pivotDelta, frame, zoom, GetAngleAt(frame));
}

void CSpriteBase::DrawOutlineAtAngle(TCanvas* canvas, const TPoint& origin, const TPoint& pivotDelta,
                                     std::int32_t frame, std::int32_t zoom, double angle) const {
    TRect r;
    GetRectAt(r, frame);
    DrawRectAtAngle(canvas, r, origin, pivotDelta, frame, zoom, angle);
}

void CSpriteBase::DrawRectAtAngle(TCanvas* canvas, const TRect& rect, const TPoint& origin,
                                  const TPoint& pivotDelta, std::int32_t frame, std::int32_t zoom,
                                  double angle) const {
    if (!canvas)
        return;
    // The exact half, not the truncated centre of the pivot position.
    TPoint pivot;
    GetPivotAt(pivot, frame);
    // Example: a rect 0..11 across, pivot X 2 and no delta put the centre at x 7.5.
    const DoublePoint c((double(rect.Left) + double(rect.Right)) * 0.5 + double(pivot.X) + double(pivotDelta.X),
                        (double(rect.Top) + double(rect.Bottom)) * 0.5 + double(pivot.Y) + double(pivotDelta.Y));
    // Corners are taken relative to the centre, in the order top-left, top-right, bottom-right,
    // bottom-left, so rotation is a plain turn about the origin.
    const DoublePoint corners[4] = {
        DoublePoint(double(rect.Left) - c.x, double(rect.Top) - c.y),
        DoublePoint(double(rect.Right) - c.x, double(rect.Top) - c.y),
        DoublePoint(double(rect.Right) - c.x, double(rect.Bottom) - c.y),
        DoublePoint(double(rect.Left) - c.x, double(rect.Bottom) - c.y),
    };
    const double cs = std::cos(angle);
    const double sn = std::sin(angle);
    TPoint points[4];
    for (int i = 0; i < 4; ++i) {
        const DoublePoint& p = corners[i];
        // Angle 0 only moves the corners back. Otherwise each corner is turned: (-5.5, -3) at pi/2
        // becomes (3, -5.5) before the centre is added back.
        DoublePoint q = angle == 0.0 ? DoublePoint(p.x + c.x, p.y + c.y)
                                     : DoublePoint(p.x * cs - p.y * sn + c.x, p.x * sn + p.y * cs + c.y);
        // The same mapping as ToCanvas, (q + origin) * zoom, but in doubles and then rounded half
        // away from zero.
        q = DoublePoint((q.x + double(origin.X)) * double(zoom), (q.y + double(origin.Y)) * double(zoom));
        points[i] = TPoint(RoundHalfAway(q.x), RoundHalfAway(q.y));
    }
    // A closed path: start at the first corner, draw lines to the other three, then return to the
    // first.
    canvas->MoveTo(points[0].X, points[0].Y);
    for (int i = 1; i < 4; ++i)
        canvas->LineTo(points[i].X, points[i].Y);
    canvas->LineTo(points[0].X, points[0].Y);
}
