/*
 * Builds the four-corner-colour layer; a clone copies the colours and then the shared base data,
 * so it differs from the original only in its id.
 */
#include "document/sprite_colored_polygon.h"

CSpriteColoredPolygon::CSpriteColoredPolygon(std::int32_t startFrame, const TRect& rect)
    : CSpriteBase(startFrame, rect) {}

CSpriteColoredPolygon::CSpriteColoredPolygon(std::int32_t startFrame, const TRect& rect, std::uint32_t givenId)
    : CSpriteBase(startFrame, rect, givenId) {}

std::unique_ptr<CSpriteBase> CSpriteColoredPolygon::Clone() const {
    auto copy = std::make_unique<CSpriteColoredPolygon>(0, TRect(0, 0, 10, 10));
    copy->colors = colors;
    CopyBaseTo(*copy);
    return copy;
}
