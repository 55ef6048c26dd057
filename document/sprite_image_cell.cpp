/*
 * Builds image-cell layers, copies them and checks their cell number against the texture's cells.
 * The texture pointer is shared, so a clone shows the same texture.
 */
#include "document/sprite_image_cell.h"

CSpriteImageCell::CSpriteImageCell(std::int32_t startFrame, const TRect& rect, CImageCell* tex,
                                   std::int32_t cellNumber)
    : CSpriteBase(startFrame, rect), texture(tex), cell(cellNumber) {}

CSpriteImageCell::CSpriteImageCell(std::int32_t startFrame, const TRect& rect, CImageCell* tex,
                                   std::int32_t cellNumber, std::uint32_t givenId)
    : CSpriteBase(startFrame, rect, givenId), texture(tex), cell(cellNumber) {}

std::unique_ptr<CSpriteBase> CSpriteImageCell::Clone() const {
    // Only texture and cell are taken from this object here; the base state follows through
    // CopyBaseTo.
    auto copy = std::make_unique<CSpriteImageCell>(0, TRect(0, 0, 10, 10), texture, cell);
    CopyBaseTo(*copy);
    return copy;
}

bool CSpriteImageCell::HasCell() const {
    return texture && FindCellByIndex(texture->cells, cell) != texture->cells.cells.end();
}
