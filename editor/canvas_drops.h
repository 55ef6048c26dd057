// What the canvas does with the drags of the window: a texture cell, the polygon shape
// and (in scene mode) an animation of the list become new sprites where they are dropped.
// A cell drag shows its preview at the snapped drop position on the overlay; the canvas
// bitmap itself is never drawn on.
#pragma once

#include <QImage>
#include <QPoint>

#include <memory>

#include "platform/types.h"

class CDragObject;
class CShapeSpriteDragObject;
class CAnimationSpriteDragObject;
class TAnimationForm;

class TCanvasDrops {
public:
    explicit TCanvasDrops(TAnimationForm& form) : form_(form) {}

    // Takes the pixels of the dragged cell for the preview.
    void BeginCellDrag(int cellNumber);
    // Drops the preview, repaints the time line and redraws the canvas.
    void ClearDragPreview();
    bool HasDragPreview() const { return !preview_.isNull(); }

    // Whether the canvas accepts the object at a canvas pixel; a cell drag moves its preview.
    bool ScreenImageDragOver(const CDragObject* source, int x, int y, bool leaving);
    void ScreenImageDragDrop(const CDragObject* source, int x, int y);

    // A new image-cell sprite of global cell n at (x, y), snapped; one undo step.
    void PlaceCellSprite(int x, int y, int n);

    // The preview of a running cell drag and its focus frame, onto the shown image.
    void DrawDragPreview(QImage& image) const;

    // The other two drag sources.
    std::unique_ptr<CShapeSpriteDragObject> PolygonShapeStartDrag();
    // Null when the press was not over an item.
    std::unique_ptr<CAnimationSpriteDragObject> AnimationListBoxStartDrag();
    void RunShapeDrag();
    void RunAnimationDrag();

private:
    TAnimationForm& form_;
    QImage preview_;
    bool preview_shown_ = false;
    TRect preview_rect_;  // canvas pixels
};
