// A layer that shows one cell of a loaded texture.
#pragma once

#include <cstdint>
#include <memory>

#include "document/sprite_base.h"
#include "document/texture_list.h"

class CSpriteImageCell : public CSpriteBase {
public:
    CImageCell* texture;  // not owned; may be null
    std::int32_t cell;    // a cell number within the texture's cells

    CSpriteImageCell(std::int32_t startFrame, const TRect& rect, CImageCell* texture, std::int32_t cell);
    CSpriteImageCell(std::int32_t startFrame, const TRect& rect, CImageCell* texture, std::int32_t cell,
                     std::uint32_t givenId);

    std::unique_ptr<CSpriteBase> Clone() const override;
    void Render(quill::image32& target, const TPoint& origin, std::int32_t frame,
                RenderState state) const override;
    std::int32_t GetKind() const override { return kSpriteImageCell; }
    bool IsLeaf() const override { return true; }
    void WriteXml(CSAMLWrite& writer) const override;

    // Draws with exactly one blit, chosen by handling type, rate, angle, size and filter.
    void Blit(quill::image32& target, const TRect& destRect, const quill::image32& source, const TRect& srcRect,
              std::uint8_t rate, double angle, std::uint8_t flips, const TPoint& pivot) const;

    // False without a texture; else whether its cells hold the number cell.
    bool HasCell() const;
};
