// Grid snapping and the direction codes of the canvas tools. Plain arithmetic: the mouse
// tools, the overlay's drag feedback and the drops share it.
#pragma once

#include <cstdint>

#include "platform/types.h"

// Edge bits of a scale drag, and the mark of a whole-sprite drag.
enum THandleBits : int {
    kHandleLeft = 1,
    kHandleTop = 2,
    kHandleRight = 4,
    kHandleBottom = 8,
    kHandleWhole = 0x8000,
};

// What adds to v to reach a multiple of grid: a value at or above zero goes to the nearest
// multiple (a tie goes down), a negative one to the multiple toward zero. 0 for grid 1.
std::int64_t GridCorrection(std::int64_t v, std::int32_t grid);

// Each coordinate by its own correction (saturated at the ends of the range).
TPoint SnapPoint(const TPoint& p, std::int32_t grid);

// The rectangle moved as a whole: per axis the smaller of its two edge corrections, the
// right or bottom edge's on a tie.
TRect SnapRect(const TRect& r, std::int32_t grid);

// The rectangle moved by (dx, dy), saturated.
TRect OffsetRect(const TRect& r, std::int64_t dx, std::int64_t dy);

// Edge bits of the direction from c to p: a side within 20 degrees of an axis, else a corner.
int DragDirection(const TPoint& p, const TPoint& c);

// Edge bits of an angle (radians, y downward): eight sectors of 45 degrees centred on the
// multiples of 45 degrees, their boundaries belonging to the corners.
int AngleDirection(double angle);
