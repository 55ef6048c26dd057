/*
 * Handles the timeline grid's mouse and popup actions: the visible and lock icons, the choice of
 * popup items, a coloured polygon's corner colours, key frames, sprite deletion and frame markers.
 * Each change that has an undo pushes, through the form, a command capturing the state that
 * reverses it, before the model is changed. The grid, the screen and the current sprite's editors
 * are then redrawn. After any modal dialog or question, the sprite or animation is looked up again
 * before it is touched.
 */
#include "editor/timeline_actions.h"

#include <QAction>
#include <QMenu>
#include <QPoint>

#include "document/animation.h"
#include "document/commands_animation.h"
#include "document/commands_keyframe.h"
#include "document/commands_layer.h"
#include "document/sprite_colored_polygon.h"
#include "document/sprite_data_module.h"
#include "editor/animation_form.h"
#include "editor/dialogs/marker_dialog.h"
#include "editor/dialogs/polygon_color_dialog.h"
#include "editor/document_actions.h"
#include "editor/draw_grid.h"
#include "editor/timeline_view.h"
#include "platform/prompts.h"

namespace {

CSpriteAnimation* CurrentAnimation() {
    return SpriteDataModule ? SpriteDataModule->Animations.Current() : nullptr;
}

// Horizontal pixel spans of the visible and lock icons on a layer row; each right edge is
// exclusive.
constexpr int kVisibleIconLeft = 32, kVisibleIconRight = 48;
constexpr int kLockIconLeft = 52, kLockIconRight = 68;

const char* const kAddMarkerCaption = "フレームにマーカーを付ける(&M)";
const char* const kEditMarkerCaption = "マーカーを編集する(&M)";

// The command that puts a deleted sprite back, by its kind; null for kinds without one.
CommandPtr RecreateCommand(const CSpriteAnimation& animation, const CSpriteBase& sprite) {
    // Each kind maps to an add command captured from the sprite as it is now, so undoing the
    // deletion adds it back.
    switch (sprite.GetKind()) {
    case kSpriteImageCell: return CAnimationAddSpriteCommand::Capture(animation.id, sprite.id);
    case kSpriteGroup: return CAnimationAddGroupCommand::Capture(animation.id, sprite.id);
    case kSpriteRefAnim: return CAnimationAddRefAnimCommand::Capture(animation.id, sprite.id);
    case kSpriteColoredPolygon: return CAnimationAddPolygonCommand::Capture(animation.id, sprite.id);
    default: return nullptr;
    }
}

}  // namespace

void TTimeLineActions::RedrawAfterChange() {
    form_.TimeListGrid->viewport()->update();
    form_.RedrawScreen();
    form_.ShowCurrentSprite();
}

bool TTimeLineActions::MouseUp(Qt::MouseButton button, const QPoint& point, const QPoint& globalPoint) {
    int layer = -2, frame = -2;
    form_.GridCellAt(point.x(), point.y(), &layer, &frame);
    if (button == Qt::LeftButton) {
        const int x = point.x();
        CSpriteBase* sprite = layer >= 0 ? form_.SpriteAtLayer(layer) : nullptr;
        if (!sprite)
            return false;
        // A left click toggles only when it lands in one of the icon spans on a sprite's row;
        // anywhere else it does nothing.
        if (x >= kVisibleIconLeft && x < kVisibleIconRight) {
            sprite->SetVisible(!sprite->IsVisible());
        } else if (x >= kLockIconLeft && x < kLockIconRight) {
            sprite->SetLock(!sprite->GetLock());
        } else {
            return false;
        }
        // No history, but the document has changed.
        if (SpriteDataModule)
            SpriteDataModule->SetModified();
        RedrawAfterChange();
        // Left clicks always return false, even after a toggle.
        return false;
    }
    if (button != Qt::RightButton)
        return false;

    bool show = false;
    // Every popup item is hidden first, and each branch below shows only those that apply.
    for (QAction* item : {form_.MI_DeleteSprite, form_.MI_AddKeyFrame, form_.MI_DelKeyFrame, form_.MI_AddMarker,
                          form_.MI_DelMarker})
        item->setVisible(false);
    // Grid cells are shifted by one: column 0 is the layer header and row 0 the marker row, so
    // layer 2 at frame 5 is row 3, column 6.
    const int column = frame + 1, row = layer + 1;
    // On the layer header, only Delete sprite is offered, and only when the layer holds a sprite;
    // the layer is selected either way.
    if (column == 0 && row != 0) {
        if (form_.HasSpriteAt(layer)) {
            form_.MI_DeleteSprite->setVisible(true);
            show = true;
        }
        form_.SetLayer(layer);
    } else if (!form_.DocumentActions().SceneMode() && column != 0 && row != 0) {
        if (form_.HasSpriteAt(layer)) {
            if (form_.SpriteStateAt(layer, frame) & kStateKey)
                form_.MI_DelKeyFrame->setVisible(true);
            else
                form_.MI_AddKeyFrame->setVisible(true);
            show = true;
        }
        form_.SetLayer(layer);
        form_.SetFrame(frame);
    } else if (row == 0 && column != 0) {
        CSpriteAnimation* animation = CurrentAnimation();
        const bool marked = animation && !animation->markers.empty() && animation->HasMarkerAt(frame);
        form_.MI_AddMarker->setText(QString::fromUtf8(marked ? kEditMarkerCaption : kAddMarkerCaption));
        form_.MI_AddMarker->setVisible(true);
        form_.MI_DelMarker->setVisible(marked);
        form_.SetFrame(frame);
        show = true;
    }
    if (show)
        form_.TimeList_PopupMenu->popup(globalPoint);
    // True only when the popup was opened.
    return show;
}

void TTimeLineActions::DblClick(const QPoint& point) {
    const int layer = form_.LayerAt(point.x(), point.y());
    CSpriteBase* sprite = form_.SpriteAtLayer(layer);
    if (!sprite || sprite->GetKind() != kSpriteColoredPolygon)
        return;
    auto* polygon = static_cast<CSpriteColoredPolygon*>(sprite);
    // A copy, so that the check below compares the choice with the colours from before the dialog.
    const PolygonColors old = polygon->colors;
    color_dialog_.SetTopLeftColor(old.tl);
    color_dialog_.SetTopRightColor(old.tr);
    color_dialog_.SetBottomLeftColor(old.bl);
    color_dialog_.SetBottomRightColor(old.br);
    if (!color_dialog_.ShowModal())
        return;
    const PolygonColors chosen(color_dialog_.TopLeftColor(), color_dialog_.TopRightColor(),
                               color_dialog_.BottomLeftColor(), color_dialog_.BottomRightColor());
    // An unchanged choice records nothing.
    if (chosen == old)
        return;
    // The dialog ran its own event loop: look the sprite up again before changing it.
    CSpriteBase* again = form_.SpriteAtLayer(layer);
    if (!again || again != sprite || again->GetKind() != kSpriteColoredPolygon)
        return;
    if (CSpriteAnimation* animation = CurrentAnimation())
        form_.PushCommand(CAnimationChangePolygonColorCommand::Capture(animation->id, again->id));
    static_cast<CSpriteColoredPolygon*>(again)->colors = chosen;
    RedrawAfterChange();
}

void TTimeLineActions::AddKeyFrameClick() {
    CSpriteBase* sprite = form_.CurrentSprite();
    if (!sprite)
        return;
    const int frame = form_.TimeLine().CurrentFrame();
    CSpriteAnimation* animation = CurrentAnimation();
    // An undo step is pushed only when the frame has no key yet; adding over an existing key
    // changes the model without history.
    if (animation && !sprite->keys.HasKey(frame))
        form_.PushCommand(CAnimationDeleteKeyFrameCommand::Capture(animation->id, sprite->id, frame));
    sprite->AddKeyFrame(frame);
    RedrawAfterChange();
}

void TTimeLineActions::DelKeyFrameClick() {
    CSpriteBase* sprite = form_.CurrentSprite();
    if (!sprite)
        return;
    const int frame = form_.TimeLine().CurrentFrame();
    CSpriteAnimation* animation = CurrentAnimation();
    // With two or more keys, the key at the frame goes and undo recreates it; with fewer, the user
    // is asked whether to delete the whole sprite.
    if (sprite->keys.items.size() >= 2) {
        if (animation)
            form_.PushCommand(CAnimationCreateKeyFrameCommand::Capture(animation->id, sprite->id, frame));
        sprite->DeleteKeyFrame(frame);
    } else if (form_.Prompts().MessageBox("キーフレームがなくなります。スプライト自体を削除しますか？", "削除確認",
                                          TMessageButtons::YesNo) == TMessageResult::Yes) {
        // The question ran an event loop: the sprite is looked up again.
        animation = CurrentAnimation();
        CSpriteBase* again = form_.CurrentSprite();
        if (again) {
            if (animation)
                form_.PushCommand(RecreateCommand(*animation, *again));
            form_.DeleteLayer(form_.TimeLine().CurrentLayer());
        }
    }
    RedrawAfterChange();
}

void TTimeLineActions::DeleteSpriteClick() {
    CSpriteAnimation* animation = CurrentAnimation();
    CSpriteBase* sprite = form_.CurrentSprite();
    if (!animation || !sprite)
        return;
    // The recreate command is captured while the sprite still exists, before its layer is deleted.
    form_.PushCommand(RecreateCommand(*animation, *sprite));
    form_.DeleteLayer(form_.TimeLine().CurrentLayer());
    RedrawAfterChange();
}

void TTimeLineActions::AddMarkerClick() {
    CSpriteAnimation* animation = CurrentAnimation();
    if (!animation)
        return;
    const int frame = form_.TimeLine().CurrentFrame();
    std::string oldType, oldValue;
    // Fills the dialog with the marker already at the frame.
    animation->GetMarker(oldType, oldValue, frame);
    marker_dialog_.SetType(oldType);
    marker_dialog_.SetValue(oldValue);
    if (!marker_dialog_.ShowModal())
        return;
    const std::string type = marker_dialog_.GetType();
    const std::string value = marker_dialog_.GetValue();
    // An empty type or value, or an unchanged marker, records and sets nothing.
    if (type.empty() || value.empty())
        return;
    if (type == oldType && value == oldValue)
        return;
    // The dialog ran its own event loop: the animation is looked up again.
    animation = CurrentAnimation();
    if (!animation)
        return;
    // Undoing an edit restores the old marker; undoing a new marker deletes it.
    if (animation->HasMarkerAt(frame))
        form_.PushCommand(CEditMarkerCommand::Capture(animation->id, frame));
    else
        form_.PushCommand(CDeleteMarkerCommand::Capture(animation->id, frame));
    animation->SetMarker(type, value, frame);
    form_.TimeListGrid->viewport()->update();
}

void TTimeLineActions::DelMarkerClick() {
    CSpriteAnimation* animation = CurrentAnimation();
    if (!animation)
        return;
    const int frame = form_.TimeLine().CurrentFrame();
    // The capture is taken while the marker is still there, so undo can add it back.
    form_.PushCommand(CAddMarkerCommand::Capture(animation->id, frame));
    animation->RemoveMarker(frame);
    form_.TimeListGrid->viewport()->update();
}
