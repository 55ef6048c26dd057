// What the layer tree hands down while drawing one frame.
#pragma once

#include <cstdint>

struct RenderState {
    std::uint8_t alpha = 255;  // multiplied down by each animation's opacity
    std::int8_t zoom = 1;      // integer view scale applied to every coordinate
    std::uint8_t flips = 0;    // bit 0 horizontal, bit 1 vertical

    RenderState() = default;
    RenderState(std::uint8_t a, int z, std::uint8_t f) : alpha(a), zoom(ClampZoom(z)), flips(f) {}

    // A wider zoom is clamped into -127..127.
    static constexpr std::int8_t ClampZoom(int z) {
        return std::int8_t(z > 127 ? 127 : z < -127 ? -127 : z);
    }
};
