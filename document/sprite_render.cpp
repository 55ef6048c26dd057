// Drawing of the leaf layers into a 32-bit image.
#include "compositing/dispatch.h"
#include "compositing/polygon.h"
#include "document/sprite_colored_polygon.h"
#include "document/sprite_image_cell.h"

namespace {

constexpr std::int32_t kDrawable = 1 | 2;  // exists at the frame and its key is visible

}  // namespace

void CSpriteImageCell::Render(quill::image32& target, const TPoint& origin, std::int32_t frame,
                              RenderState state) const {
    // Both bits are needed: a layer that exists but whose key is hidden draws nothing.
    if ((GetStateAt(frame) & kDrawable) != kDrawable)
        return;
    if (texture == nullptr || !IsVisible())
        return;
    // Only a 32-bit decoded image is drawn; a texture without one draws nothing.
    if (!texture->image || !texture->image->image)
        return;
    const auto found = FindCellByIndex(texture->cells, cell);
    if (found == texture->cells.cells.end())
        return;
    const TRect srcRect = *found;
    // A cell with no width or height, such as the (0, 0, 0, 0) cell of a missing texture, draws
    // nothing.
    if (srcRect.Right == srcRect.Left || srcRect.Bottom == srcRect.Top)
        return;
    const std::uint8_t rate = EffectiveRate(GetAlphaAt(frame), state.alpha);
    // The key's alpha is combined with the state's alpha; a combined rate of 0 skips all further
    // work.
    if (rate == 0)
        return;

    TRect keyRect;
    GetRectAt(keyRect, frame);
    const TRect dest = LayerDestRect(keyRect, state.flips, origin, state.zoom);
    // The key's flips are XORed with the state's, so a horizontal flip in both cancels: 1 ^ 1
    // gives 0.
    const std::uint8_t flips =
        std::uint8_t(((keys.IsHFlipAt(frame) ? 1 : 0) | (keys.IsVFlipAt(frame) ? 2 : 0)) ^ state.flips);
    TPoint pivot;
    GetPivotAt(pivot, frame);
    // The pivot is scaled by the zoom to match the destination rect.
    Blit(target, dest, *texture->image->image, srcRect, rate, GetAngleAt(frame), flips,
         ZoomPoint(pivot, state.zoom));
}

void CSpriteImageCell::Blit(quill::image32& target, const TRect& destRect, const quill::image32& source,
                            const TRect& srcRect, std::uint8_t rate, double angle, std::uint8_t flips,
                            const TPoint& pivot) const {
    BlitImageCell(target, destRect, source, srcRect, rate, angle, flips, pivot, handling_type, draw_op,
                  interpolation_filter);
}

void CSpriteColoredPolygon::Render(quill::image32& target, const TPoint& origin, std::int32_t frame,
                                   RenderState state) const {
    if ((GetStateAt(frame) & kDrawable) != kDrawable || !IsVisible())
        return;
    const std::uint8_t rate = EffectiveRate(GetAlphaAt(frame), state.alpha);
    if (rate == 0)
        return;
    TRect keyRect;
    GetRectAt(keyRect, frame);
    TPoint pivot;
    GetPivotAt(pivot, frame);
    // Unlike an image cell, the polygon's destination and drawing take no flips.
    RenderColoredPolygon(target, PolygonDestRect(keyRect, origin, state.zoom), ZoomPoint(pivot, state.zoom),
                         GetAngleAt(frame), colors, rate);
}
