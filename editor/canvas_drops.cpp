/*
 * Turns drops on the canvas into new sprites. Drag objects are told apart by class name: a media
 * drag carries a global texture-cell number, the shape drag carries 0 for the polygon, and an
 * animation drag carries an animation index and is accepted only in scene mode.
 * ScreenImageDragOver records where a cell's preview goes, in preview_ and preview_rect_, and
 * DrawDragPreview paints it from that shared state. Each successful drop selects the last layer,
 * pushes a delete command of the new sprite as its undo step, and repaints the time line and the
 * canvas.
 */
#include "editor/canvas_drops.h"

#include <QDrag>
#include <QListWidget>
#include <QPainter>
#include <QToolButton>

#include "document/animation.h"
#include "document/commands_layer.h"
#include "document/sprite_colored_polygon.h"
#include "document/sprite_data_module.h"
#include "document/sprite_image_cell.h"
#include "document/sprite_ref_anim.h"
#include "editor/animation_form.h"
#include "editor/canvas_snap.h"
#include "editor/canvas_tools.h"
#include "editor/drag_objects.h"
#include "editor/document_actions.h"
#include "editor/draw_grid.h"
#include "editor/canvas_viewer.h"
#include "editor/editor_settings.h"
#include "editor/image_canvas.h"
#include "editor/texture_browser.h"
#include "editor/timeline_view.h"
#include "platform/narrowing.h"

namespace {

// Null when no data module exists, and then every drop is ignored.
CSpriteAnimation* CurrentAnimation() {
    return SpriteDataModule ? SpriteDataModule->Animations.Current() : nullptr;
}

// Matches on the class-name string; a null object matches nothing.
bool IsA(const CDragObject* object, const char* className) {
    return object && std::string(object->ClassName()) == className;
}

// The far corner is saturated, so a huge size cannot wrap around.
TRect SizedAt(const TPoint& p, std::int64_t w, std::int64_t h) {
    return TRect(p.X, p.Y, saturate_cast<std::int32_t>(p.X + w), saturate_cast<std::int32_t>(p.Y + h));
}

}  // namespace

void TCanvasDrops::BeginCellDrag(int cellNumber) {
    preview_ = CellPreviewImage(cellNumber);
    preview_shown_ = false;
}

void TCanvasDrops::ClearDragPreview() {
    preview_ = QImage();
    preview_shown_ = false;
    form_.TimeListGrid->viewport()->update();
    form_.RedrawScreen();
}

bool TCanvasDrops::ScreenImageDragOver(const CDragObject* source, int x, int y, bool leaving) {
    if (IsA(source, "CMediaDragObject")) {
        // Cleared first, so a leaving drag or a drag without preview pixels hides the preview.
        preview_shown_ = false;
        if (!preview_.isNull() && !leaving) {
            const TPoint p = form_.CanvasTools().ScenePoint(x, y);
            const int grid = form_.EditorSettings().GridSize();
            const TRect r = SnapRect(SizedAt(p, preview_.width(), preview_.height()), grid);
            const TPoint o = form_.ViewOrigin();
            const std::int64_t s = form_.ScaleFactor();
            // Converts a scene rectangle to canvas pixels as (edge + origin) × scale. For example,
            // Left 10, origin 100 and scale 2 give 220.
            preview_rect_ = TRect(saturate_cast<std::int32_t>((std::int64_t(r.Left) + o.X) * s),
                                  saturate_cast<std::int32_t>((std::int64_t(r.Top) + o.Y) * s),
                                  saturate_cast<std::int32_t>((std::int64_t(r.Right) + o.X) * s),
                                  saturate_cast<std::int32_t>((std::int64_t(r.Bottom) + o.Y) * s));
            preview_shown_ = true;
        }
        // The overlay is repainted on every move, so a hidden preview is also erased.
        form_.CanvasViewer().RepaintOverlay();
        return true;
    }
    // Animation drags are accepted only while the document is in scene mode.
    if (IsA(source, "CAnimationSpriteDragObject"))
        return form_.DocumentActions().SceneMode();
    if (IsA(source, "CShapeSpriteDragObject"))
        return true;
    return false;
}

void TCanvasDrops::DrawDragPreview(QImage& image) const {
    if (!preview_shown_ || preview_.isNull() || preview_rect_.IsEmpty())
        return;
    {
        // The painter's scope closes before TImageCanvas draws on the same image, so the two never
        // paint it at once.
        QPainter painter(&image);
        painter.drawImage(QRectF(preview_rect_.Left, preview_rect_.Top, double(preview_rect_.Width()),
                                 double(preview_rect_.Height())),
                          preview_);
    }
    TImageCanvas canvas(image);
    canvas.DrawFocusRect(preview_rect_);
}

void TCanvasDrops::ScreenImageDragDrop(const CDragObject* source, int x, int y) {
    if (!source)
        return;
    const TPoint p = form_.CanvasTools().ScenePoint(x, y);
    if (IsA(source, "CMediaDragObject")) {
        // A cell drop clears the preview before the sprite is placed.
        preview_ = QImage();
        preview_shown_ = false;
        PlaceCellSprite(p.X, p.Y, source->Value);
        return;
    }
    CSpriteAnimation* animation = CurrentAnimation();
    if (!animation)
        return;
    std::unique_ptr<CSpriteBase> sprite;
    bool polygon = false;
    if (IsA(source, "CAnimationSpriteDragObject")) {
        if (!form_.DocumentActions().SceneMode())
            return;
        // The dragged animation must exist and must not be a scene itself.
        CSpriteAnimation* target = SpriteDataModule->Animations.At(source->Value);
        if (!target || target->scene)
            return;
        const int grid = form_.EditorSettings().GridSize();
        sprite = std::make_unique<CSpriteRefAnim>(target, form_.TimeLine().CurrentFrame(), SnapPoint(p, grid));
    } else if (IsA(source, "CShapeSpriteDragObject") && source->Value == 0) {
        const int grid = form_.EditorSettings().GridSize();
        sprite = std::make_unique<CSpriteColoredPolygon>(form_.TimeLine().CurrentFrame(), SnapRect(SizedAt(p, 32, 32), grid));
        polygon = true;
    } else {
        return;
    }
    // The id is read before the unique_ptr is handed by reference to AddSpriteToCurrent.
    const std::uint32_t id = sprite->id;
    if (!SpriteDataModule->AddSpriteToCurrent(sprite))
        return;
    // Selects the animation's last layer once the add has succeeded.
    form_.SetLayer(animation->Count() - 1);
    if (polygon)
        form_.PushCommand(CAnimationDeletePolygonCommand::Capture(animation->id, id));
    else
        form_.PushCommand(CAnimationDeleteRefAnimCommand::Capture(animation->id, id));
    form_.TimeListGrid->viewport()->update();
    form_.RedrawScreen();
}

void TCanvasDrops::PlaceCellSprite(int x, int y, int n) {
    if (!SpriteDataModule || n < 0)
        return;
    std::int32_t index = 0;
    // Maps the global cell number to its texture, and writes the cell's index within that texture
    // to index.
    CImageCell* texture = SpriteDataModule->Textures.FindCell(n, index);
    if (!texture)
        return;
    const auto cell = FindCellByIndex(texture->cells, index);
    if (cell == texture->cells.cells.end())
        return;
    const int grid = form_.EditorSettings().GridSize();
    // The sprite takes the cell's own pixel size and is snapped as a whole rectangle.
    const TRect r = SnapRect(SizedAt(TPoint(x, y), cell->Width(), cell->Height()), grid);
    CSpriteAnimation* animation = CurrentAnimation();
    if (!animation)
        return;
    std::unique_ptr<CSpriteBase> sprite =
        std::make_unique<CSpriteImageCell>(form_.TimeLine().CurrentFrame(), r, texture, index);
    // A raw pointer is kept so that the sprite can still be named after the unique_ptr is handed
    // over.
    CSpriteBase* placed = sprite.get();
    if (!SpriteDataModule->AddSpriteToCurrent(sprite))
        return;
    form_.SetLayer(animation->Count() - 1);
    form_.PushCommand(CAnimationDeleteSpriteCommand::Capture(animation->id, placed->id));
    std::string name;
    texture->TextureName(name);
    placed->SetName(name);
    form_.TimeListGrid->viewport()->update();
    form_.RedrawScreen();
}

std::unique_ptr<CShapeSpriteDragObject> TCanvasDrops::PolygonShapeStartDrag() {
    return std::make_unique<CShapeSpriteDragObject>(0);
}

std::unique_ptr<CAnimationSpriteDragObject> TCanvasDrops::AnimationListBoxStartDrag() {
    QListWidgetItem* item = form_.AnimationListBox->currentItem();
    if (!item)
        return nullptr;
    // The list item's user-role data holds the animation index that the drop later looks up.
    return std::make_unique<CAnimationSpriteDragObject>(item->data(Qt::UserRole).toInt());
}

void TCanvasDrops::RunShapeDrag() {
    std::unique_ptr<CShapeSpriteDragObject> object = PolygonShapeStartDrag();
    // Each drag is created with its source widget as parent before RunDrag runs it with the copy
    // action.
    auto* drag = new QDrag(form_.PolygonShape);
    drag->setMimeData(EncodeDragObject(*object));
    RunDrag(*drag, Qt::CopyAction);
}

void TCanvasDrops::RunAnimationDrag() {
    std::unique_ptr<CAnimationSpriteDragObject> object = AnimationListBoxStartDrag();
    if (!object)
        return;
    auto* drag = new QDrag(form_.AnimationListBox);
    drag->setMimeData(EncodeDragObject(*object));
    RunDrag(*drag, Qt::CopyAction);
}
