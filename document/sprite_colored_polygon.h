// A layer filled from four corner colours.
#pragma once

#include <cstdint>
#include <memory>

#include "compositing/polygon_colors.h"
#include "document/sprite_base.h"

class CSpriteColoredPolygon : public CSpriteBase {
public:
    PolygonColors colors;  // opaque white until changed

    CSpriteColoredPolygon(std::int32_t startFrame, const TRect& rect);
    CSpriteColoredPolygon(std::int32_t startFrame, const TRect& rect, std::uint32_t givenId);

    // The corner colours by name first, then the sprite properties.
    bool SetProperty(const std::string& propertyName, const std::string& value) override;
    std::unique_ptr<CSpriteBase> Clone() const override;
    void Render(quill::image32& target, const TPoint& origin, std::int32_t frame,
                RenderState state) const override;
    std::int32_t GetKind() const override { return kSpriteColoredPolygon; }
    bool IsLeaf() const override { return true; }
    void WriteXml(CSAMLWrite& writer) const override;
};
