/*
 * Snapping and handle-direction helpers. GridCorrection gives the offset from a coordinate to a
 * nearby grid line. SnapPoint applies it to each axis, and SnapRect moves a whole rectangle by the
 * smaller correction of its two edges, keeping its size. DragDirection and AngleDirection map a
 * drag vector or an angle to handle bits.
 */
#include "editor/canvas_snap.h"

#include <cmath>
#include <cstdlib>

#include "platform/narrowing.h"

std::int64_t GridCorrection(std::int64_t v, std::int32_t grid) {
    if (grid <= 1)
        return 0;
    const std::int64_t r = v % grid;  // the sign of v
    // For grid 8: v 13 has remainder 5 > 4 and gets +3, giving 16; v 12 has remainder 4, which is
    // not > 4, so it gets -4, giving 8.
    return r > grid / 2 ? grid - r : -r;
}

TPoint SnapPoint(const TPoint& p, std::int32_t grid) {
    return TPoint(saturate_cast<std::int32_t>(p.X + GridCorrection(p.X, grid)),
                  saturate_cast<std::int32_t>(p.Y + GridCorrection(p.Y, grid)));
}

namespace {
std::int64_t Smaller(std::int64_t first, std::int64_t second) {
    // On equal magnitudes the second argument, the right or bottom edge's correction, wins.
    return std::llabs(first) < std::llabs(second) ? first : second;
}
}  // namespace

TRect SnapRect(const TRect& r, std::int32_t grid) {
    // For example, Left 5, Right 29 and grid 16 give corrections -5 and +3; the smaller is +3, so
    // the rectangle moves to 8..32.
    const std::int64_t dx = Smaller(GridCorrection(r.Left, grid), GridCorrection(r.Right, grid));
    const std::int64_t dy = Smaller(GridCorrection(r.Top, grid), GridCorrection(r.Bottom, grid));
    return OffsetRect(r, dx, dy);
}

TRect OffsetRect(const TRect& r, std::int64_t dx, std::int64_t dy) {
    return TRect(saturate_cast<std::int32_t>(r.Left + dx), saturate_cast<std::int32_t>(r.Top + dy),
                 saturate_cast<std::int32_t>(r.Right + dx), saturate_cast<std::int32_t>(r.Bottom + dy));
}

int DragDirection(const TPoint& p, const TPoint& c) {
    const std::int64_t dx = std::llabs(std::int64_t(p.X) - c.X);
    const std::int64_t dy = std::llabs(std::int64_t(p.Y) - c.Y);
    // A drag within 20 degrees of an axis counts as a single side; any steeper drag gives a
    // corner.
    const double t = std::tan(0.3490658503988659);  // 20 degrees
    const bool below = p.Y > c.Y, right = p.X > c.X;
    if (dx == 0)
        return below ? kHandleBottom : kHandleTop;
    if (dy == 0)
        return right ? kHandleRight : kHandleLeft;
    if (dy > dx) {
        if (double(dx) / double(dy) < t)
            return below ? kHandleBottom : kHandleTop;
    } else if (double(dy) / double(dx) < t) {
        return right ? kHandleRight : kHandleLeft;
    }
    if (below)
        return right ? kHandleRight | kHandleBottom : kHandleLeft | kHandleBottom;
    return right ? kHandleRight | kHandleTop : kHandleLeft | kHandleTop;
}

int AngleDirection(double angle) {
    const double pi = 3.14159265358979323846;
    // Normalises the angle to [0, 2π) for inputs above -2π. Eight sectors π/4 wide are centred on
    // the directions, with π/2 mapped to the bottom.
    const double a = std::fmod(angle + 2 * pi, 2 * pi);
    if (a < pi / 8 || a > 15 * pi / 8)
        return kHandleRight;
    if (a <= 3 * pi / 8)
        return kHandleRight | kHandleBottom;
    if (a < 5 * pi / 8)
        return kHandleBottom;
    if (a <= 7 * pi / 8)
        return kHandleLeft | kHandleBottom;
    if (a < 9 * pi / 8)
        return kHandleLeft;
    if (a <= 11 * pi / 8)
        return kHandleLeft | kHandleTop;
    if (a < 13 * pi / 8)
        return kHandleTop;
    return kHandleRight | kHandleTop;
}
