// The named colours of the overlay drawing, in TColor form (0x00BBGGRR), kept in one
// place so the document's editing feedback and the editor's guides and grid agree.
#pragma once

#include "platform/types.h"

namespace overlay_colors {

inline constexpr TColor kBlack = 0x000000;
inline constexpr TColor kRed = 0x0000FF;
inline constexpr TColor kYellow = 0x00FFFF;
inline constexpr TColor kSilver = 0xC0C0C0;
inline constexpr TColor kSkyBlue = 0xF0CAA6;
inline constexpr TColor kBlue = 0xFF0000;
inline constexpr TColor kWhite = 0xFFFFFF;

}  // namespace overlay_colors
